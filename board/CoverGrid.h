// Which of a stack of opaque rectangles show at least one pixel of the board,
// for the restore, which builds the clippings that show before the first frame
// and the wholly covered ones after it.
//
// A view paints at most the pixels from floor(left) to ceil(right) and covers
// at least those from ceil(left) to floor(right). The board's pixels are kept
// as a grid of square cells, one bit each: a clipping is hidden when every
// cell it may paint is wholly covered by clippings above it. The test errs
// only towards "visible", which costs no more than building a clipping early;
// cells of one pixel make it exact for whole-pixel frames, so clippings
// dropped on one spot, the commonest stack, count as covered.
//
// Only the part of the board that some clipping may paint (`reach`, the union
// of their frames) is kept, so that once all of it is covered the test
// answers at once for every clipping below, even when the clippings leave
// part of the board bare. Frames at fractional places never surely cover the
// pixels under their edges, so on a board of such frames a pixel that only
// edges reach (the board's first column, say) stays open and no row becomes
// wholly covered. The grid therefore also keeps, for each band of rows, the
// cells covered in every row of the band, and the test looks at single rows
// only where a frame's part of a band is not covered in all of them. The grid
// is used on one thread.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

#include <vector>

class CoverGrid {
public:
	CoverGrid(BRect bounds, BRect reach);

	// True when nothing of `frame` can show, given what is covered so far.
	bool Hidden(BRect frame) const;
	// Marks the cells whose board pixels `frame` surely covers.
	void Cover(BRect frame);

private:
	static constexpr int32 kCell = 1;
	static constexpr int32 kBandRows = 16;
	// The board's pixels are counted in int32 cells; a larger board is only
	// looked at up to here.
	static constexpr double kMaxPixel = 1 << 20;

	// The words and the bits in the first and last of them that hold cells
	// x0..x1 of a row.
	struct Span {
		Span(int32 x0, int32 x1);
		int32 first;
		int32 last;
		uint64 firstMask;
		uint64 lastMask;
		// The bits of `word` (first..last) that the span holds.
		uint64 Mask(int32 word) const
		{
			if (word == first)
				return firstMask;
			return word == last ? lastMask : ~uint64(0);
		}
	};

	// The first row from `y` on that is not wholly covered (fRows for none).
	int32 NextOpen(int32 y) const;

	static int32 LastPixel(float extent);
	// Clips the board's pixels first..last (inclusive) to the board
	// (0..lastPixel); false when nothing of them lies on it.
	static bool ClipToBoard(double* first, double* last, int32 lastPixel);
	// The board's pixels first..last (inclusive) that lie on the board
	// (0..lastPixel), as an origin and the last pixel from it; an empty
	// range gives a one-pixel area and false.
	static bool Area(double first, double last, int32 lastPixel, int32* origin, int32* extent);
	// The cells holding the board's pixels first..last (inclusive).
	static bool Touched(double first, double last, int32 lastPixel, int32* from, int32* to);
	// The cells all of whose board pixels lie in first..last (inclusive).
	static bool Inside(double first, double last, int32 lastPixel, int32* from, int32* to);

	int32 fOriginX = 0; // the board pixel of the first column and row
	int32 fOriginY = 0;
	int32 fLastX = 0; // the last column and row, counted from the origin
	int32 fLastY = 0;
	int32 fColumns = 1;
	int32 fRows = 1;
	int32 fWordsPerRow = 1;
	std::vector<uint64> fBits;
	std::vector<int32> fRowUncovered; // cells of each row not yet covered
	// For each band of kBandRows rows, the AND of its rows' words: a band
	// after another, fWordsPerRow words each.
	std::vector<uint64> fBandCovered;
	mutable std::vector<int32> fNextOpen; // see NextOpen
	int64 fUncovered = 0;
};
