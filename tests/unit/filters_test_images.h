#pragma once

// Small helpers shared by the filter tests: bit-exact comparison with a report of the first
// difference, and the literal bilinear sampler that the sampling filters' references use.

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "common/test_images.h"
#include "core/image.h"
#include "filters/sampler.h"

namespace pellax {

inline Image uniformImage(int width, int height, const Colour3f& c) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, c);
    return image;
}

inline std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Same size and the same bits in every component; reports the first difference.
inline ::testing::AssertionResult bitIdentical(const Image& actual, const Image& expected) {
    if (actual.getWidth() != expected.getWidth() || actual.getHeight() != expected.getHeight())
        return ::testing::AssertionFailure() << "size " << actual.getWidth() << "x" << actual.getHeight()
                                             << ", expected " << expected.getWidth() << "x" << expected.getHeight();
    for (int y = 0; y < actual.getHeight(); ++y) {
        for (int x = 0; x < actual.getWidth(); ++x) {
            const Colour3f a = actual.getPixel(x, y);
            const Colour3f e = expected.getPixel(x, y);
            const float av[3] = {a.r, a.g, a.b};
            const float ev[3] = {e.r, e.g, e.b};
            for (int c = 0; c < 3; ++c)
                if (floatBits(av[c]) != floatBits(ev[c]))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << ": "
                                                         << av[c] << ", expected " << ev[c];
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs body once with each thread count; the result must not depend on it.
template <typename Body>
void forThreadCounts(Body body) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        body();
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The bilinear sampler written out literally (no early answer outside the image).
inline Colour3f literalSample(const Image& image, const Vec2f& p) {
    const int w = image.getWidth();
    const int h = image.getHeight();
    const int x0 = std::max(static_cast<int>(floorf(p.x)), 0);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y0 = std::max(static_cast<int>(floorf(p.y)), 0);
    const int y1 = std::min(y0 + 1, h - 1);
    Colour3f result(0.0f, 0.0f, 0.0f);
    if (y0 > y1)
        return result;
    for (int y = y0; y <= y1; ++y) {
        const float wy = std::max(0.0f, 1.0f - fabsf(p.y - static_cast<float>(y)));
        for (int x = x0; x <= x1; ++x) {
            const float wx = std::max(0.0f, 1.0f - fabsf(p.x - static_cast<float>(x)));
            result += image.getPixel(x, y) * (wy * wx);
        }
    }
    return result;
}

}  // namespace pellax
