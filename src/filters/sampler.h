#pragma once

#include "image/colour.h"

class Image;

struct Vec2f {
    float x, y;
    Vec2f() = default;
    constexpr Vec2f(float x_, float y_) : x(x_), y(y_) {}
    Vec2f operator+(const Vec2f& o) const { return Vec2f(x + o.x, y + o.y); }
    Vec2f operator-(const Vec2f& o) const { return Vec2f(x - o.x, y - o.y); }
    Vec2f operator*(float f) const { return Vec2f(x * f, y * f); }
};

// 2 x 2 matrix stored row by row (a b / c d).
struct Matrix2f {
    float a, b, c, d;
    Matrix2f() = default;
    constexpr Matrix2f(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
    Vec2f operator*(const Vec2f& v) const { return Vec2f(a * v.x + b * v.y, c * v.x + d * v.y); }
};

// Tent-weighted sample of the four pixels around p; fades to black within one pixel outside.
Colour3f bilinearSample(const Image& image, const Vec2f& p);
