#pragma once

#include <vector>

namespace pellax {

class Image;

// Area averaging, Fit's reduction: an output pixel is the mean of the image over the
// rectangle it covers, the pixels cut by its edges weighted by the part inside. Positions
// and weights in double precision (EXACT ARITHMETIC).

// The source pixels one output pixel covers along one axis, with the length of each inside
// it.
struct AreaSpan {
    int first = 0;
    std::vector<double> weights;
};
std::vector<AreaSpan> areaSpansOf(int in, int out);

// The weighted sums (3 per output pixel, not yet divided by the area) of output row `rows`.
void areaSumsOfRow(const Image& image, const std::vector<AreaSpan>& columns, const AreaSpan& rows,
                   std::vector<double>& sums);

// `image` area-averaged to out_width x out_height (each at least 1 and at most the image's
// side), as floats; rows in parallel. For reductions in scene-linear light.
Image areaAverage(const Image& image, int out_width, int out_height);

}  // namespace pellax
