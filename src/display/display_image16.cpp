/*
 * Converts a gamma-corrected float image into full-size 16-bit RGB values, quantising each row
 * with quantiseTo16Bits in parallel over rows.
 */
#include "display/display_image16.h"

#include <cstddef>

#include "core/image.h"
#include "core/parallel_for.h"
#include "core/rgb16_image.h"
#include "display/quantise.h"

namespace pellax {

void toDisplayImage16(const Image& image, Rgb16Image& out) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    out.width = width;
    out.height = height;
    out.values.resize(image.numPixels() * 3);
    const std::size_t row_values = static_cast<std::size_t>(width) * 3;
    parallelForRows(height, [&](int y) {
        // Each row's pixels are read as width x 3 consecutive floats, in the same order as the
        // output values.
        quantiseTo16Bits(reinterpret_cast<const float*>(image.row(y)), row_values,
                         out.values.data() + static_cast<std::size_t>(y) * row_values);
    });
}

}  // namespace pellax
