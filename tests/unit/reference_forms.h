#pragma once

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/image.h"
#include "display/histogram.h"
#include "display/histogram_thread_counts.h"
#include "display/supersample_rows.h"

namespace pellax {

// Slow literal forms of what the core does in faster ways, for tests to compare against.

// Every component raised to `exponent` with the single-precision power (the display gamma).
inline void raiseToPower(Image& image, float exponent) {
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            c = Colour3f(std::pow(c.r, exponent), std::pow(c.g, exponent), std::pow(c.b, exponent));
        }
    }
}

// The end-of-pass supersample reduction of a whole image, in place, as the pass's fused kernel
// (tone_map_reduce.h) does it without the tone mapping: the product's row kernels and band
// schedule (supersample_rows.h), each f x f block becoming the mean of its sub-samples
// clamped to at most 1, while `histogram` (reset, or never reset to count nothing) counts
// the unclamped means.
inline void reduceSupersamples(Image& image, int factor, ImageHistogram& histogram) {
    // A factor below 1 is taken as 1 (clamp and count every pixel).
    const int f = factor < 1 ? 1 : factor;
    const int out_width = image.getWidth() / f;
    const int out_height = image.getHeight() / f;
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));
    const std::size_t row_len = static_cast<std::size_t>(out_width);

    // Per-thread buffers are allocated here, where running out of memory can still be
    // reported as an exception.
    const int max_threads = omp_get_max_threads();
    HistogramThreadCounts counts(histogram, max_threads);
    std::vector<Colour3f> thread_rows(static_cast<std::size_t>(max_threads) * 2 * row_len);

    Colour3f* pixels = image.data();
    const std::size_t in_width = static_cast<std::size_t>(image.getWidth());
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

    image.keepLeadingPixels(out_width, out_height);
}

}  // namespace pellax
