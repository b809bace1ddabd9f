#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/colour.h"

namespace pellax {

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

// bilinearSample on a raw pixel array (rows back to back), inline for per-pixel loops.
inline Colour3f bilinearSample(const Colour3f* pixels, int width, int height, const Vec2f& p) {
    // Beyond one pixel outside (or NaN) every tent weight is 0; answering early also keeps
    // far-away positions out of the float-to-int conversion. (Summing the zero-weighted
    // taps instead would only matter for an infinite pixel, turning black into NaN.)
    if (!(p.x > -1.0f && p.y > -1.0f && p.x < static_cast<float>(width) && p.y < static_cast<float>(height)))
        return Colour3f(0.0f, 0.0f, 0.0f);
    if (p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(width - 1) && p.y < static_cast<float>(height - 1)) {
        // All four pixels inside: the loops below unrolled, with the same arithmetic in the
        // same order (truncation is the floor here, and no index needs clamping).
        const int x0 = static_cast<int>(p.x);
        const int y0 = static_cast<int>(p.y);
        const float wy0 = std::max(0.0f, 1.0f - std::fabs(p.y - static_cast<float>(y0)));
        const float wy1 = std::max(0.0f, 1.0f - std::fabs(p.y - static_cast<float>(y0 + 1)));
        const float wx0 = std::max(0.0f, 1.0f - std::fabs(p.x - static_cast<float>(x0)));
        const float wx1 = std::max(0.0f, 1.0f - std::fabs(p.x - static_cast<float>(x0 + 1)));
        const Colour3f* top = pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) + x0;
        const Colour3f* bottom = top + width;
        Colour3f result(0.0f, 0.0f, 0.0f);
        result += top[0] * (wy0 * wx0);
        result += top[1] * (wy0 * wx1);
        result += bottom[0] * (wy1 * wx0);
        result += bottom[1] * (wy1 * wx1);
        return result;
    }
    const int x0 = std::max(static_cast<int>(std::floor(p.x)), 0);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y0 = std::max(static_cast<int>(std::floor(p.y)), 0);
    const int y1 = std::min(y0 + 1, height - 1);
    Colour3f result(0.0f, 0.0f, 0.0f);
    for (int y = y0; y <= y1; ++y) {
        const float wy = std::max(0.0f, 1.0f - std::fabs(p.y - static_cast<float>(y)));
        const Colour3f* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = x0; x <= x1; ++x) {
            const float wx = std::max(0.0f, 1.0f - std::fabs(p.x - static_cast<float>(x)));
            result += row[x] * (wy * wx);
        }
    }
    return result;
}

// The picture sampled as if its edge went on outwards: a position outside takes the colour
// of the nearest point of the edge (a NaN coordinate the first row or column). Inside, the
// bilinear interpolation of the four pixels around p, in the form a + (b - a) t along x, then
// along y, so that equal neighbours give their value exactly: a uniform area, a grey
// one included, stays as it is.
inline Colour3f edgeExtendedSample(const Colour3f* pixels, int width, int height, const Vec2f& p) {
    // max(0, NaN) is 0: a NaN coordinate lands on the first pixel.
    const float x = std::max(0.0f, std::min(p.x, static_cast<float>(width - 1)));
    const float y = std::max(0.0f, std::min(p.y, static_cast<float>(height - 1)));
    const int x0 = static_cast<int>(x);  // x >= 0: truncation is the floor
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const float tx = x - static_cast<float>(x0);
    const float ty = y - static_cast<float>(y0);
    const Colour3f* top = pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width);
    const Colour3f* bottom = pixels + static_cast<std::size_t>(y1) * static_cast<std::size_t>(width);
    const Colour3f upper = top[x0] + (top[x1] - top[x0]) * tx;
    const Colour3f lower = bottom[x0] + (bottom[x1] - bottom[x0]) * tx;
    return upper + (lower - upper) * ty;
}

}  // namespace pellax
