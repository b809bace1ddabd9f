#pragma once

namespace pellax {

class Image;

// A rectangle of pixels: the first column and row, and its size.
struct PixelRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRegion& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const PixelRegion& o) const { return !(*this == o); }
};

// The region cut to an image of width x height (empty when they do not meet).
PixelRegion clippedRegion(const PixelRegion& region, int width, int height);

// The pixels of `region` of `image` as an image of their own (the region is cut to the image).
Image croppedImage(const Image& image, const PixelRegion& region);

}  // namespace pellax
