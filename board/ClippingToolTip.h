// The tooltip that shows the whole text of a clipping its box cuts: a window
// of its own in front of the board that takes no input, holding the text
// wrapped at a readable width in the clipping's fonts and colours, inside a
// thin border on the clipping's white.
//
// Model: made on the board's thread before it is shown; from Show on it is a
// window of its own, which the board closes by sending it B_QUIT_REQUESTED.
#pragma once

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BWindow;
class CLFNTextView;

// Longer texts show their first characters, then an ellipsis.
inline constexpr int32 kToolTipMaxCharacters = 3000;
// The width the tooltip's text wraps at.
inline constexpr float kToolTipTextWidth = 400;
inline constexpr const char* kToolTipTitle = "Clipfen tooltip";
inline constexpr const char* kToolTipTextViewName = "tooltip text";

// True when the clipping's box does not show all of its text: the text is
// taller than the box (its handle is solid) or a line runs on under the
// right border.
bool clipping_text_is_cut(const CLFNTextView& clipping);

// A tooltip for the clipping, not shown yet, below and right of `pointer`
// and inside `screen` (both in screen coordinates).
BWindow* make_clipping_tooltip(const CLFNTextView& clipping, BPoint pointer, BRect screen);
