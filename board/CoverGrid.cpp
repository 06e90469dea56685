#include "CoverGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>

CoverGrid::CoverGrid(BRect bounds, BRect reach)
{
	const bool x = Area(std::floor(reach.left), std::ceil(reach.right), LastPixel(bounds.Width()),
	    &fOriginX, &fLastX);
	const bool y = Area(std::floor(reach.top), std::ceil(reach.bottom), LastPixel(bounds.Height()),
	    &fOriginY, &fLastY);
	fColumns = fLastX / kCell + 1;
	fRows = fLastY / kCell + 1;
	fWordsPerRow = (fColumns + 63) / 64;
	fBits.assign(size_t(fWordsPerRow) * size_t(fRows), 0);
	fRowUncovered.assign(size_t(fRows), fColumns);
	fBandCovered.assign(size_t((fRows + kBandRows - 1) / kBandRows) * size_t(fWordsPerRow), 0);
	// Every row is open; the one past the last stands for "none".
	fNextOpen.resize(size_t(fRows) + 1);
	for (int32 row = 0; row <= fRows; row++)
		fNextOpen[size_t(row)] = row;
	// No clipping reaches the board: none shows.
	fUncovered = x && y ? int64(fColumns) * fRows : 0;
}

bool CoverGrid::Hidden(BRect frame) const
{
	// Once all the clippings may paint is covered, nothing below shows.
	if (fUncovered == 0)
		return true;
	int32 x0, x1, y0, y1;
	if (!Touched(
	        std::floor(frame.left) - fOriginX, std::ceil(frame.right) - fOriginX, fLastX, &x0, &x1)
	    || !Touched(
	        std::floor(frame.top) - fOriginY, std::ceil(frame.bottom) - fOriginY, fLastY, &y0, &y1))
		return true;
	const Span span(x0, x1);
	// Under a clipping that hides, most of each band is covered in all its
	// rows; only the open rows of the other words are looked at.
	for (int32 band = y0 / kBandRows; band <= y1 / kBandRows; band++) {
		const uint64* covered = &fBandCovered[size_t(band) * size_t(fWordsPerRow)];
		const int32 top = std::max(y0, band * kBandRows);
		const int32 bottom = std::min(y1, band * kBandRows + kBandRows - 1);
		for (int32 word = span.first; word <= span.last; word++) {
			const uint64 mask = span.Mask(word);
			if ((covered[word] & mask) == mask)
				continue;
			for (int32 y = NextOpen(top); y <= bottom; y = NextOpen(y + 1)) {
				if ((fBits[size_t(y) * size_t(fWordsPerRow) + size_t(word)] & mask) != mask)
					return false;
			}
		}
	}
	return true;
}

void CoverGrid::Cover(BRect frame)
{
	int32 x0, x1, y0, y1;
	if (!Inside(
	        std::ceil(frame.left) - fOriginX, std::floor(frame.right) - fOriginX, fLastX, &x0, &x1)
	    || !Inside(
	        std::ceil(frame.top) - fOriginY, std::floor(frame.bottom) - fOriginY, fLastY, &y0, &y1))
		return;
	const Span span(x0, x1);
	// How many cells each word's part of the span holds, for the common word
	// none of whose cells was covered yet.
	const int32 firstCells = std::popcount(span.firstMask);
	const int32 lastCells = std::popcount(span.lastMask);
	// Clippings piled on a spot cover the same rows over and over.
	for (int32 y = NextOpen(y0); y <= y1; y = NextOpen(y + 1)) {
		uint64* row = &fBits[size_t(y) * size_t(fWordsPerRow)];
		int32 newlyCovered = 0;
		for (int32 word = span.first; word <= span.last; word++) {
			uint64 mask = ~uint64(0);
			int32 cells = 64;
			if (word == span.first) {
				mask = span.firstMask;
				cells = firstCells;
			} else if (word == span.last) {
				mask = span.lastMask;
				cells = lastCells;
			}
			// Most words are wholly new or wholly covered already; counting
			// bits is only needed for the rest.
			const uint64 fresh = mask & ~row[word];
			if (fresh == 0)
				continue;
			newlyCovered += fresh == mask ? cells : std::popcount(fresh);
			row[word] |= mask;
		}
		fRowUncovered[size_t(y)] -= newlyCovered;
		fUncovered -= newlyCovered;
		if (fRowUncovered[size_t(y)] == 0)
			fNextOpen[size_t(y)] = y + 1;
	}
	// A band whose rows all lie in y0..y1 now holds the span in all of them;
	// the one or two bands the frame's top and bottom cut are counted again.
	for (int32 band = y0 / kBandRows; band <= y1 / kBandRows; band++) {
		uint64* covered = &fBandCovered[size_t(band) * size_t(fWordsPerRow)];
		const int32 top = band * kBandRows;
		const int32 bottom = std::min(fRows - 1, top + kBandRows - 1);
		for (int32 word = span.first; word <= span.last; word++) {
			if (top >= y0 && bottom <= y1) {
				covered[word] |= span.Mask(word);
				continue;
			}
			uint64 all = ~uint64(0);
			for (int32 y = top; y <= bottom; y++)
				all &= fBits[size_t(y) * size_t(fWordsPerRow) + size_t(word)];
			covered[word] = all;
		}
	}
}

// Covered rows link to a later row; each lookup shortens the links it
// follows, so runs of covered rows are crossed in a step or two.
int32 CoverGrid::NextOpen(int32 y) const
{
	while (fNextOpen[size_t(y)] != y) {
		const int32 next = fNextOpen[size_t(y)];
		fNextOpen[size_t(y)] = fNextOpen[size_t(next)];
		y = next;
	}
	return y;
}

CoverGrid::Span::Span(int32 x0, int32 x1)
    : first(x0 / 64),
      last(x1 / 64),
      firstMask(~uint64(0) << (x0 % 64)),
      lastMask(~uint64(0) >> (63 - x1 % 64))
{
	if (first == last) {
		firstMask &= lastMask;
		lastMask = firstMask;
	}
}

int32 CoverGrid::LastPixel(float extent)
{
	return std::isfinite(extent) && extent > 0
	    ? static_cast<int32>(std::min(std::ceil(double(extent)), kMaxPixel))
	    : 0;
}

bool CoverGrid::ClipToBoard(double* first, double* last, int32 lastPixel)
{
	*first = std::max(*first, 0.0);
	*last = std::min(*last, double(lastPixel));
	return *first <= *last;
}

bool CoverGrid::Area(double first, double last, int32 lastPixel, int32* origin, int32* extent)
{
	if (!ClipToBoard(&first, &last, lastPixel)) {
		*origin = 0;
		*extent = 0;
		return false;
	}
	*origin = static_cast<int32>(first);
	*extent = static_cast<int32>(last) - *origin;
	return true;
}

bool CoverGrid::Touched(double first, double last, int32 lastPixel, int32* from, int32* to)
{
	if (!ClipToBoard(&first, &last, lastPixel))
		return false;
	*from = static_cast<int32>(first) / kCell;
	*to = static_cast<int32>(last) / kCell;
	return true;
}

bool CoverGrid::Inside(double first, double last, int32 lastPixel, int32* from, int32* to)
{
	if (!ClipToBoard(&first, &last, lastPixel))
		return false;
	const int32 a = static_cast<int32>(first);
	const int32 b = static_cast<int32>(last);
	// A cell starts inside when its first pixel does; it ends inside when its
	// last pixel does, or when the board ends inside it.
	*from = (a + kCell - 1) / kCell;
	*to = b == lastPixel ? b / kCell : (b + 1) / kCell - 1;
	return *from <= *to;
}
