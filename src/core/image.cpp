#include "core/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pellax {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

}  // namespace

// Arrays of a few megabytes or more are 2 MiB aligned and marked for transparent huge
// pages: first touching fresh memory one 4 KiB page at a time costs far more than
// filling it (tens of microseconds per page on virtual machines), and every pass
// allocates images of hundreds of megabytes.
Image::PixelArray Image::allocate(int width, int height) {
    static_assert(
        std::is_trivially_default_constructible<Colour3f>::value && std::is_trivially_destructible<Colour3f>::value,
        "pixels are raw memory: nothing to construct or destroy");
    if (width < 0 || height < 0)
        throw std::bad_alloc();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count == 0)
        return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Colour3f) - HUGE_PAGE)
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(Colour3f);
    void* p = nullptr;
    if (bytes >= 2 * HUGE_PAGE) {
        const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        p = std::aligned_alloc(HUGE_PAGE, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure only costs speed
#endif
    } else {
        p = std::malloc(bytes);
    }
    if (!p)
        throw std::bad_alloc();
    // Left uninitialised: the pixels are untouched until a caller writes them.
    return PixelArray(static_cast<Colour3f*>(p));
}

void Image::FreePixels::operator()(Colour3f* p) const noexcept {
    std::free(p);
}

Image::Image(int width, int height) : pixels_(allocate(width, height)) {
    width_ = width;
    height_ = height;
}

Image::Image(const Image& other) : pixels_(allocate(other.width_, other.height_)) {
    width_ = other.width_;
    height_ = other.height_;
    std::copy(other.pixels_.get(), other.pixels_.get() + numPixels(), pixels_.get());
}

Image& Image::operator=(const Image& other) {
    if (this == &other)
        return *this;
    if (width_ != other.width_ || height_ != other.height_) {
        pixels_ = allocate(other.width_, other.height_);  // throws before anything changes
        width_ = other.width_;
        height_ = other.height_;
    }
    std::copy(other.pixels_.get(), other.pixels_.get() + numPixels(), pixels_.get());
    return *this;
}

Image::Image(Image&& other) noexcept : width_(other.width_), height_(other.height_), pixels_(std::move(other.pixels_)) {
    other.width_ = 0;
    other.height_ = 0;
}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = std::move(other.pixels_);
        other.width_ = 0;
        other.height_ = 0;
    }
    return *this;
}

void Image::resize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    PixelArray fresh = allocate(width, height);
    const int common_w = std::min(width, width_);
    const int common_h = std::min(height, height_);
    for (int y = 0; y < common_h; ++y) {
        const Colour3f* from = row(y);
        std::copy(from, from + common_w, fresh.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
    pixels_ = std::move(fresh);
    width_ = width;
    height_ = height;
}

void Image::zero() {
    std::fill(pixels_.get(), pixels_.get() + numPixels(), Colour3f(0.0f, 0.0f, 0.0f));
}

void Image::scale(float factor) {
    Colour3f* p = pixels_.get();
    const std::size_t n = numPixels();
    for (std::size_t i = 0; i < n; ++i) {
        p[i].r *= factor;
        p[i].g *= factor;
        p[i].b *= factor;
    }
}

void Image::addImage(const Image& src, int x0, int y0) {
    // Clip the source rectangle against this image once instead of testing every pixel.
    const long long sx_begin = std::max<long long>(0, -static_cast<long long>(x0));
    const long long sy_begin = std::max<long long>(0, -static_cast<long long>(y0));
    const long long sx_end = std::min<long long>(src.width_, static_cast<long long>(width_) - x0);
    const long long sy_end = std::min<long long>(src.height_, static_cast<long long>(height_) - y0);
    for (long long sy = sy_begin; sy < sy_end; ++sy) {
        const Colour3f* from = src.row(static_cast<int>(sy));
        Colour3f* to = row(static_cast<int>(sy + y0));
        for (long long sx = sx_begin; sx < sx_end; ++sx)
            to[sx + x0] += from[sx];
    }
}

void Image::keepLeadingPixels(int width, int height) {
    const std::size_t kept = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width < 0 || height < 0 || kept > numPixels())
        return;  // not a shrink: nothing to give back
    // Shrinking never needs new memory, so a failure (which no allocator reports) would only
    // leave the tail in use.
    if (kept == 0) {
        pixels_.reset();
    } else if (void* smaller = std::realloc(pixels_.get(), kept * sizeof(Colour3f))) {
        pixels_.release();
        pixels_.reset(static_cast<Colour3f*>(smaller));
    }
    width_ = width;
    height_ = height;
}

void Image::downsample(int factor) {
    // A factor below 1 has no blocks to average (and would divide by zero): leave the image.
    if (factor < 1)
        return;
    const int new_w = width_ / factor;
    const int new_h = height_ / factor;
    const float w = static_cast<float>(1.0 / (static_cast<double>(factor) * factor));
    Image reduced(new_w, new_h);
    for (int y = 0; y < new_h; ++y) {
        for (int x = 0; x < new_w; ++x) {
            Colour3f sum(0.0f, 0.0f, 0.0f);
            for (int j = 0; j < factor; ++j) {
                const Colour3f* src = row(factor * y + j) + static_cast<std::size_t>(factor) * x;
                for (int i = 0; i < factor; ++i)
                    sum += src[i];
            }
            reduced.getPixel(x, y) = sum * w;
        }
    }
    *this = std::move(reduced);
}

}  // namespace pellax
