#pragma once

namespace pellax {

// Luminance weights, in single precision everywhere (red 0.3, not 0.299).
constexpr float LUMINANCE_RED = 0.3f;
constexpr float LUMINANCE_GREEN = 0.587f;
constexpr float LUMINANCE_BLUE = 0.114f;

// One pixel: three linear, unbounded single-precision components (X, Y, Z as read from a
// file; r, g, b after white balance).
struct Colour3f {
    float r, g, b;

    // Left uninitialised on purpose: pixel arrays are allocated without touching them.
    Colour3f() = default;
    constexpr Colour3f(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

    Colour3f operator*(float f) const { return Colour3f(r * f, g * f, b * f); }
    // Component-wise product (channel masks).
    Colour3f operator*(const Colour3f& o) const { return Colour3f(r * o.r, g * o.g, b * o.b); }
    Colour3f operator+(const Colour3f& o) const { return Colour3f(r + o.r, g + o.g, b + o.b); }
    Colour3f operator-(const Colour3f& o) const { return Colour3f(r - o.r, g - o.g, b - o.b); }
    Colour3f& operator+=(const Colour3f& o) {
        r += o.r;
        g += o.g;
        b += o.b;
        return *this;
    }
    Colour3f& operator*=(float f) {
        r *= f;
        g *= f;
        b *= f;
        return *this;
    }
};

}  // namespace pellax
