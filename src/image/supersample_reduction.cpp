#include <omp.h>

#include <cstddef>
#include <vector>

#include "image/histogram.h"
#include "image/histogram_thread_counts.h"
#include "image/image.h"
#include "image/supersample_rows.h"

namespace pellax {

// The end-of-pass reduction: each factor x factor block of sub-samples becomes one output
// pixel, the mean of the sub-samples clamped to at most 1, while the histogram counts the
// unclamped mean. Both are computed in one read of the full-resolution image.

void Image::reduceSupersamples(int factor, ImageHistogram& histogram) {
    // Callers pass 2 or more; a factor below 1 is taken as 1 (clamp and count every pixel)
    // rather than dividing by zero.
    const int f = factor < 1 ? 1 : factor;
    const int out_width = width_ / f;
    const int out_height = height_ / f;
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));

    Image reduced(out_width, out_height);

    // Per-thread buffers are allocated here, where running out of memory can still be
    // reported as an exception.
    const int max_threads = omp_get_max_threads();
    const std::size_t row_len = static_cast<std::size_t>(out_width);
    HistogramThreadCounts counts(histogram, max_threads);
    std::vector<Colour3f> thread_rows(static_cast<std::size_t>(max_threads) * 2 * row_len);

#pragma omp parallel num_threads(max_threads)
    {
        const int t = omp_get_thread_num();
        Colour3f* means = thread_rows.data() + static_cast<std::size_t>(t) * 2 * row_len;
        Colour3f* clamped_sums = means + row_len;

#pragma omp for schedule(static)
        for (int y = 0; y < out_height; ++y) {
            Colour3f* out = reduced.row(y);
            if (f == 2) {
                reduceRowFactor2(row(2 * y), row(2 * y + 1), out_width, w, out, means);
            } else {
                clearRowSums(out_width, clamped_sums, means);
                for (int j = 0; j < f; ++j)
                    addRowSums(row(f * y + j), f, out_width, clamped_sums, means);
                finishRowSums(out_width, w, clamped_sums, out, means);
            }
            counts.count(t, means, row_len);
        }
    }

    counts.merge();
    *this = std::move(reduced);
}

}  // namespace pellax
