/*
 * Moves, resizes and tests rectangles through their four edges alone. The changing methods work in
 * place and return the rectangle itself, so calls can be chained, and their Copy forms run the
 * same method on a local copy. The tests count the edges as part of the rectangle.
 */
#include <Rect.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

int32 BRect::IntegerWidth() const
{
	return static_cast<int32>(std::ceil(right - left));
}

int32 BRect::IntegerHeight() const
{
	return static_cast<int32>(std::ceil(bottom - top));
}

BRect& BRect::InsetBy(float dx, float dy)
{
	// Each side moves, so the width shrinks by 2 * dx; negative values grow the rectangle. Too
	// large an inset inverts it: (0, 0, 9, 9) inset by 5 is (5, 5, 4, 4), which IsValid() rejects.
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
	return *this;
}

BRect& BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect& BRect::OffsetTo(float x, float y)
{
	// The far edges come first because they need the old left and top to keep the size: (2, 3, 11,
	// 12) moved to (20, 30) gets right = 20 + 9 = 29 and bottom = 30 + 9 = 39.
	right = x + (right - left);
	bottom = y + (bottom - top);
	left = x;
	top = y;
	return *this;
}

BRect BRect::InsetByCopy(float dx, float dy) const
{
	BRect copy = *this;
	return copy.InsetBy(dx, dy);
}

BRect BRect::OffsetByCopy(float dx, float dy) const
{
	BRect copy = *this;
	return copy.OffsetBy(dx, dy);
}

BRect BRect::OffsetToCopy(float x, float y) const
{
	BRect copy = *this;
	return copy.OffsetTo(x, y);
}

bool BRect::Contains(BPoint p) const
{
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(BRect r) const
{
	return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}

bool BRect::Intersects(BRect r) const
{
	if (!IsValid() || !r.IsValid())
		return false;
	// Sharing one edge is enough: spans 0..9 and 9..19 intersect, 0..9 and 10..19 do not.
	return std::max(left, r.left) <= std::min(right, r.right)
	    && std::max(top, r.top) <= std::min(bottom, r.bottom);
}

void BRect::PrintToStream() const
{
	std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", static_cast<double>(left),
	    static_cast<double>(top), static_cast<double>(right), static_cast<double>(bottom));
}
