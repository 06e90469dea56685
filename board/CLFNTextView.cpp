/*
 * Draws a clipping's box, text and resize handle, and passes the pointer's presses and moves to
 * the parent board. Drawing and the handle's hit area both work from borderRect, while presses are
 * reported from frameRect, so moving or resizing updates these fields along with the view.
 */
#include "CLFNTextView.h"

#include "CLFNView.h"

#include <Accessibility.h>
#include <Cursor.h>

#include <cstring>
#include <string_view>

BRect clipping_text_rect(float width, float height)
{
	BRect textRect(0, 0, width, height);
	textRect.left += 2;
	textRect.top += 2;
	textRect.right += 850;
	textRect.bottom -= 2;
	return textRect;
}

CLFNTextView::CLFNTextView(
    BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags)
    : CLFNTextView(frame, name, textRect, nullptr, resizingMode, flags)
{
}

// Undoes clipping_text_rect to get the box back: a 200 by 100 clipping has the text rectangle (2,
// 2, 1050, 98), which gives the box (0, 0, 200, 100). The 2 and 850 must match in both places.
CLFNTextView::CLFNTextView(BRect frame, const char* name, BRect textRect, const BFont* font,
    uint32 resizingMode, uint32 flags)
    : BTextView(frame, name, textRect, font, nullptr, resizingMode, flags),
      borderRect(textRect.left - 2, textRect.top - 2, textRect.right - 850, textRect.bottom + 2),
      frameRect(frame),
      grabOffset(0, 0),
      styled(false)
{
}

CLFNTextView::~CLFNTextView() = default;

void CLFNTextView::Draw(BRect updateRect)
{
	const float l = borderRect.left;
	const float t = borderRect.top;
	const float r = borderRect.right;
	const float b = borderRect.bottom;

	SetHighColor(255, 255, 255);
	FillRect(borderRect, B_SOLID_HIGH);
	BTextView::Draw(updateRect);

	// The frame and handle go on after the text, which would otherwise paint over them where long
	// lines run past the edge.
	SetHighColor(0, 0, 0);
	StrokeRect(borderRect, B_SOLID_HIGH);
	StrokeLine(BPoint(r - 1, t), BPoint(r - 1, b), B_SOLID_HIGH);
	StrokeLine(BPoint(l, b - 1), BPoint(r - 1, b - 1), B_SOLID_HIGH);
	FillRect(BRect(r - 6, b - 6, r, b), B_SOLID_HIGH);

	// Only whether the text ends above the box's bottom matters.
	if (TextHeightUpTo(b - t) + 1 < b - t) {
		// A hollow handle means the text fits: in a box 100 high, text 98 high hollows it and text
		// 99 high leaves it solid.
		SetHighColor(255, 255, 255);
		FillRect(BRect(r - 5, b - 5, r - 2, b - 2), B_SOLID_HIGH);
	}
}

void CLFNTextView::MouseDown(BPoint /*where*/)
{
	// The board gets the clipping's top-left corner in board coordinates, not the point pressed.
	if (BView* board = Parent())
		board->MouseDown(BPoint(frameRect.left, frameRect.top));
}

void CLFNTextView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	static constexpr BCursor kResizeCursor(B_CURSOR_ID_RESIZE_NORTH_WEST_SOUTH_EAST);
	const BRect handle(
	    borderRect.right - 6, borderRect.bottom - 6, borderRect.right, borderRect.bottom);
	const bool overHandle = transit != B_EXITED_VIEW && handle.Contains(where);
	SetViewCursor(overHandle ? &kResizeCursor : nullptr);
	if (auto* board = dynamic_cast<CLFNView*>(Parent()))
		board->ClippingHovered(ConvertToParent(where), transit);
	BTextView::MouseMoved(where, transit, dragMessage);
}

void CLFNTextView::ResizeTo(float width, float height)
{
	frameRect.right = frameRect.left + width;
	frameRect.bottom = frameRect.top + height;
	borderRect.right = borderRect.left + width;
	borderRect.bottom = borderRect.top + height;
	BView::ResizeTo(width, height);
}

void CLFNTextView::MoveTo(float x, float y)
{
	frameRect.OffsetTo(x, y);
	// The box takes its size from the frame, then returns to the view's own origin.
	borderRect = frameRect;
	borderRect.OffsetTo(B_ORIGIN);
	BView::MoveTo(x, y);
}

void CLFNTextView::GetAccessibleDescription(AccessibleElement* element) const
{
	BTextView::GetAccessibleDescription(element);
	std::string_view text = element->text;
	// Without a newline, find gives npos and the whole text is the name; "Milk\r\nEggs" gives
	// "Milk".
	std::string_view firstLine = text.substr(0, text.find('\n'));
	if (!firstLine.empty() && firstLine.back() == '\r')
		firstLine.remove_suffix(1);
	element->name = firstLine;
}
