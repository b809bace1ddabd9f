#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/image.h"
#include "core/parallel_for.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/magnified_display_bytes.h"
#include "display/quantise.h"

namespace pellax {

// Conversion of a gamma-corrected float image into the 8-bit RGB bytes the image window
// shows: zoom >= 1 shrinks by box-averaging trunc(zoom) x trunc(zoom) blocks, zoom < 1
// magnifies by nearest neighbour (magnified_display_bytes.h). Serial, as it runs on the GUI
// thread, except at zoom 1, the full-size conversion of a saved picture, which is shared out
// over rows.

namespace {

// Byte of one product p = value x 255 (see quantise.h).
inline unsigned char toByte(float p) {
    return static_cast<unsigned char>(quantiseProduct(p, 255.0f));
}

// Gives out the new size. Every byte is written afterwards, so the bytes a buffer of the
// same size already holds are not cleared first (clearing would double the memory traffic).
void prepare(RgbImage& out, int width, int height) {
    out.width = width;
    out.height = height;
    out.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

}  // namespace

void toDisplayImage(const Image& image, RgbImage& out, float zoom) {
    const int width_ = image.getWidth();
    const int height_ = image.getHeight();
    // NaN, zero and negative zooms show nothing (the viewer only uses 4, 2, 1, 0.5, 0.25).
    if (!(zoom > 0.0f)) {
        out.create(0, 0);
        return;
    }

    if (zoom >= 1.0f) {
        const int f = zoom >= 2147483648.0f ? std::numeric_limits<int>::max() : static_cast<int>(zoom);
        const int out_width = width_ / f;
        const int out_height = height_ / f;
        prepare(out, out_width, out_height);
        if (out_width == 0 || out_height == 0)
            return;
        unsigned char* bytes = out.bytes.data();

        if (f == 1) {
            // One source pixel per byte triple: the box sum of a single value times 1.0f is
            // that value (a -0 sum becomes +0, whose byte is 0 all the same), and channels
            // and bytes run in the same order, so each row is one flat conversion.
            const std::size_t row_values = static_cast<std::size_t>(out_width) * 3;
            parallelForRows(out_height, [&](int y) {
                quantiseTo8Bits(reinterpret_cast<const float*>(image.row(y)), row_values,
                                bytes + static_cast<std::size_t>(y) * row_values);
            });
            return;
        }

        // Here f <= width, so f * f fits comfortably in 64 bits before it becomes a float.
        const float w = 1.0f / static_cast<float>(static_cast<long long>(f) * static_cast<long long>(f));
        std::vector<Colour3f> sums(static_cast<std::size_t>(out_width));
        for (int oy = 0; oy < out_height; ++oy) {
            for (Colour3f& s : sums)
                s = Colour3f(0.0f, 0.0f, 0.0f);
            // Rows j outer, columns i inner for every block, reading the source in order.
            for (int j = 0; j < f; ++j) {
                const Colour3f* line = image.row(f * oy + j);
                for (int ox = 0; ox < out_width; ++ox) {
                    const Colour3f* block = line + static_cast<std::size_t>(f) * static_cast<std::size_t>(ox);
                    Colour3f s = sums[static_cast<std::size_t>(ox)];
                    for (int i = 0; i < f; ++i)
                        s += block[i];
                    sums[static_cast<std::size_t>(ox)] = s;
                }
            }
            unsigned char* line_bytes = bytes + static_cast<std::size_t>(oy) * static_cast<std::size_t>(out_width) * 3;
            for (int ox = 0; ox < out_width; ++ox) {
                const Colour3f& s = sums[static_cast<std::size_t>(ox)];
                line_bytes[3 * ox] = toByte((s.r * w) * 255.0f);
                line_bytes[3 * ox + 1] = toByte((s.g * w) * 255.0f);
                line_bytes[3 * ox + 2] = toByte((s.b * w) * 255.0f);
            }
        }
        return;
    }

    // Magnified: the picture's own bytes, each repeated.
    RgbImage own;
    toDisplayImage(image, own, 1.0f);
    const int out_width = magnifiedSide(width_, zoom);
    const int out_height = magnifiedSide(height_, zoom);
    prepare(out, out_width, out_height);
    magnifyDisplayBytes(own, zoom, 0, 0, out_width, out_height, out.bytes.data());
}

}  // namespace pellax
