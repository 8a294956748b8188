// BRect: (left, top, right, bottom), covering the pixels left..right and top..bottom
// inclusive; its width is right - left.
#pragma once

#include "Point.h"

// Holds a rectangle as its four edges and derives size, corners, and moved or shrunk copies from
// them. InsetBy, OffsetBy and OffsetTo change the rectangle itself and return it for chaining,
// while the Copy forms leave it alone. Nothing here enforces left <= right, so IsValid tells
// whether an inset has turned the edges over.
class BRect {
public:
    float left = 0;
    float top = 0;
    // Right and bottom of -1 make a default rectangle invalid, since 0 <= -1 fails; zeros would
    // cover one pixel.
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }

    BRect& InsetBy(float dx, float dy) { left += dx; top += dy; right -= dx; bottom -= dy; return *this; }
    BRect& OffsetBy(float dx, float dy) { left += dx; top += dy; right += dx; bottom += dy; return *this; }
    // The far edges move first, while left and top still hold the old origin: (10, 10, 19, 19)
    // moved to (0, 0) gets right 19 + 0 - 10 = 9.
    BRect& OffsetTo(float x, float y) { right += x - left; bottom += y - top; left = x; top = y; return *this; }
    BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    constexpr BRect InsetByCopy(float dx, float dy) const { return BRect(left + dx, top + dy, right - dx, bottom - dy); }
    constexpr BRect OffsetByCopy(float dx, float dy) const { return BRect(left + dx, top + dy, right + dx, bottom + dy); }
    constexpr BRect OffsetToCopy(float x, float y) const { return BRect(x, y, x + right - left, y + bottom - top); }

    constexpr bool operator==(const BRect& o) const = default;
};
