#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "core/colour.h"

namespace pellax {

// The brightest value a picture holds once read: 2^64, far above any scene's radiance, and
// far enough below float's limit (2^128) that no stage's matrix, weighted sum or transform
// can overflow from it: the largest sums (a diffraction bloom's transform of 20000 x 20000
// pixels, a box of 1000 x 1000 supersamples, a colour matrix) stay below 2^100. Values
// beyond it would overflow to infinity in one channel and not another, and a grey
// near float's limit would come out coloured.
constexpr float MAX_PIXEL_VALUE = 0x1p64f;

// What a file's value becomes: NaN is black (0); +/-infinity is the brightest value; a
// pixel with a component beyond +/-MAX_PIXEL_VALUE is scaled down as a whole, so that it
// keeps its colour (a grey stays grey) and its largest component is the brightest value.
inline Colour3f limitedPixel(Colour3f c) {
    float v[3] = {c.r, c.g, c.b};
    float largest = 0.0f;
    for (float& x : v) {
        if (std::isnan(x))
            x = 0.0f;
        x = std::clamp(x, -FLT_MAX, FLT_MAX);
        largest = std::max(largest, std::fabs(x));
    }
    if (largest > MAX_PIXEL_VALUE) {
        const float scale = MAX_PIXEL_VALUE / largest;
        for (float& x : v)
            x = largest == std::fabs(x) ? std::copysign(MAX_PIXEL_VALUE, x) : x * scale;
    }
    return Colour3f(v[0], v[1], v[2]);
}

// limitedPixel of every pixel, in place. Parallel.
inline void limitPixelValues(Colour3f* pixels, std::size_t count) {
    const long long n = static_cast<long long>(count);
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i)
        pixels[i] = limitedPixel(pixels[i]);
}

}  // namespace pellax
