// A point in the platform's coordinate system: x grows to the right, y down.
#pragma once

#include <SupportDefs.h>

class BRect;

class BPoint {
public:
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float x_, float y_) : x(x_), y(y_) { }

	void Set(float x_, float y_)
	{
		x = x_;
		y = y_;
	}
	// Moves the point inside the rectangle (onto its nearest edge).
	void ConstrainTo(BRect rect);
	void PrintToStream() const;

	constexpr BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
	constexpr BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
	constexpr BPoint operator-() const { return BPoint(-x, -y); }
	BPoint& operator+=(const BPoint& p)
	{
		x += p.x;
		y += p.y;
		return *this;
	}
	BPoint& operator-=(const BPoint& p)
	{
		x -= p.x;
		y -= p.y;
		return *this;
	}
	constexpr bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
	constexpr bool operator!=(const BPoint& p) const { return !(*this == p); }
};

inline constexpr BPoint B_ORIGIN(0, 0);
