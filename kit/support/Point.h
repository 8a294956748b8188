// BPoint: a point in the kit's floating-point coordinates.
#pragma once

// Adds, subtracts and compares coordinate pairs component by component; a default point is the
// origin, and equality is exact on the floats, so values that differ by rounding are unequal.
class BPoint {
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}
    constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
    BPoint& operator+=(const BPoint& o) { x += o.x; y += o.y; return *this; }
    BPoint& operator-=(const BPoint& o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const BPoint& o) const = default;
};
