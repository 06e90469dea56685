// The hint an empty board shows in its middle, so that a first start does not
// greet the user with a blank grey window. It is drawn only while the board
// holds no clipping and is never saved.
#include "CLFNView.h"

#include <Font.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kHintLines[] = {
    "Drop or paste text here.",
    "Right-click for preferences.",
};

// The relative luminance of a colour, 0 for black to 1 for white.
double Luminance(rgb_color color)
{
	auto linear = [](uint8 channel) {
		const double value = channel / 255.0;
		return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
	};
	return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double Contrast(rgb_color a, rgb_color b)
{
	const double la = Luminance(a);
	const double lb = Luminance(b);
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

rgb_color Mix(rgb_color from, rgb_color to, double amount)
{
	auto channel = [amount](uint8 a, uint8 b) {
		return static_cast<uint8>(std::lround(a + (b - a) * amount));
	};
	return make_color(
	    channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue), 255);
}

} // namespace

rgb_color empty_board_hint_color(rgb_color board)
{
	// Faint, yet readable on every board colour: the board's colour moved
	// towards black on a light board, towards white on a dark one, just far
	// enough for a contrast of 3 to 1. Either end reaches more than 4.5 to 1
	// from any colour, so the step always ends there.
	constexpr double kContrast = 3.0;
	const rgb_color black = make_color(0, 0, 0, 255);
	const rgb_color white = make_color(255, 255, 255, 255);
	const rgb_color end = Contrast(board, black) >= Contrast(board, white) ? black : white;
	for (int step = 1; step <= 100; step++) {
		const rgb_color hint = Mix(board, end, step / 100.0);
		if (Contrast(board, hint) >= kContrast)
			return hint;
	}
	return end;
}

bool CLFNView::ShowsHint() const
{
	return clipList->CountItems() == 0 && fPendingRestore == nullptr && !fRestorePosted;
}

BRect CLFNView::HintRect() const
{
	font_height height;
	GetFontHeight(&height);
	const float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
	float width = 0;
	for (const char* line : kHintLines)
		width = std::max(width, StringWidth(line));
	const BRect bounds = Bounds();
	const float count = static_cast<float>(std::size(kHintLines));
	const float left = std::floor((bounds.left + bounds.right - width) / 2);
	const float top = std::floor((bounds.top + bounds.bottom - lineHeight * count) / 2);
	return BRect(left - 1, top - 1, left + std::ceil(width) + 1, top + lineHeight * count + 1);
}

void CLFNView::Draw(BRect updateRect)
{
	if (!ShowsHint())
		return;
	if (!fHintShown) {
		if (!fHintPosted && Window() != nullptr)
			fHintPosted = Window()->PostMessage(kShowHint, this) == B_OK;
		return;
	}
	const BRect hint = HintRect();
	if (!hint.Intersects(updateRect))
		return;
	font_height height;
	GetFontHeight(&height);
	const float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
	const rgb_color previous = HighColor();
	SetHighColor(empty_board_hint_color(ViewColor()));
	float baseline = hint.top + 1 + std::ceil(height.ascent);
	for (const char* line : kHintLines) {
		const float width = StringWidth(line);
		DrawString(line, BPoint(std::floor((hint.left + hint.right - width) / 2), baseline));
		baseline += lineHeight;
	}
	SetHighColor(previous);
}

void CLFNView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	// The window repaints the whole board after this, with every clipping a
	// larger board shows.
	FinishRestoreIfUncovered();
	if (ShowsHint())
		Invalidate();
}

void CLFNView::ShowHint()
{
	fHintShown = true;
	if (ShowsHint())
		Invalidate(HintRect());
}

void CLFNView::HintMayChange()
{
	if (fHintShown && clipList->CountItems() <= 1)
		Invalidate(HintRect());
}
