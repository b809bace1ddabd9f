#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "display/histogram.h"
#include "display/histogram_thread_counts.h"
#include "core/image.h"
#include "display/supersample_rows.h"

namespace pellax {

// The end-of-pass reduction: each factor x factor block of sub-samples becomes one output
// pixel, the mean of the sub-samples clamped to at most 1, while the histogram counts the
// unclamped mean. Both are computed in one read of the full-resolution image.
//
// The output is written over the input's own pixels, and the block is then shrunk: a
// fresh output image would cost more to fault in than the reduction itself. Output row y
// lies at pixel y * out_width, ahead of every input row it has not yet read (input row
// f * y starts at f * y * width >= f * f * y * out_width). So, once rows 0 .. lo - 1 are
// done, rows lo .. f * f * lo - 1 only overwrite input already used and can run in
// parallel: the rows go in bands that grow f * f times, after row 0 on its own.

void Image::reduceSupersamples(int factor, ImageHistogram& histogram) {
    // Callers pass 2 or more; a factor below 1 is taken as 1 (clamp and count every pixel)
    // rather than dividing by zero.
    const int f = factor < 1 ? 1 : factor;
    const int out_width = width_ / f;
    const int out_height = height_ / f;
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));
    const std::size_t row_len = static_cast<std::size_t>(out_width);

    // Per-thread buffers are allocated here, where running out of memory can still be
    // reported as an exception.
    const int max_threads = omp_get_max_threads();
    HistogramThreadCounts counts(histogram, max_threads);
    std::vector<Colour3f> thread_rows(static_cast<std::size_t>(max_threads) * 2 * row_len);

    Colour3f* pixels = pixels_.get();
    const std::size_t in_width = static_cast<std::size_t>(width_);
    auto reduceRow = [&](int y, int t, Colour3f* out) {
        Colour3f* means = thread_rows.data() + static_cast<std::size_t>(t) * 2 * row_len;
        Colour3f* clamped_sums = means + row_len;
        const Colour3f* first = pixels + static_cast<std::size_t>(f) * static_cast<std::size_t>(y) * in_width;
        if (f == 2) {
            reduceRowFactor2(first, first + in_width, out_width, w, out, means);
        } else {
            clearRowSums(out_width, clamped_sums, means);
            for (int j = 0; j < f; ++j)
                addRowSums(first + static_cast<std::size_t>(j) * in_width, f, out_width, clamped_sums, means);
            finishRowSums(out_width, w, clamped_sums, out, means);
        }
        counts.count(t, means, row_len);
    };

    if (out_width > 0 && out_height > 0) {
        // Row 0's output overlaps its own input: it goes through a separate row.
        std::vector<Colour3f> first_row(f > 1 ? row_len : 0);
        forEachReducedRow(out_height, f, true, max_threads, [&](int y, int t) {
            if (y == 0 && f > 1) {
                reduceRow(0, t, first_row.data());
                std::copy(first_row.begin(), first_row.end(), pixels);
            } else {
                reduceRow(y, t, pixels + static_cast<std::size_t>(y) * row_len);
            }
        });
    }
    counts.merge();

    keepLeadingPixels(out_width, out_height);
}

}  // namespace pellax
