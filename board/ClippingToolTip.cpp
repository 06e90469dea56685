#include "ClippingToolTip.h"

#include "CLFNTextView.h"

#include <TextView.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// From the border to the text.
constexpr float kInset = 4;
// The tooltip's top lies this far below the pointer's hot spot, clear of the
// pointer's shape; above the pointer it ends this far above it.
constexpr float kBelowPointer = 20;
constexpr float kAbovePointer = 4;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

class ToolTipTextView : public BTextView {
public:
	using BTextView::BTextView;

	void Draw(BRect updateRect) override
	{
		BTextView::Draw(updateRect);
		SetHighColor(0, 0, 0);
		StrokeRect(Bounds(), B_SOLID_HIGH);
	}
};

// The byte offset where the character after the first `characters` of the
// UTF-8 text starts, or `length` when the text is not longer.
int32 OffsetAfterCharacters(const char* text, int32 length, int32 characters)
{
	int32 seen = 0;
	for (int32 i = 0; i < length; i++) {
		if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
			continue;
		if (seen == characters)
			return i;
		seen++;
	}
	return length;
}

// Shows the clipping's first `end` bytes with their runs, and an ellipsis
// after them when `cut`.
void ShowText(BTextView* view, const CLFNTextView& clipping, int32 end, bool cut)
{
	std::string text(clipping.Text(), size_t(end));
	if (cut)
		text += kEllipsis;
	text_run_array* runs = clipping.RunArray(0, end);
	view->SetText(text.data(), int32(text.size()), runs);
	std::free(runs);
}

float TextHeight(const BTextView* view)
{
	return view->TextHeight(0, view->CountLines() - 1);
}

} // namespace

bool clipping_text_is_cut(const CLFNTextView& clipping)
{
	const BRect& box = clipping.borderRect;
	const float height = box.bottom - box.top;
	// The rule that makes the handle solid.
	if (!(clipping.TextHeightUpTo(height) + 1 < height))
		return true;
	// All lines show within the box's height, so there are few of them. A
	// line is cut when it reaches under the right border, two pixels wide.
	const float shownWidth = box.right - 1 - clipping.TextRect().left;
	for (int32 line = 0; line < clipping.CountLines(); line++) {
		if (clipping.LineWidth(line) > shownWidth)
			return true;
	}
	return false;
}

BWindow* make_clipping_tooltip(const CLFNTextView& clipping, BPoint pointer, BRect screen)
{
	const float maxTextHeight = std::max(std::floor(screen.Height()) - 2 * kInset, 1.0f);
	auto* view = new ToolTipTextView(BRect(0, 0, kToolTipTextWidth + 2 * kInset, 2 * kInset),
	    kToolTipTextViewName,
	    BRect(kInset, kInset, kInset + kToolTipTextWidth, kInset + maxTextHeight),
	    B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	view->SetViewColor(255, 255, 255);
	view->SetStylable(true);
	view->MakeEditable(false);
	view->MakeSelectable(false);
	view->SetWordWrap(true);

	int32 end
	    = OffsetAfterCharacters(clipping.Text(), clipping.TextLength(), kToolTipMaxCharacters);
	ShowText(view, clipping, end, end < clipping.TextLength());
	float textHeight = TextHeight(view);
	if (textHeight > maxTextHeight) {
		// Many short lines: the text ends where the screen does, its last line
		// that fits giving way to the ellipsis.
		int32 fitting = 0;
		float fittingHeight = 0;
		while (fitting < view->CountLines()
		    && fittingHeight + view->LineHeight(fitting) <= maxTextHeight) {
			fittingHeight += view->LineHeight(fitting);
			fitting++;
		}
		end = view->OffsetAt(std::max(fitting - 1, int32(0)));
		ShowText(view, clipping, end, true);
		textHeight = TextHeight(view);
	}
	float textWidth = 0;
	for (int32 line = 0; line < view->CountLines(); line++)
		textWidth = std::max(textWidth, view->LineWidth(line));

	const float width = std::ceil(std::min(textWidth, kToolTipTextWidth)) + 2 * kInset;
	const float height = std::ceil(std::min(textHeight, maxTextHeight)) + 2 * kInset;
	float left = std::max(std::min(pointer.x, screen.right - width), screen.left);
	float top = pointer.y + kBelowPointer;
	if (top + height > screen.bottom)
		top = pointer.y - kAbovePointer - height;
	top = std::max(top, screen.top);

	auto* window = new BWindow(BRect(left, top, left + width, top + height), kToolTipTitle,
	    B_TOOL_TIP_WINDOW, B_NOT_RESIZABLE | B_NOT_MOVABLE | B_AVOID_FOCUS);
	view->ResizeTo(width, height);
	window->AddChild(view);
	return window;
}
