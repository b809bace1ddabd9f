#pragma once

#include <optional>

#include "colour/colour_space.h"

namespace pellax {

class Image;

// Linear RGB -> the pipeline's XYZ, row by row.
struct RgbToXyzMatrix {
    float m[3][3];
};

// The matrix taking RGB in `primaries` to XYZ, with no chromatic adaptation: a colour keeps
// its chromaticity. It is built so that Rec. 709 RGB comes back exactly from the
// white-balance stage at a D65 white (through XYZ_TO_LINEAR_SRGB, inverted in double), and
// other primaries go through Rec. 709 colorimetrically. Nothing when the primaries describe
// no colour space (not finite, a white of y = 0, primaries on one line).
std::optional<RgbToXyzMatrix> rgbToXyzMatrix(const RgbPrimaries& primaries);

// Converts every pixel of image in place, each taken as limitedPixel first
// (pixel_value_limits.h). Parallel.
void convertRgbToXyz(const RgbToXyzMatrix& matrix, Image& image);

}  // namespace pellax
