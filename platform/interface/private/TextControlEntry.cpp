// TextControlEntry: editing, focus and horizontal sliding of a text
// control's entry.
#include <TextControlEntry.h>

#include <ControlLook.h>
#include <TextControl.h>

#include <algorithm>
#include <cmath>
#include <string_view>

TextControlEntry::TextControlEntry(BTextControl* control, BRect frame, uint32 flags)
    : BTextView(frame, "_input_",
        BRect(kInset, kInset, frame.Width() - kInset, frame.Height() - kInset),
        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, flags),
      fControl(control)
{
	SetWordWrap(false);
}

void TextControlEntry::Draw(BRect updateRect)
{
	BTextView::Draw(updateRect);
	ControlLook::DrawEntryFrame(this, Bounds(), IsFocus(), IsEditable());
}

void TextControlEntry::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && bytes[0] == B_ENTER) {
		fControl->CommitEdit();
		return;
	}
	if (numBytes == 1 && bytes[0] == B_TAB) {
		// A tab the window did not take for navigation gets a plain view's
		// handling, past BTextView's: a one-line entry never inserts it.
		// NOLINTNEXTLINE(bugprone-parent-virtual-call): BTextView skipped on purpose
		BView::KeyDown(bytes, numBytes);
		return;
	}
	std::string before(Text(), size_t(TextLength()));
	BTextView::KeyDown(bytes, numBytes);
	AfterEdit(before);
	ScrollToCaret();
}

void TextControlEntry::MouseDown(BPoint where)
{
	BTextView::MouseDown(where);
	ScrollToCaret();
}

void TextControlEntry::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	BTextView::MouseMoved(where, transit, dragMessage);
	ScrollToCaret();
}

void TextControlEntry::MessageReceived(BMessage* message)
{
	std::string before(Text(), size_t(TextLength()));
	BTextView::MessageReceived(message);
	AfterEdit(before);
}

void TextControlEntry::MakeFocus(bool focus)
{
	// The window names the new focus view before it tells the old one, so
	// the entry keeps its own record of having had the focus.
	BTextView::MakeFocus(focus);
	bool hasFocus = IsFocus();
	if (hasFocus && !fHadFocus) {
		// Arriving by Tab selects the whole text, ready to be replaced; a
		// click places the caret right after this.
		SelectAll();
		ScrollToCaret();
	} else if (!hasFocus && fHadFocus) {
		// A selection left behind in an entry the user has moved on from
		// would read as if it still had the focus.
		fHadFocus = false;
		int32 start = 0;
		int32 end = 0;
		GetSelection(&start, &end);
		Select(end, end);
		fControl->CommitEdit();
	}
	fHadFocus = hasFocus;
}

// Text wider than the entry slides sideways so that the caret stays in view,
// and slides back as the text gets shorter.
void TextControlEntry::ScrollToCaret()
{
	int32 start = 0;
	int32 end = 0;
	GetSelection(&start, &end);
	BRect rect = TextRect();
	const float visibleRight = Bounds().Width() - kInset;
	float left = rect.left;
	float caret = PointAt(end).x;
	if (caret > visibleRight)
		left += visibleRight - caret;
	else if (caret < kInset)
		left += kInset - caret;
	float textEnd = PointAt(TextLength()).x + (left - rect.left);
	if (textEnd < visibleRight)
		left += visibleRight - textEnd;
	left = std::floor(std::min(left, kInset));
	if (left == rect.left)
		return;
	rect.OffsetBy(left - rect.left, 0);
	SetTextRect(rect);
	Invalidate();
}

void TextControlEntry::AfterEdit(const std::string& before)
{
	std::string_view now(Text(), size_t(TextLength()));
	if (now == before)
		return;
	if (now.find_first_of("\r\n") != std::string_view::npos) {
		// Pasted line breaks become blanks: the entry holds one line.
		std::string oneLine(now);
		std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
		std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
		int32 start = 0;
		int32 end = 0;
		GetSelection(&start, &end);
		SetText(oneLine.c_str(), int32(oneLine.size()));
		Select(end, end);
	}
	fControl->EntryEdited();
}
