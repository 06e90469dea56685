// Drops onto the board: a clipping of this board coming back moves; anything
// else with plain text becomes a new clipping at the drop point.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "ClippingDragMessage.h"

#include <Beep.h>
#include <CLFNApp.h>
#include <Font.h>
#include <TextRunArray.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

void CLFNView::HandleDrop(BMessage* message)
{
	if (!message->WasDropped())
		return;
	DropAt(message, ConvertFromScreen(message->DropPoint()));
}

void CLFNView::DropAt(BMessage* message, BPoint dropPoint)
{
	const ClipfenSettings& settings = clipfen_settings();

	float width = settings.defWidth;
	float height = settings.defHeight;
	// A size that is not a number, or is negative, counts as missing.
	if (message->FindFloat(kDragWidthField, &width) != B_OK || !std::isfinite(width) || width < 0)
		width = settings.defWidth;
	if (message->FindFloat(kDragHeightField, &height) != B_OK || !std::isfinite(height)
	    || height < 0)
		height = settings.defHeight;

	if (MoveOwnClipping(message, dropPoint))
		return;

	// The text is shared with the message, not copied: a drop may be large.
	SharedText text;
	if (message->FindSharedData(kDragTextField, B_MIME_TYPE, 0, &text) != B_OK) {
		beep();
		return;
	}

	// The view starts in its final font, so that the text is laid out once
	// (the text takes the view's font).
	CLFNTextView* clipping
	    = MakeClipping(BRect(dropPoint.x, dropPoint.y, dropPoint.x + width, dropPoint.y + height),
	        nextNumber++, ClippingFont());
	clipping->SetText(text, nullptr);
	clipList->AddItem(clipping);

	const void* runs = nullptr;
	ssize_t runsSize = 0;
	if (settings.enableFontAttr
	    && message->FindData(kDragRunArrayField, B_MIME_TYPE, &runs, &runsSize) == B_OK) {
		// The runs come from another program: they are checked against the
		// text before the clipping uses them, and dropped if they make no sense.
		text_run_array* checked = nullptr;
		if (validate_run_array(
		        runs, static_cast<size_t>(runsSize), clipping->TextLength(), &checked)) {
			clipping->SetStylable(true);
			clipping->SetRunArray(0, clipping->TextLength(), checked);
			clipping->styled = true;
		}
		std::free(checked);
	}

	if (settings.textOpt)
		FitToText(clipping);

	AddChild(clipping);
	ChangeMade(clipping, std::nullopt);
}

bool CLFNView::MoveOwnClipping(BMessage* message, BPoint dropPoint)
{
	const char* name = nullptr;
	if (message->FindString(kDragViewNumberField, &name) != B_OK)
		return false;
	CLFNTextView* clipping = ClippingNamed(name);
	if (clipping == nullptr)
		return false;

	const BPoint position = dropPoint - clipping->grabOffset;
	const ClippingPlace before = PlaceOf(clipping);
	RaiseToTop(clipping);
	clipping->MoveTo(position.x, position.y);
	ChangeMade(clipping, before);
	return true;
}

CLFNTextView* CLFNView::ClippingNamed(const char* name) const
{
	// From the top: the clipping dragged is one that shows, mostly near it.
	for (int32 i = clipList->CountItems() - 1; i >= 0; i--) {
		CLFNTextView* clipping = clipping_at(this, i);
		if (std::strcmp(clipping->Name(), name) == 0)
			return clipping;
	}
	return nullptr;
}

BFont CLFNView::ClippingFont()
{
	BFont font(be_plain_font);
	font.SetSize(10);
	return font;
}

CLFNTextView* CLFNView::MakeClipping(BRect frame, int32 number, const BFont& font)
{
	char name[16];
	*std::to_chars(name, name + sizeof(name) - 1, static_cast<int>(number)).ptr = '\0';
	CLFNTextView* clipping = new CLFNTextView(frame, name,
	    clipping_text_rect(frame.right - frame.left, frame.bottom - frame.top), &font,
	    B_FOLLOW_NONE, B_WILL_DRAW);
	clipping->MakeEditable(false);
	clipping->MakeSelectable(false);
	return clipping;
}

void CLFNView::FitToText(CLFNTextView* clipping)
{
	const ClipfenSettings& settings = clipfen_settings();
	// Both questions, one line or more and lower than defHeight - 4 or not,
	// are settled once the lines laid out are taller than the first line and
	// than defHeight - 4 (a float with an exact difference for every
	// height a setting takes), so the layout stops there.
	const float lineHeight = clipping->LineHeight(0);
	const float textHeight = clipping->TextHeightUpTo(std::max(lineHeight, settings.defHeight - 4));
	float fittedWidth = settings.defWidth;
	float fittedHeight = settings.defHeight;
	bool resize = false;

	if (textHeight == lineHeight) {
		fittedWidth = std::min(clipping->LineWidth(0) + 9, static_cast<float>(settings.defWidth));
		if (fittedWidth < 10)
			fittedWidth = 10;
		resize = true;
	}
	if (textHeight + 4 < settings.defHeight) {
		fittedHeight = textHeight + 4;
		resize = true;
	}
	if (resize)
		clipping->ResizeTo(fittedWidth, fittedHeight);
}

void CLFNView::RaiseToTop(CLFNTextView* clipping)
{
	TakeOffBoard(clipping);
	PutOnBoard(clipping, clipList->CountItems());
}
