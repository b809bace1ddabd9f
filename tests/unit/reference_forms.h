#pragma once

#include <cmath>

#include "core/image.h"

namespace pellax {

// Slow literal forms of what the core does in faster ways, for tests to compare against.

// Every component raised to `exponent` with the single-precision power (the display gamma).
inline void raiseToPower(Image& image, float exponent) {
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            c = Colour3f(std::pow(c.r, exponent), std::pow(c.g, exponent), std::pow(c.b, exponent));
        }
    }
}

}  // namespace pellax
