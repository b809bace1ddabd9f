#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/colour.h"

namespace pellax {

class Image;

// Per-channel logarithmic histogram of one pass: the axis runs from bin num_bins/4 at 2^-10
// to bin 0.75 (num_bins - 1) at 1.0; values beyond either end pile up in the end bins.
class ImageHistogram {
public:
    std::vector<int> markers;  // bins of 1, 1/2, ... 1/512
    int bin_of_one = 0;
    int bin_of_minimum = 0;
    std::vector<int> red_counts;
    std::vector<int> green_counts;
    std::vector<int> blue_counts;
    double log_min = 0.0;
    double bin_offset = 0.0;
    int num_bins = 0;
    double bins_per_log = 0.0;

    // Sets up the axis for n bins with axis exponent x and zeroes the counts. n < 1 (a
    // histogram window of width 0) gives one bin that every value falls into.
    void reset(int n, double x);
    void addColour(const Colour3f& c);
    // reset(n, x), then addColour of every pixel (rows counted in parallel).
    void accumulate(const Image& image, int n, double x);
    // Bin index of one channel value, clamped to 0 .. num_bins - 1 (NaN gives 0).
    int binOf(double v) const;

    // The same bin as binOf(v) for every float v, found from bin boundaries that reset
    // computed with binOf itself, without a logarithm per value.
    int binOfFloat(float v) const;
    // Counts `count` colours into the given lists of num_bins counts each (not the
    // histogram's own lists), so that parallel loops can count into per-thread lists.
    void countColours(const Colour3f* colours, std::size_t count, int* red, int* green, int* blue) const;

private:
    struct BinLookup;
    // Built by reset; shared by copies (it never changes once built).
    std::shared_ptr<const BinLookup> lookup_;

    int binOfLog(double log_value) const;
    static int lookupBin(const BinLookup& lookup, float v);
    // The lookup when it still matches the axis fields, else null (binOf is used then).
    const BinLookup* currentLookup() const;
};

}  // namespace pellax
