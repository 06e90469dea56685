// A rectangle in the platform's pixel model: it covers its edges, so
// BRect(0, 0, 9, 9) is 10 x 10 pixels, Width() is right - left, and Contains
// includes all four edges. The default rectangle (0, 0, -1, -1) is invalid.
#pragma once

#include <Point.h>
#include <SupportDefs.h>

// The four edges are public and no setter or constructor orders them, so a rectangle may be
// inverted at any time; code that needs a real area must ask IsValid().
class BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) { }
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
	    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }
	// Moves only this corner and leaves the opposite one, so the size changes; OffsetTo moves the
	// whole rectangle and keeps its size.
	void SetLeftTop(BPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(BPoint p)
	{
		right = p.x;
		bottom = p.y;
	}

	// The distance between the edges, one less than the pixels covered: 9 for edges 0 and 9, and
	// -1 for the default rectangle.
	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Whole pixels covered: Width() + 1, rounded.
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;

	// Equal edges are valid: a rectangle with left == right still covers one column of pixels.
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	BRect& InsetBy(float dx, float dy);
	BRect& InsetBy(BPoint d) { return InsetBy(d.x, d.y); }
	BRect& OffsetBy(float dx, float dy);
	BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
	BRect& OffsetTo(float x, float y);
	BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	BRect InsetByCopy(float dx, float dy) const;
	BRect OffsetByCopy(float dx, float dy) const;
	BRect OffsetToCopy(float x, float y) const;
	BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

	bool Contains(BPoint p) const;
	bool Contains(BRect r) const;
	bool Intersects(BRect r) const;

	// Intersection.
	constexpr BRect operator&(BRect r) const
	{
		// Rectangles that do not meet give an inverted result, not a special value: (0, 0, 9, 9) &
		// (20, 0, 29, 9) is (20, 0, 9, 9). Check IsValid() before using it.
		return BRect(
		    Max(left, r.left), Max(top, r.top), Min(right, r.right), Min(bottom, r.bottom));
	}
	// Union; an invalid rectangle adds nothing.
	constexpr BRect operator|(BRect r) const
	{
		// Without these checks the default (0, 0, -1, -1) would pull the union towards the origin:
		// joined with (10, 10, 19, 19) it would give (0, 0, 19, 19). This lets a loop gather
		// bounds starting from BRect(). When both are invalid, r comes back as it is.
		if (!IsValid())
			return r;
		if (!r.IsValid())
			return *this;
		return BRect(
		    Min(left, r.left), Min(top, r.top), Max(right, r.right), Max(bottom, r.bottom));
	}
	constexpr bool operator==(const BRect& r) const
	{
		// Exact float comparison with no tolerance; two invalid rectangles are equal only if their
		// edges match.
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(const BRect& r) const { return !(*this == r); }

	void PrintToStream() const;

private:
	// As std::min and std::max, without their header.
	static constexpr float Min(float a, float b) { return b < a ? b : a; }
	static constexpr float Max(float a, float b) { return a < b ? b : a; }
};
