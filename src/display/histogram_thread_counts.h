#pragma once

#include <cstddef>
#include <vector>

#include "core/colour.h"

namespace pellax {

class ImageHistogram;

// Count lists of one histogram, one set per thread, for parallel loops: each thread counts
// into its own lists and merge() adds them into the histogram after the loop, so no
// increment is lost and the totals equal a serial pass. A histogram without bins (never
// reset) counts nothing.
class HistogramThreadCounts {
public:
    // Allocates here (ALLOCATE BEFORE THE PARALLEL REGION, core_conventions.h).
    HistogramThreadCounts(ImageHistogram& histogram, int threads);

    bool counting() const { return bins_ > 0; }
    // Counts n colours into the lists of `thread`; safe to call from that thread only.
    void count(int thread, const Colour3f* colours, std::size_t n);
    // Adds every thread's counts into the histogram; call once, after the parallel loop.
    void merge();

private:
    ImageHistogram& histogram_;
    std::size_t bins_ = 0;     // 0 when not counting
    std::vector<int> counts_;  // per thread: red, green, blue lists of bins_ counts
};

}  // namespace pellax
