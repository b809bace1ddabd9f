/*
 * Cuts pixel rectangles to an image's bounds and copies such a rectangle out as an image of its
 * own, clipping first so that the row copies stay inside the source.
 */
#include "core/pixel_region.h"

#include <algorithm>

#include "core/image.h"

namespace pellax {

PixelRegion clippedRegion(const PixelRegion& region, int width, int height) {
    const int x0 = std::max(0, region.x), y0 = std::max(0, region.y);
    // The far edges are summed in long long so that x + width cannot overflow int, and a negative
    // size counts as 0. For example, x = -5 and width 10 on a 3-wide image give x 0 and width 3.
    const long long x1 = std::min<long long>(width, static_cast<long long>(region.x) + std::max(0, region.width));
    const long long y1 = std::min<long long>(height, static_cast<long long>(region.y) + std::max(0, region.height));
    if (x1 <= x0 || y1 <= y0)
        return PixelRegion{};
    return PixelRegion{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

Image croppedImage(const Image& image, const PixelRegion& region) {
    const PixelRegion r = clippedRegion(region, image.getWidth(), image.getHeight());
    if (r.empty())
        return Image();
    Image crop(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
        std::copy(image.row(r.y + y) + r.x, image.row(r.y + y) + r.x + r.width, crop.row(y));
    return crop;
}

}  // namespace pellax
