#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "colour/linear_srgb.h"  // D65_WHITE_X/Y, XYZ_TO_LINEAR_SRGB
#include "core/colour.h"

namespace pellax {

class Image;

// 3 x 3 single-precision matrix, row by row.
struct Matrix3f {
    float m[3][3];

    static Matrix3f identity();
    Matrix3f operator*(const Matrix3f& other) const;
    // Row i . v, summed as (m_i1 y + m_i2 z) + m_i0 x.
    Colour3f operator*(const Colour3f& v) const;
};

// An illuminant name that is not among the presets.
class WhitepointPresetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// XYZ -> linear sRGB (D65) with a Bradford adaptation from the source white point.
class WhiteBalance {
public:
    WhiteBalance(float source_x, float source_y, float dest_x, float dest_y);
    WhiteBalance(float source_x, float source_y);  // destination D65
    // Destination D65, ending in another linear RGB than sRGB (an output space's).
    WhiteBalance(float source_x, float source_y, const float (&output_rgb)[3][3]);

    Matrix3f xyz_to_rgb;
    Matrix3f adaptation;
    Matrix3f combined;
};

// Converts every pixel in place; negative and NaN components become 0. Parallel.
void convertImage(const WhiteBalance& balance, Image& image);
// The same for n pixels, from `in` to `out` (which may be `in`). Serial.
void convertPixels(const WhiteBalance& balance, const Colour3f* in, Colour3f* out, std::size_t n);

// Chromaticity (x, y) of a named illuminant ("E", "D50", ... "F11", in any case); nothing
// for a name that is not a preset.
std::optional<std::pair<float, float>> findWhitepointPreset(const std::string& name);
// The same, for a name that must be a preset: throws WhitepointPresetError, whose message
// lists every preset, for any other.
std::pair<float, float> whitepointForPreset(const std::string& name);

// The preset names, in the order the viewer offers them.
const char* const* whitepointPresetNames(int* count);

}  // namespace pellax
