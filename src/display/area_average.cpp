/*
 * Shrinks an image by area averaging in three steps. areaSpansOf describes, for each output column
 * or row, which source pixels it covers and by how much. areaSumsOfRow weights one output row's
 * source pixels by column and row coverage into double sums. areaAverage builds both span lists
 * once and divides each sum by one output pixel's area, working on rows in parallel.
 */
#include "display/area_average.h"

#include <algorithm>
#include <cstddef>

#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

std::vector<AreaSpan> areaSpansOf(int in, int out) {
    const double scale = static_cast<double>(in) / static_cast<double>(out);
    std::vector<AreaSpan> spans(static_cast<std::size_t>(out));
    for (int o = 0; o < out; ++o) {
        const double start = static_cast<double>(o) * scale;
        // The last edge is the image's own, whatever the rounding.
        const double end = o + 1 == out ? static_cast<double>(in) : static_cast<double>(o + 1) * scale;
        AreaSpan& span = spans[static_cast<std::size_t>(o)];
        span.first = std::min(in - 1, static_cast<int>(start));
        for (int i = span.first; i < in && static_cast<double>(i) < end; ++i) {
            const double covered = std::min(end, static_cast<double>(i + 1)) - std::max(start, static_cast<double>(i));
            // A zero-length piece is kept only as a span's first weight, so every span has at
            // least one entry; zero pieces later in the span are dropped.
            if (covered > 0.0 || span.weights.empty())
                span.weights.push_back(std::max(covered, 0.0));
        }
    }
    return spans;
}

void areaSumsOfRow(const Image& image, const std::vector<AreaSpan>& columns, const AreaSpan& rows,
                   std::vector<double>& sums) {
    // The sums are zeroed first because each source row of the span adds onto the same sums.
    std::fill(sums.begin(), sums.end(), 0.0);
    const int out_width = static_cast<int>(columns.size());
    for (std::size_t j = 0; j < rows.weights.size(); ++j) {
        const double wy = rows.weights[j];
        const Colour3f* line = image.row(rows.first + static_cast<int>(j));
        for (int ox = 0; ox < out_width; ++ox) {
            const AreaSpan& column = columns[static_cast<std::size_t>(ox)];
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
}

Image areaAverage(const Image& image, int out_width, int out_height) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Sizes are held between 1 and the image's side, and an empty image gives an empty result.
    out_width = std::clamp(out_width, width > 0 ? 1 : 0, width);
    out_height = std::clamp(out_height, height > 0 ? 1 : 0, height);
    Image out(out_width, out_height);
    if (out_width == 0 || out_height == 0)
        return out;
    const std::vector<AreaSpan> columns = areaSpansOf(width, out_width);
    const std::vector<AreaSpan> rows = areaSpansOf(height, out_height);
    const double area = (static_cast<double>(width) / out_width) * (static_cast<double>(height) / out_height);
    parallelForRows(out_height, [&](int oy) {
        // Each row gets its own buffer, so rows run in parallel never share sums.
        std::vector<double> sums(static_cast<std::size_t>(out_width) * 3);
        areaSumsOfRow(image, columns, rows[static_cast<std::size_t>(oy)], sums);
        Colour3f* target = out.row(oy);
        for (int ox = 0; ox < out_width; ++ox) {
            const double* s = sums.data() + 3 * static_cast<std::size_t>(ox);
            target[ox] = Colour3f(static_cast<float>(s[0] / area), static_cast<float>(s[1] / area),
                                  static_cast<float>(s[2] / area));
        }
    });
    return out;
}

}  // namespace pellax
