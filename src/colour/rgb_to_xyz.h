#pragma once

#include <optional>

namespace pellax {

class Image;

// Chromaticity (x, y) of a primary or a white.
struct Chromaticity {
    double x;
    double y;
};

// The colour space of a file's linear RGB: its three primaries and its white.
struct RgbPrimaries {
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Chromaticity white;
};

// Rec. 709 / sRGB, the meaning of RGB in a file that does not say otherwise.
constexpr RgbPrimaries REC709_PRIMARIES = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};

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

// Converts every pixel of image in place. Parallel.
void convertRgbToXyz(const RgbToXyzMatrix& matrix, Image& image);

}  // namespace pellax
