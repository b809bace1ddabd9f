/*
 * Keeps one block of red, green and blue count lists per thread in a single flat vector; count()
 * fills a thread's block, and merge() adds every block into the histogram afterwards.
 */
#include "display/histogram_thread_counts.h"

#include "display/histogram.h"

namespace pellax {

HistogramThreadCounts::HistogramThreadCounts(ImageHistogram& histogram, int threads) : histogram_(histogram) {
    const std::size_t bins = static_cast<std::size_t>(histogram.num_bins > 0 ? histogram.num_bins : 0);
    // Counting needs every colour list to hold num_bins entries, or merge() would write past one;
    // otherwise bins_ stays 0 and both calls do nothing.
    const bool usable = bins > 0 && histogram.red_counts.size() >= bins && histogram.green_counts.size() >= bins &&
                        histogram.blue_counts.size() >= bins;
    if (!usable || threads < 1)
        return;
    bins_ = bins;
    counts_.assign(static_cast<std::size_t>(threads) * 3 * bins_, 0);
}

void HistogramThreadCounts::count(int thread, const Colour3f* colours, std::size_t n) {
    if (bins_ == 0)
        return;
    // With 4 bins, thread 2's block starts at 24: red 24..27, green 28..31, blue 32..35.
    int* red = counts_.data() + static_cast<std::size_t>(thread) * 3 * bins_;
    histogram_.countColours(colours, n, red, red + bins_, red + 2 * bins_);
}

void HistogramThreadCounts::merge() {
    if (bins_ == 0)
        return;
    for (std::size_t start = 0; start < counts_.size(); start += 3 * bins_) {
        const int* counts = counts_.data() + start;
        for (std::size_t k = 0; k < bins_; ++k) {
            histogram_.red_counts[k] += counts[k];
            histogram_.green_counts[k] += counts[bins_ + k];
            histogram_.blue_counts[k] += counts[2 * bins_ + k];
        }
    }
}

}  // namespace pellax
