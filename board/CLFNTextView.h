// A clipping: a boxed, read-only text view on the board.
//
// It keeps its frame in board coordinates (frameRect) and its box in its own
// coordinates (borderRect) so that the board can hit-test, drag and resize it
// from these fields; both stay in step with the view as long as it is moved
// and resized through its own MoveTo and ResizeTo. Every mouse press on it is
// forwarded to the board. It lives on the main window's thread.
#pragma once

#include <TextView.h>

class CLFNTextView : public BTextView {
public:
	CLFNTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
	// Starts with `font` in place of the plain font.
	CLFNTextView(BRect frame, const char* name, BRect textRect, const BFont* font,
	    uint32 resizingMode, uint32 flags);
	~CLFNTextView() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	// Shows the diagonal resize cursor while the pointer is over the handle.
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Its text, named by its first line.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	// These hide the view's own MoveTo and ResizeTo: callers use them through
	// a CLFNTextView pointer so that the two rectangles follow.
	virtual void ResizeTo(float width, float height);
	virtual void MoveTo(float x, float y);

public:
	BRect borderRect;
	BRect frameRect;
	BPoint grabOffset;
	bool styled;
};

// The text rectangle of a clipping of the given size: two pixels in from the
// box's left and top, and 850 pixels beyond its right edge so that long lines
// run on and are cut off by the box instead of wrapping.
BRect clipping_text_rect(float width, float height);
