#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"

namespace pellax {

class Image;

// Middle grey: the relative luminance a false-colour picture centres on (0 stops).
constexpr double MIDDLE_GREY = 0.18;

// One colour of the heat map and where it sits: at `luminance` (in the scale's unit) the
// picture shows `colour` (display values), and the legend writes `label` beside it.
struct FalseColourStop {
    double luminance;
    Colour3f colour;
    std::string label;
};

// A false-colour heat map of luminance and its legend. A pixel's luminance in the scale's
// unit is its Y (CIE XYZ, 1 for RGB (1, 1, 1)) times `luminance_scale`; between two stops
// the colour goes linearly with the logarithm of that luminance, from one stop's colour to
// the next's; below the first stop (0 and NaN too) it is the first colour, above the last the
// last.
//   Relative (no white luminance known): stops at 0.18 x 2^k for k = -6, -4, ..., +6,
//     labelled "-6" ... "0" ... "+6" (stops from middle grey); luminance_scale 1.
//   Absolute (the file states the cd/m² of RGB (1, 1, 1)): stops at 10^k cd/m² for
//     k = -2 ... 4, labelled "0.01" ... "10000"; luminance_scale the white luminance.
// Both ramps run black, blue, cyan, green, yellow, red, white: middle grey (relative) and
// 10 cd/m² (absolute) are green.
struct FalseColourScale {
    bool absolute = false;
    double luminance_scale = 1.0;
    std::string unit;                    // "stops from middle grey" or "cd/m²", for the legend's title
    std::vector<FalseColourStop> stops;  // by rising luminance
};

// The scale for a picture whose file states `white_luminance` (ImageFileInfo's), or not.
FalseColourScale falseColourScale(std::optional<double> white_luminance);

// The heat map's colour at luminance `luminance` in the scale's unit, in double.
Colour3f falseColour(const FalseColourScale& scale, double luminance);

// The false-colour picture (display values) of a CIE XYZ picture, at its size. Parallel.
Image falseColourImage(const Image& xyz, const FalseColourScale& scale);

// The false-colour picture of a file's source (CIE XYZ) read `supersample_factor` times the
// output size each way: reduced to the output size first, as every output of the file is, on
// the scale of the file's `white_luminance`.
Image falseColourOfSource(Image xyz, int supersample_factor, std::optional<double> white_luminance);

}  // namespace pellax
