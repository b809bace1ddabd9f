#pragma once

#include <cstdint>
#include <vector>

namespace pellax {

class WhiteBalance;
class Image;

// The robust statistics the local, adaptive and filmic tone mappers key to: a histogram of
// log2 luminance and the log-average. Only pixels with a finite positive luminance count,
// so NaN, infinities and black neither move nor spoil them, and a few extreme pixels shift
// a percentile or the log-average by no more than their share of the pixels.
struct LogLuminanceHistogram {
    static constexpr int LOWEST = -64;  // log2 of the smallest luminance binned; below goes to bin 0
    static constexpr int HIGHEST = 64;  // and of the largest; above goes to the last bin
    static constexpr int BINS_PER_STOP = 16;
    static constexpr int BINS = (HIGHEST - LOWEST) * BINS_PER_STOP;

    std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(BINS, 0);
    std::uint64_t total = 0;  // pixels counted
    double log_sum = 0.0;     // of their log2 luminance

    // The mean log2 luminance (log2 of the geometric mean); 0 without pixels.
    double logAverage() const;
    // The log2 luminance below which a fraction p of the counted pixels lie (linear within a
    // bin); 0 without pixels.
    double percentile(double p) const;
    // The bin of a log2 luminance, and the log2 luminance at a bin's lower edge.
    static int binOf(float log2_luminance);
    static double binStart(int bin) { return LOWEST + static_cast<double>(bin) / BINS_PER_STOP; }
};

// Of the image as `balance` makes it (convertImage) when given, without changing it. The
// same image gives the same bits whatever the number of threads. With `logs` (width x height
// values, rows one after another), each pixel's log2 luminance is kept there as well (NaN
// where it has none), so the local mapper's grid reads them instead of the image.
LogLuminanceHistogram measureLogLuminance(const Image& image, const WhiteBalance* balance = nullptr,
                                          float* logs = nullptr);

}  // namespace pellax
