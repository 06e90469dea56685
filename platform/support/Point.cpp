/*
 * Clamps a point to a rectangle's edges and prints it with one decimal.
 */
#include <Point.h>
#include <Rect.h>

#include <algorithm>
#include <cstdio>

void BPoint::ConstrainTo(BRect rect)
{
	// The max runs last, so left wins in an inverted rectangle: x = 5 between 0 and -1 gives 0.
	x = std::max(rect.left, std::min(x, rect.right));
	y = std::max(rect.top, std::min(y, rect.bottom));
}

void BPoint::PrintToStream() const
{
	std::printf("BPoint(x:%.1f, y:%.1f)\n", static_cast<double>(x), static_cast<double>(y));
}
