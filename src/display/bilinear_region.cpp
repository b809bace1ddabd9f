/*
 * Enlarges part of a reduced picture by bilinear interpolation. tapsOf precomputes, for each
 * output column and row, the two source indices and the blend weight. bilinearRegion then blends
 * the four neighbours of each pixel, working on rows in parallel.
 */
#include "display/bilinear_region.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/image.h"
#include "core/parallel_for.h"
#include "core/pixel_region.h"

namespace pellax {

namespace {

// For each output position along one axis: the two source indices and the weight of the second.
struct Tap {
    int lo = 0;
    int hi = 0;
    float t = 0.0f;
};

std::vector<Tap> tapsOf(int first, int count, int whole, int small) {
    std::vector<Tap> taps(static_cast<std::size_t>(count));
    const double ratio = static_cast<double>(small) / whole;
    for (int i = 0; i < count; ++i) {
        // For example, with whole 100 and small 50, output index 10 maps to 10.5 * 0.5 - 0.5 =
        // 4.75, which gives lo 4, hi 5 and t 0.75. The clamp to [0, small - 1] makes samples past
        // the edge repeat the edge pixel.
        const double at = std::clamp((first + i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(small - 1));
        const int lo = static_cast<int>(std::floor(at));
        // hi is capped at small - 1, so at the last index both taps are the same pixel and t has
        // no effect.
        taps[static_cast<std::size_t>(i)] = Tap{lo, std::min(lo + 1, small - 1), static_cast<float>(at - lo)};
    }
    return taps;
}

}  // namespace

Image bilinearRegion(const Image& small, int whole_width, int whole_height, const PixelRegion& region) {
    if (region.empty() || small.numPixels() == 0 || whole_width <= 0 || whole_height <= 0)
        return Image();
    const std::vector<Tap> columns = tapsOf(region.x, region.width, whole_width, small.getWidth());
    const std::vector<Tap> rows = tapsOf(region.y, region.height, whole_height, small.getHeight());
    Image out(region.width, region.height);
    parallelForRows(region.height, [&](int y) {
        const Tap& row = rows[static_cast<std::size_t>(y)];
        const Colour3f* above = small.row(row.lo);
        const Colour3f* below = small.row(row.hi);
        Colour3f* o = out.row(y);
        for (int x = 0; x < region.width; ++x) {
            const Tap& c = columns[static_cast<std::size_t>(x)];
            const Colour3f top = above[c.lo] + (above[c.hi] - above[c.lo]) * c.t;
            const Colour3f bottom = below[c.lo] + (below[c.hi] - below[c.lo]) * c.t;
            o[x] = top + (bottom - top) * row.t;
        }
    });
    return out;
}

}  // namespace pellax
