#pragma once

// Test pictures and exact comparisons for the unit and GUI tests.
#include <cstring>
#include <random>

#include "core/image.h"

namespace pellax {

// A width x height image whose components are drawn uniformly from [low, high) by a
// generator seeded with `seed`, row by row; the same seed gives the same image.
inline Image randomImage(int width, int height, unsigned seed, float low = 0.0f, float high = 4.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(low, high);
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float r = value(rng);
            const float g = value(rng);
            const float b = value(rng);
            image.setPixel(x, y, Colour3f(r, g, b));
        }
    return image;
}

// Whether two floats have the same bits (so +0 is not -0, and a NaN equals only itself).
inline bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether two images have the same size and the same bits in every component.
inline bool sameBits(const Image& a, const Image& b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           std::memcmp(a.data(), b.data(), a.numPixels() * sizeof(Colour3f)) == 0;
}

}  // namespace pellax
