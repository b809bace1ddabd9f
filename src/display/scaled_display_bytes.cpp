/*
 * Shrinks an image by area averaging, one output row at a time: area spans map output columns and
 * rows to the source they cover, and each weighted row sum, divided by the covered area, becomes a
 * byte.
 */
#include "display/scaled_display_bytes.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/area_average.h"
#include "display/quantise.h"

namespace pellax {

namespace {

// The byte of a mean, by the rule of every display byte (quantise.h).
inline unsigned char toByte(double mean) {
    return static_cast<unsigned char>(quantiseProduct(static_cast<float>(mean) * 255.0f, 255.0f));
}

}  // namespace

void toScaledDisplayImage(const Image& image, int out_width, int out_height, RgbImage& out) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    // An image with pixels gets at least 1 x 1 and never more than its own size; an empty side
    // gives an empty output, which returns below.
    out_width = std::clamp(out_width, width > 0 ? 1 : 0, width);
    out_height = std::clamp(out_height, height > 0 ? 1 : 0, height);
    out.create(out_width, out_height);
    if (out_width == 0 || out_height == 0)
        return;

    const std::vector<AreaSpan> columns = areaSpansOf(width, out_width);
    const std::vector<AreaSpan> rows = areaSpansOf(height, out_height);
    // Source pixels per output pixel: 1000 x 500 shrunk to 250 x 100 gives 4 x 5 = 20, so each sum
    // over 20 pixels becomes a mean.
    const double area = (static_cast<double>(width) / out_width) * (static_cast<double>(height) / out_height);
    // One output row's weighted sums.
    std::vector<double> sums(static_cast<std::size_t>(out_width) * 3);

    for (int oy = 0; oy < out_height; ++oy) {
        areaSumsOfRow(image, columns, rows[static_cast<std::size_t>(oy)], sums);
        unsigned char* bytes = out.pixel(0, oy);
        for (std::size_t k = 0; k < sums.size(); ++k)
            bytes[k] = toByte(sums[k] / area);
    }
}

}  // namespace pellax
