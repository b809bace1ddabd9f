#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/colour.h"

namespace pellax {

// The brightest value a picture holds once read: 2^64, far above any scene's radiance, and
// far enough below float's limit (2^128) that no stage's matrix, weighted sum or transform
// can overflow from it: the largest sums (a diffraction bloom's transform of 20000 x 20000
// pixels, a box of 1000 x 1000 supersamples, a colour matrix) stay below 2^100. Values
// beyond it would overflow to infinity in one channel and not another, and a grey
// near float's limit would come out coloured.
constexpr float MAX_PIXEL_VALUE = 0x1p64f;

// What a file's value becomes: NaN is black (0); +/-infinity is +/-`infinity` (the
// brightest value a pixel of the picture holds, as limitPixelValues gives it); a pixel with a
// component beyond +/-MAX_PIXEL_VALUE is scaled down as a whole, so that it keeps its colour
// (a grey stays grey) and its largest component is the brightest value.
inline Colour3f limitedPixel(Colour3f c, float infinity = MAX_PIXEL_VALUE) {
    float v[3] = {c.r, c.g, c.b};
    float largest = 0.0f;
    for (float& x : v) {
        if (std::isnan(x))
            x = 0.0f;
        else if (std::isinf(x))
            x = std::copysign(infinity, x);
        largest = std::max(largest, std::fabs(x));
    }
    if (largest > MAX_PIXEL_VALUE) {
        const float scale = MAX_PIXEL_VALUE / largest;
        for (float& x : v)
            x = largest == std::fabs(x) ? std::copysign(MAX_PIXEL_VALUE, x) : x * scale;
    }
    return Colour3f(v[0], v[1], v[2]);
}

// Whether a pixel has a NaN or infinite component.
inline bool nonFinitePixel(Colour3f c) {
    return !(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
}

// limitedPixel of every pixel, in place, with infinity standing for the largest finite
// magnitude of the pixels (at most MAX_PIXEL_VALUE; MAX_PIXEL_VALUE where none is above
// 0): a renderer's infinite pixel shows as the brightest the picture has instead of
// outshining it by far. Returns how many pixels had a NaN or infinite component: the count
// every front end reports (nonFinitePixelsText). Parallel.
inline std::uint64_t limitPixelValues(Colour3f* pixels, std::size_t count) {
    const long long n = static_cast<long long>(count);
    std::uint64_t non_finite = 0;
    float largest = 0.0f;
#pragma omp parallel for schedule(static) reduction(+ : non_finite) reduction(max : largest)
    for (long long i = 0; i < n; ++i) {
        const Colour3f c = pixels[i];
        if (nonFinitePixel(c))
            ++non_finite;
        for (const float x : {c.r, c.g, c.b})
            if (std::isfinite(x))
                largest = std::max(largest, std::fabs(x));
    }
    const float infinity = largest > 0.0f ? std::min(largest, MAX_PIXEL_VALUE) : MAX_PIXEL_VALUE;
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i)
        pixels[i] = limitedPixel(pixels[i], infinity);
    return non_finite;
}

// "3 pixels were NaN or infinite": what the CLI's info, the viewer's info panel and its log
// say of a picture limitPixelValues found such pixels in.
inline std::string nonFinitePixelsText(std::uint64_t pixels) {
    return std::to_string(pixels) + (pixels == 1 ? " pixel was" : " pixels were") + " NaN or infinite";
}

}  // namespace pellax
