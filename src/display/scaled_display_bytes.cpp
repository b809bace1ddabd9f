#include "display/scaled_display_bytes.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/image.h"
#include "display/quantise.h"
#include "core/rgb_image.h"

namespace pellax {

namespace {

// The source pixels one output pixel covers along one axis, with the length of each inside
// it (EXACT ARITHMETIC: positions and weights in double precision).
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> spansOf(int in, int out) {
    const double scale = static_cast<double>(in) / static_cast<double>(out);
    std::vector<Span> spans(static_cast<std::size_t>(out));
    for (int o = 0; o < out; ++o) {
        const double start = static_cast<double>(o) * scale;
        // The last edge is the image's own, whatever the rounding.
        const double end = o + 1 == out ? static_cast<double>(in) : static_cast<double>(o + 1) * scale;
        Span& span = spans[static_cast<std::size_t>(o)];
        span.first = std::min(in - 1, static_cast<int>(start));
        for (int i = span.first; i < in && static_cast<double>(i) < end; ++i) {
            const double covered = std::min(end, static_cast<double>(i + 1)) - std::max(start, static_cast<double>(i));
            if (covered > 0.0 || span.weights.empty())
                span.weights.push_back(std::max(covered, 0.0));
        }
    }
    return spans;
}

// The byte of a mean, by the rule of every display byte (quantise.h).
inline unsigned char toByte(double mean) {
    return static_cast<unsigned char>(quantiseProduct(static_cast<float>(mean) * 255.0f, 255.0f));
}

}  // namespace

void toScaledDisplayImage(const Image& image, int out_width, int out_height, RgbImage& out) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    out_width = std::clamp(out_width, width > 0 ? 1 : 0, width);
    out_height = std::clamp(out_height, height > 0 ? 1 : 0, height);
    out.create(out_width, out_height);
    if (out_width == 0 || out_height == 0)
        return;

    const std::vector<Span> columns = spansOf(width, out_width);
    const std::vector<Span> rows = spansOf(height, out_height);
    const double area = (static_cast<double>(width) / out_width) * (static_cast<double>(height) / out_height);
    // One output row's weighted sums, filled row by row of the source.
    std::vector<double> sums(static_cast<std::size_t>(out_width) * 3);

    for (int oy = 0; oy < out_height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const Span& row_span = rows[static_cast<std::size_t>(oy)];
        for (std::size_t j = 0; j < row_span.weights.size(); ++j) {
            const double wy = row_span.weights[j];
            const Colour3f* line = image.row(row_span.first + static_cast<int>(j));
            for (int ox = 0; ox < out_width; ++ox) {
                const Span& column = columns[static_cast<std::size_t>(ox)];
                double r = 0.0, g = 0.0, b = 0.0;
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const Colour3f& c = line[column.first + static_cast<int>(i)];
                    const double wx = column.weights[i];
                    r += wx * static_cast<double>(c.r);
                    g += wx * static_cast<double>(c.g);
                    b += wx * static_cast<double>(c.b);
                }
                double* s = sums.data() + 3 * static_cast<std::size_t>(ox);
                s[0] += wy * r;
                s[1] += wy * g;
                s[2] += wy * b;
            }
        }
        unsigned char* bytes = out.pixel(0, oy);
        for (std::size_t k = 0; k < sums.size(); ++k)
            bytes[k] = toByte(sums[k] / area);
    }
}

}  // namespace pellax
