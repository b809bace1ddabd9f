#pragma once

namespace pellax {

// The pipeline's working RGB: linear sRGB (Rec. 709 primaries, D65 white). The white-balance
// stage ends in it and the file readers start from it, so both use these numbers.

// The D65 white point as chromaticity (x, y): the white balance that leaves a picture
// balanced for a D65 display as it is.
constexpr float D65_WHITE_X = 0.31273f;
constexpr float D65_WHITE_Y = 0.32902f;

// CIE XYZ -> linear sRGB, row by row.
constexpr float XYZ_TO_LINEAR_SRGB[3][3] = {
    {3.24071f, -1.53726f, -0.498571f},
    {-0.969258f, 1.87599f, 0.0415557f},
    {0.0556352f, -0.203996f, 1.05707f},
};

}  // namespace pellax
