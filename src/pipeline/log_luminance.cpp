/*
 * Builds and reads a histogram of log2 luminance. measureLogLuminance fills it from an image,
 * optionally white-balanced a row at a time, and logAverage and percentile answer questions from
 * the finished counts and sums. binOf and binStart map between log2 luminance and bin index, so
 * the bins written are the bins read. The parallel pass shares only per-thread scratch and per-row
 * slots, which are merged after the parallel region in a fixed order.
 */
#include "pipeline/log_luminance.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include <omp.h>

#include "colour/white_balance.h"
#include "core/image.h"
#include "pipeline/tone_math.h"

namespace pellax {

double LogLuminanceHistogram::logAverage() const {
    // An empty histogram gives 0 rather than dividing by zero.
    return total == 0 ? 0.0 : log_sum / static_cast<double>(total);
}

double LogLuminanceHistogram::percentile(double p) const {
    if (total == 0)
        return 0.0;
    // A worked case: with 100 pixels and p = 0.5 the target is 50; if 40 lie below a bin of 20,
    // inside is 0.5 and the result is that bin's start plus 0.5 / 16 stop.
    const double target = p * static_cast<double>(total);
    double below = 0.0;
    for (int bin = 0; bin < BINS; ++bin) {
        const double count = static_cast<double>(counts[static_cast<std::size_t>(bin)]);
        // Empty bins are skipped, so the result always falls inside a bin that holds pixels; p = 0
        // gives the lower edge of the first non-empty bin.
        if (count > 0.0 && below + count >= target) {
            const double inside = target > below ? (target - below) / count : 0.0;
            return binStart(bin) + inside / BINS_PER_STOP;
        }
        below += count;
    }
    // Only reached when the target exceeds the total, as for p > 1; the result is the upper edge
    // of the last bin.
    return binStart(BINS);
}

int LogLuminanceHistogram::binOf(float log2_luminance) {
    // log2 luminance 0 gives position 64 × 16 = 1024, the bin whose binStart is 0.
    const float position = (log2_luminance - static_cast<float>(LOWEST)) * BINS_PER_STOP;
    // Written as a negated comparison so that NaN, which fails every comparison, also lands in bin
    // 0.
    if (!(position >= 0.0f))
        return 0;
    if (position >= static_cast<float>(BINS - 1))
        return BINS - 1;
    return static_cast<int>(position);
}

// Rows in parallel; every thread counts into its own histogram (added afterwards, exact in
// integers) and a row's logarithms are summed in double into that row's slot, the slots then
// added in row order, so the sum does not depend on how the rows were shared out. The
// logarithms of a row are taken four at a time.
LogLuminanceHistogram measureLogLuminance(const Image& image, const WhiteBalance* balance, float* logs) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    // The thread count is fixed before the parallel region so that each per-thread buffer can be
    // indexed by omp_get_thread_num.
    const int threads = omp_get_max_threads();
    const std::size_t row_length = static_cast<std::size_t>(width > 0 ? width : 0);
    // The width is rounded up to a multiple of four (10 becomes 12), so the four-wide logarithm
    // loop never reads or writes past a thread's buffer.
    const std::size_t lanes = (row_length + 3) & ~static_cast<std::size_t>(3);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(threads) * LogLuminanceHistogram::BINS, 0);
    std::vector<double> row_sums(static_cast<std::size_t>(height > 0 ? height : 0), 0.0);
    std::vector<std::uint64_t> row_totals(row_sums.size(), 0);
    std::vector<Colour3f> balanced(balance ? static_cast<std::size_t>(threads) * row_length : 0);
    std::vector<float> rows(static_cast<std::size_t>(threads) * lanes * 2);  // luminances, logarithms

#pragma omp parallel num_threads(threads)
    {
        const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
        std::uint64_t* own = counts.data() + t * LogLuminanceHistogram::BINS;
        float* luminances = rows.data() + t * lanes * 2;
        float* row_logs = luminances + lanes;
#pragma omp for schedule(static)
        for (int y = 0; y < height; ++y) {
            const Colour3f* row = image.row(y);
            if (balance) {
                Colour3f* buffer = balanced.data() + t * row_length;
                convertPixels(*balance, row, buffer, row_length);
                row = buffer;
            }
            for (std::size_t x = 0; x < lanes; ++x)
                luminances[x] = x < row_length ? luminance(row[x]) : 1.0f;
            for (std::size_t x = 0; x < lanes; x += 4)
                store4(row_logs + x, fastLog2(load4(luminances + x)));
            float* kept = logs ? logs + static_cast<std::size_t>(y) * row_length : nullptr;
            double sum = 0.0;
            std::uint64_t n = 0;
            for (std::size_t x = 0; x < row_length; ++x) {
                const float l = luminances[x];
                // Zero, negative, NaN and infinite luminances are left out of the counts and sums;
                // their logarithms from the four-wide pass are ignored.
                if (!(l > 0.0f) || !std::isfinite(l)) {
                    if (kept)
                        kept[x] = std::numeric_limits<float>::quiet_NaN();
                    continue;
                }
                const float log_l = row_logs[x];
                if (kept)
                    kept[x] = log_l;
                ++own[LogLuminanceHistogram::binOf(log_l)];
                sum += static_cast<double>(log_l);
                ++n;
            }
            // The sum is stored per row, not per thread, so the merge below adds it in row order
            // whatever the schedule.
            row_sums[static_cast<std::size_t>(y)] = sum;
            row_totals[static_cast<std::size_t>(y)] = n;
        }
    }

    LogLuminanceHistogram histogram;
    // The per-thread counts are integers, so their sum is exact in any order.
    for (int t = 0; t < threads; ++t) {
        for (int bin = 0; bin < LogLuminanceHistogram::BINS; ++bin)
            histogram.counts[static_cast<std::size_t>(bin)] +=
                counts[static_cast<std::size_t>(t) * LogLuminanceHistogram::BINS + static_cast<std::size_t>(bin)];
    }
    for (std::size_t y = 0; y < row_sums.size(); ++y) {
        histogram.log_sum += row_sums[y];
        histogram.total += row_totals[y];
    }
    return histogram;
}

}  // namespace pellax
