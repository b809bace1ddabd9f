#pragma once

#include <cstddef>
#include <memory>

#include "core/colour.h"

namespace pellax {

// Float image: width x height Colour3f pixels, rows back to back, pixel (x, y) at
// x + y * width. A plain value type with deep copy.
class Image {
public:
    Image() = default;
    Image(int width, int height);
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image() = default;

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    std::size_t numPixels() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }

    Colour3f& getPixel(int x, int y) { return pixels_[index(x, y)]; }
    const Colour3f& getPixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, const Colour3f& c) { pixels_[index(x, y)] = c; }

    // Flat access to the pixel array (rows back to back).
    Colour3f* data() { return pixels_.get(); }
    const Colour3f* data() const { return pixels_.get(); }
    Colour3f* row(int y) { return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    const Colour3f* row(int y) const {
        return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    // Keeps the pixels of the region common to the old and new sizes; the rest is unspecified.
    // On allocation failure throws std::bad_alloc and leaves the image as it was.
    void resize(int width, int height);
    void zero();
    void scale(float factor);
    // Adds src onto this image with its origin at (x0, y0); parts outside are skipped.
    void addImage(const Image& src, int x0, int y0);
    // The first width x height pixels of the array become the image, rows back to back, and
    // the rest of the array is given back: for results written over their own input.
    void keepLeadingPixels(int width, int height);
    // Box average of factor x factor blocks, in place; trailing partial blocks are dropped.
    void downsample(int factor);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    // Pixel arrays come from malloc (large ones 2 MiB aligned for huge pages): freed with free.
    struct FreePixels {
        void operator()(Colour3f* p) const noexcept;
    };
    using PixelArray = std::unique_ptr<Colour3f[], FreePixels>;
    static PixelArray allocate(int width, int height);

    int width_ = 0;
    int height_ = 0;
    PixelArray pixels_;
};

// Luminance with the system's single-precision weights (red 0.3, not 0.299).
inline float luminance(const Colour3f& c) {
    return LUMINANCE_GREEN * c.g + LUMINANCE_BLUE * c.b + LUMINANCE_RED * c.r;
}

}  // namespace pellax
