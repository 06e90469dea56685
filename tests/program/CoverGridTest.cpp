// The restore's test of which clippings show: a table of stacks whose answer
// is known, and random boards checked against a pixel by pixel answer.
#include "CoverGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Which of `frames` (bottom-most first) the restore builds before the first
// frame: from the top down, a clipping is covered when the grid says it is
// hidden, and covers the board only when it shows.
std::vector<bool> Shows(BRect bounds, const std::vector<BRect>& frames)
{
	BRect reach = frames.front();
	for (const BRect& frame : frames)
		reach = reach | frame;
	CoverGrid grid(bounds, reach);
	std::vector<bool> shows(frames.size(), false);
	for (size_t i = frames.size(); i-- > 0;) {
		if (!grid.Hidden(frames[i])) {
			shows[i] = true;
			grid.Cover(frames[i]);
		}
	}
	return shows;
}

// The same, pixel by pixel: a clipping shows when a board pixel it may paint
// (floor(left) to ceil(right)) is not surely covered (ceil(left) to
// floor(right)) by a clipping above it.
std::vector<bool> ShowsByPixel(BRect bounds, const std::vector<BRect>& frames)
{
	const int width = int(std::ceil(bounds.Width())) + 1;
	const int height = int(std::ceil(bounds.Height())) + 1;
	std::vector<char> covered(size_t(width) * size_t(height), 0);
	std::vector<bool> shows(frames.size(), false);
	for (size_t i = frames.size(); i-- > 0;) {
		const BRect& f = frames[i];
		const int x0 = std::max(0, int(std::floor(f.left)));
		const int x1 = std::min(width - 1, int(std::ceil(f.right)));
		const int y0 = std::max(0, int(std::floor(f.top)));
		const int y1 = std::min(height - 1, int(std::ceil(f.bottom)));
		for (int y = y0; y <= y1 && !shows[i]; y++) {
			for (int x = x0; x <= x1 && !shows[i]; x++)
				shows[i] = covered[size_t(y) * size_t(width) + size_t(x)] == 0;
		}
		const int c0 = std::max(0, int(std::ceil(f.left)));
		const int c1 = std::min(width - 1, int(std::floor(f.right)));
		const int r0 = std::max(0, int(std::ceil(f.top)));
		const int r1 = std::min(height - 1, int(std::floor(f.bottom)));
		for (int y = r0; y <= r1; y++) {
			for (int x = c0; x <= c1; x++)
				covered[size_t(y) * size_t(width) + size_t(x)] = 1;
		}
	}
	return shows;
}

struct Stack {
	const char* name;
	std::vector<BRect> frames; // bottom-most first
	std::vector<bool> shows;
};

TEST(CoverGridTest, StacksShowWhatPeeksOut)
{
	const BRect board(0, 0, 800, 600);
	const BRect whole(100, 100, 249, 199);
	const BRect half(100.5f, 100.5f, 249.5f, 199.5f);
	const std::vector<Stack> stacks = {
	    {"whole-pixel frames on one spot", {whole, whole, whole, whole},
	        {false, false, false, true}},
	    // The pixels under a fractional edge are painted but never surely
	    // covered, so each of the stack may show there.
	    {"fractional frames on one spot", {half, half, half}, {true, true, true}},
	    {"fractional frames under a larger whole one",
	        {half, BRect(100.25f, 100.75f, 200.5f, 150.5f), BRect(99, 99, 251, 201)},
	        {false, false, true}},
	    {"a frame one pixel wider than the one above", {BRect(100, 100, 250, 199), whole},
	        {true, true}},
	    {"a frame a fraction wider than the one above", {BRect(100, 100, 249.25f, 199), whole},
	        {true, true}},
	    {"a row left open between two frames, inside a band of rows",
	        {BRect(150, 130, 160, 140), BRect(100, 100, 249, 136), BRect(100, 138, 249, 199)},
	        {true, true, true}},
	    {"the open row filled by a third frame",
	        {BRect(150, 130, 160, 140), BRect(100, 137, 249, 137), BRect(100, 100, 249, 136),
	            BRect(100, 138, 249, 199)},
	        {false, true, true, true}},
	    {"a column left open between two frames",
	        {BRect(140, 150, 150, 160), BRect(100, 100, 144, 199), BRect(146, 100, 249, 199)},
	        {true, true, true}},
	    {"a frame partly outside the board, under one that covers its part on it",
	        {BRect(-50, -40, 60, 50), BRect(0, 0, 70, 60)}, {false, true}},
	    {"the same past the board's far corner",
	        {BRect(700, 500, 900, 700), BRect(650.5f, 450.5f, 801, 601)}, {false, true}},
	    {"a frame outside the board, in any stack", {BRect(900, 100, 1000, 200), whole},
	        {false, true}},
	    {"nothing on the board", {BRect(-300, -300, -100, -100), BRect(1000, 0, 1100, 100)},
	        {false, false}},
	};
	for (const Stack& stack : stacks) {
		SCOPED_TRACE(stack.name);
		EXPECT_EQ(Shows(board, stack.frames), stack.shows);
		EXPECT_EQ(ShowsByPixel(board, stack.frames), stack.shows);
	}
}

// Boards of many sizes (rows across several words, bands cut by the board's
// end), frames at whole and fractional places, some partly or wholly off the
// board; cells of one pixel give the pixel answer exactly.
TEST(CoverGridTest, RandomBoardsGiveThePixelAnswer)
{
	std::mt19937 random(25);
	for (int round = 0; round < 300; round++) {
		const float width = float(std::uniform_int_distribution<int>(1, 300)(random))
		    + (round % 3 == 0 ? 0.5f : 0.0f);
		const float height = float(std::uniform_int_distribution<int>(1, 140)(random));
		const bool fractional = round % 2 == 1;
		std::uniform_real_distribution<float> place(-40, std::max(width, height) + 20);
		std::uniform_real_distribution<float> size(0, 120);
		const int count = std::uniform_int_distribution<int>(1, 200)(random);
		std::vector<BRect> frames;
		for (int i = 0; i < count; i++) {
			float left = place(random);
			float top = place(random);
			float right = left + size(random);
			float bottom = top + size(random);
			if (!fractional) {
				left = std::round(left);
				top = std::round(top);
				right = std::round(right);
				bottom = std::round(bottom);
			}
			frames.emplace_back(left, top, right, bottom);
			// Stacks on one spot are the commonest.
			if (i % 7 == 3)
				frames.push_back(frames.back());
		}
		const BRect board(0, 0, width, height);
		SCOPED_TRACE("round " + std::to_string(round));
		ASSERT_EQ(Shows(board, frames), ShowsByPixel(board, frames));
	}
}

} // namespace
