// BTextView's selection, mouse, keyboard and clipboard handling.
#include <TextView.h>

#include <AppDefs.h>
#include <Desktop.h>
#include <DesktopEvents.h>
#include <Message.h>
#include <Window.h>

#include <algorithm>

namespace {

bool IsContinuationByte(char byte)
{
	return (uint8(byte) & 0xc0) == 0x80;
}

} // namespace

// Characters: offsets handed to the view may point into a UTF-8 sequence;
// they are moved back to its first byte (at most three bytes, so that bytes
// that are not UTF-8 move by one).

int32 BTextView::CharStart(int32 offset) const
{
	// Steps back at most three bytes: with a three-byte character at 4, offset 6 becomes 4. If a
	// continuation byte is still found there, the bytes are not UTF-8 and the clamped offset is
	// returned unmoved, as the text's end is.
	offset = std::clamp(offset, 0, TextLength());
	const int32 limit = std::max(0, offset - 3);
	int32 start = offset;
	while (start > limit && start < TextLength() && IsContinuationByte(fText.Data()[start]))
		start--;
	if (start < TextLength() && IsContinuationByte(fText.Data()[start]))
		return offset;
	return start;
}

int32 BTextView::NextChar(int32 offset) const
{
	if (offset >= TextLength())
		return TextLength();
	// Stops at the next byte that begins a character or after four bytes, so a long row of stray
	// continuation bytes is not skipped at once. A two-byte character at 4 gives 6.
	int32 next = offset + 1;
	const int32 limit = std::min(TextLength(), offset + 4);
	while (next < limit && IsContinuationByte(fText.Data()[next]))
		next++;
	return next;
}

int32 BTextView::PreviousChar(int32 offset) const
{
	if (offset <= 0)
		return 0;
	return CharStart(offset - 1);
}

// Selection.

void BTextView::Select(int32 start, int32 end)
{
	start = CharStart(start);
	end = CharStart(end);
	if (start > end)
		std::swap(start, end);
	if (start == fSelectionStart && end == fSelectionEnd)
		return;
	fSelectionStart = start;
	fSelectionEnd = end;
	fAnchor = start;
	Invalidate();
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* end) const
{
	if (start != nullptr)
		*start = fSelectionStart;
	if (end != nullptr)
		*end = fSelectionEnd;
}

void BTextView::MoveCaret(int32 offset, bool extend)
{
	offset = std::clamp(offset, 0, TextLength());
	if (!extend) {
		Select(offset, offset);
		return;
	}
	// Select sets fAnchor to the lower end, so the anchor is saved around the call. With the
	// anchor at 8 and the offset at 5 the selection is 5 to 8, and the anchor must stay 8 for the
	// next extension to move the other end.
	const int32 anchor = fAnchor;
	Select(anchor, offset);
	fAnchor = anchor;
}

// The offset `lines` lines above (negative) or below the moving end of the
// selection, at the x position the vertical movement started from.
int32 BTextView::VerticalTarget(int32 lines)
{
	const int32 active = fSelectionStart == fAnchor ? fSelectionEnd : fSelectionStart;
	const TextContent content = Content();
	const int32 line = LinesThroughOffset(active).LineForOffset(active);
	// The goal is taken from the caret only when none is set, so passing through a short line does
	// not lose the column. Horizontal keys and clicks reset it to -1.
	if (fGoalX < 0)
		fGoalX = fLayout.XForOffset(content, line, active);
	const int32 target = line + lines;
	if (target < 0)
		return 0;
	// Asking for the target line also lays out the table towards it, which the read of fLayout
	// below depends on.
	if (target >= LinesThroughLine(target).CountLines())
		return TextLength();
	return fLayout.OffsetForX(content, target, fGoalX);
}

void BTextView::ReplaceSelection(const char* bytes, int32 length)
{
	// The start is saved before the selection changes. Insert leaves a caret at its own offset in
	// place, so the final Select has to move it behind the new bytes.
	const int32 start = fSelectionStart;
	if (fSelectionEnd > fSelectionStart)
		Delete(fSelectionStart, fSelectionEnd);
	Insert(start, bytes, length, nullptr);
	Select(start + length, start + length);
}

// Clipboard.

void BTextView::Copy()
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr || fSelectionStart == fSelectionEnd)
		return;
	desktop->SetClipboardText(
	    std::string(fText.Data() + fSelectionStart, size_t(fSelectionEnd - fSelectionStart)));
}

void BTextView::Cut()
{
	if (!fEditable)
		return;
	// Copy comes first because Delete removes the bytes it reads.
	Copy();
	Delete();
}

void BTextView::Paste()
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr || !fEditable)
		return;
	const std::string text = desktop->ClipboardText();
	ReplaceSelection(text.data(), int32(text.size()));
}

// Input.

uint32 BTextView::CurrentModifiers() const
{
	int32 modifiers = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
	return uint32(modifiers);
}

void BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	// Draw shows the caret only while the view has focus, so both gaining and losing it need a
	// redraw.
	Invalidate();
}

void BTextView::MouseDown(BPoint where)
{
	if (!fSelectable && !fEditable)
		return;
	if (!IsFocus())
		MakeFocus(true);
	const int32 offset = OffsetAt(where);
	fGoalX = -1;
	// With Shift the anchor stays and the selection extends to the click; otherwise the click sets
	// a new anchor, from which MouseMoved extends while fTracking is set.
	MoveCaret(offset, (CurrentModifiers() & B_SHIFT_KEY) != 0);
	fTracking = true;
}

void BTextView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!fTracking) {
		BView::MouseMoved(where, transit, dragMessage);
		return;
	}
	// With no current message the button counts as held and the drag goes on. A reported 0 ends
	// tracking without moving the selection.
	int32 buttons = B_PRIMARY_MOUSE_BUTTON;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("buttons", &buttons);
	if (buttons == 0) {
		fTracking = false;
		return;
	}
	MoveCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint where)
{
	if (fTracking)
		MoveCaret(OffsetAt(where), true);
	fTracking = false;
}

// Tries shortcuts, then caret movement, then editing, so a view that is only selectable can still
// be navigated and copied from.
void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	if ((!fSelectable && !fEditable) || bytes == nullptr || numBytes < 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	const uint32 modifiers = CurrentModifiers();
	const bool shift = (modifiers & B_SHIFT_KEY) != 0;
	const char key = bytes[0];
	if (numBytes == 1 && (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0) {
		// Shortcuts arrive as the letter or as its control character.
		switch (key) {
		case 'a':
		case 'A':
		case 0x01:
			SelectAll();
			return;
		case 'c':
		case 'C':
		case 0x03:
			Copy();
			return;
		case 'x':
		case 'X':
		case 0x18:
			Cut();
			return;
		case 'v':
		case 'V':
		case 0x16:
			Paste();
			return;
		default:
			break;
		}
	}
	if (numBytes == 1) {
		const int32 active = fSelectionStart == fAnchor ? fSelectionEnd : fSelectionStart;
		const bool collapsed = fSelectionStart == fSelectionEnd;
		switch (key) {
		case B_LEFT_ARROW:
			fGoalX = -1;
			// Without Shift an existing selection collapses to the side the arrow points at: from
			// 3 to 7, Left gives 3 and Right gives 7.
			if (shift)
				MoveCaret(PreviousChar(active), true);
			else
				MoveCaret(collapsed ? PreviousChar(fSelectionStart) : fSelectionStart, false);
			return;
		case B_RIGHT_ARROW:
			fGoalX = -1;
			if (shift)
				MoveCaret(NextChar(active), true);
			else
				MoveCaret(collapsed ? NextChar(fSelectionEnd) : fSelectionEnd, false);
			return;
		case B_UP_ARROW:
		case B_DOWN_ARROW: {
			const float goal = fGoalX;
			const int32 target = VerticalTarget(key == B_UP_ARROW ? -1 : 1);
			const float keep = fGoalX < 0 ? goal : fGoalX;
			MoveCaret(target, shift);
			fGoalX = keep;
			return;
		}
		case B_HOME:
		case B_END: {
			fGoalX = -1;
			const TextLayout& layout = LinesThroughOffset(active);
			const int32 line = layout.LineForOffset(active);
			const int32 target
			    = key == B_HOME ? layout.LineAt(line).start : layout.LineTextEnd(Content(), line);
			MoveCaret(target, shift);
			return;
		}
		default:
			break;
		}
	}
	if (!fEditable) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	if (numBytes == 1) {
		switch (key) {
		case B_BACKSPACE:
			// With no selection the range is the whole character before the caret. At offset 0 it
			// is empty and Delete returns early.
			if (fSelectionStart == fSelectionEnd)
				Delete(PreviousChar(fSelectionStart), fSelectionStart);
			else
				Delete();
			fGoalX = -1;
			return;
		case B_DELETE:
			if (fSelectionStart == fSelectionEnd)
				Delete(fSelectionStart, NextChar(fSelectionStart));
			else
				Delete();
			fGoalX = -1;
			return;
		case B_RETURN:
			ReplaceSelection("\n", 1);
			fGoalX = -1;
			return;
		default:
			break;
		}
		// Other control characters (Tab, Escape, page and function keys) are
		// not text; the view's parent or window may use them.
		if (uint8(key) < 0x20 || key == 0x7f) {
			BView::KeyDown(bytes, numBytes);
			return;
		}
	}
	// A shortcut not handled above must not be typed as its letter.
	if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	ReplaceSelection(bytes, numBytes);
	fGoalX = -1;
}

void BTextView::MessageReceived(BMessage* message)
{
	// These commands run the same methods as the keyboard shortcuts, so the same checks for
	// editing and selection apply.
	switch (message->what) {
	case B_CUT:
		Cut();
		break;
	case B_COPY:
		Copy();
		break;
	case B_PASTE:
		Paste();
		break;
	case B_SELECT_ALL:
		SelectAll();
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}
