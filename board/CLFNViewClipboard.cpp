// The clipboard on the board: Ctrl+V pastes the clipboard and a middle click
// the primary selection, each as a drop of the same data; Ctrl+C copies the
// clipping under the pointer with what a drag of it carries.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "ClippingDragMessage.h"

#include <InterfaceDefs.h>
#include <Window.h>

#include <cctype>

namespace {

// Where a middle click asked the selection to go, in board coordinates.
constexpr const char* kPasteWhereField = "clipfen:paste_where";
constexpr float kPasteCascadeStep = 20;

} // namespace

void CLFNView::KeyDown(const char* bytes, int32 numBytes)
{
	int32 modifiers = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
	const int shortcut = numBytes == 1 && (uint32(modifiers) & B_CONTROL_KEY) != 0
	    ? std::tolower(static_cast<unsigned char>(bytes[0]))
	    : 0;
	// A paste only asks for the clipboard here, and adds its clipping on top
	// of all when the answer comes, with no need of the whole board.
	if (shortcut == 'v') {
		RequestPaste(ClipboardKind::Clipboard, nullptr);
		return;
	}
	// The other keys copy and read the board; the board is whole first.
	FinishRestore();
	if (shortcut == 'c') {
		CopyClippingUnderPointer();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

CLFNTextView* CLFNView::ClippingAt(BPoint point) const
{
	for (int32 i = clipList->CountItems() - 1; i >= 0; i--) {
		CLFNTextView* clipping = clipping_at(this, i);
		if (clipping->frameRect.Contains(point))
			return clipping;
	}
	return nullptr;
}

void CLFNView::RequestPaste(ClipboardKind kind, const BPoint* where)
{
	BMessage reply(kPasteReply);
	if (where != nullptr)
		reply.AddPoint(kPasteWhereField, *where);
	BClipboard(kind).RequestData(BMessenger(this), reply);
}

void CLFNView::Paste(BMessage* reply)
{
	// Nothing on the clipboard at all is refused as a drop of nothing is.
	BMessage data(B_SIMPLE_DATA);
	reply->FindMessage(kClipboardDataField, &data);
	// A clipping copied from this board is pasted as a new clipping, where
	// a drop of it would move it.
	data.RemoveName(kDragViewNumberField);

	BPoint at;
	if (reply->FindPoint(kPasteWhereField, &at) == B_OK) {
		fPasteCascade = 0;
		DropAt(&data, at);
		return;
	}

	BPoint pointer;
	reply->FindPoint(kClipboardPointerField, &pointer);
	at = ConvertFromScreen(pointer);
	if (Bounds().Contains(at)) {
		fPasteCascade = 0;
		DropAt(&data, at);
		return;
	}

	const int32 step = pointer == fPasteCascadePointer ? fPasteCascade : 0;
	const int32 before = clipList->CountItems();
	DropAt(&data,
	    Bounds().LeftTop()
	        + BPoint(kPasteCascadeStep * float(step), kPasteCascadeStep * float(step)));
	if (clipList->CountItems() > before) {
		fPasteCascade = step + 1;
		fPasteCascadePointer = pointer;
	}
}

void CLFNView::CopyClippingUnderPointer()
{
	BPoint point;
	uint32 buttons = 0;
	GetMouse(&point, &buttons, false);
	CLFNTextView* clipping = ClippingAt(point);
	if (clipping == nullptr)
		return;
	BMessage message(B_MIME_TYPE);
	add_clipping_drag_fields(&message, clipping);
	BClipboard().Commit(message);
}
