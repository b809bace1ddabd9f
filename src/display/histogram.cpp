#include "display/histogram.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/image.h"
#include "display/histogram_thread_counts.h"

namespace pellax {

// Binning every channel of every output pixel through a logarithm dominates the end of a
// pass, so reset also records, for each bin k, the smallest float whose bin (computed by
// binOf, logarithm and all) is at least k. The bin of a float is then the number of those
// boundaries at or below it, found from a table indexed by the float's top bits plus a
// compare or two. Floats are compared through an integer key that orders them like their
// values, so the boundaries are exact float values: the result equals binOf bit for bit
// wherever binOf does not decrease as its argument grows, which every step of it preserves.
namespace {
// Keys sharing their top 16 bits share a bucket: 128 buckets per power of two, finer than
// the bins of any histogram window up to about 1800 pixels wide.
constexpr int BUCKET_SHIFT = 16;
}  // namespace

struct ImageHistogram::BinLookup {
    // The axis the lookup was built for.
    double log_min;
    double bins_per_log;
    double bin_offset;
    int num_bins;

    // boundaries[k] = key of the smallest float in bin k or above, for k = 1 .. num_bins - 1;
    // boundaries[num_bins] is above every key of a non-NaN float, so scans stop there.
    std::vector<std::uint32_t> boundaries;
    // One entry per bucket b (keys b << BUCKET_SHIFT onwards): the bin of its smallest key
    // and the first boundary after that key within the bucket (0xFFFFFFFF when none), read
    // together in one load.
    struct Bucket {
        std::uint32_t boundary;
        std::int32_t bin;
    };
    std::vector<Bucket> buckets;
    // Most boundaries after the first key of one bucket. With at most one (bins wider than
    // buckets) a single compare with the bucket's boundary ends a lookup; more take as many
    // compares with the boundaries that follow.
    int steps;
};

namespace {

constexpr double AXIS_RANGE = 1024.0;  // the axis minimum is 1 / AXIS_RANGE = 2^-10
constexpr double LOG_EPSILON = 1e-20;  // keeps ln away from 0
constexpr int NUM_MARKERS = 10;
constexpr int MAX_LOOKUP_BINS = 1 << 16;

std::uint32_t floatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Maps floats to unsigned keys in the order of their values (-inf lowest, +inf highest;
// -0 just below +0): negative floats have all bits flipped, the others only the sign.
std::uint32_t keyOf(float v) {
    const std::uint32_t bits = floatBits(v);
    const std::uint32_t negative_mask = 0u - (bits >> 31);
    return bits ^ (negative_mask | 0x80000000u);
}

float floatOfKey(std::uint32_t key) {
    const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Keys of `count` floats, NaN giving 0 (below every boundary, so bin 0).
void keysOf(const float* values, std::size_t count, std::uint32_t* keys) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    for (; k + 4 <= count; k += 4) {
        const __m128 v = _mm_loadu_ps(values + k);
        const __m128i bits = _mm_castps_si128(v);
        const __m128i negative_mask = _mm_srai_epi32(bits, 31);
        const __m128i key = _mm_xor_si128(bits, _mm_or_si128(negative_mask, sign));
        const __m128i not_nan = _mm_castps_si128(_mm_cmpord_ps(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + k), _mm_and_si128(key, not_nan));
    }
#endif
    for (; k < count; ++k)
        keys[k] = values[k] == values[k] ? keyOf(values[k]) : 0u;
}

const std::uint32_t KEY_OF_MINUS_INFINITY = keyOf(-std::numeric_limits<float>::infinity());
const std::uint32_t KEY_OF_PLUS_INFINITY = keyOf(std::numeric_limits<float>::infinity());

}  // namespace

int ImageHistogram::binOfLog(double log_value) const {
    if (num_bins < 1)
        return 0;
    const double t = (log_value - log_min) * bins_per_log + bin_offset;
    // Clamping before truncation keeps the conversion defined; NaN fails the first test.
    if (!(t > 0.0))
        return 0;
    if (t >= static_cast<double>(num_bins - 1))
        return num_bins - 1;
    return static_cast<int>(t);
}

int ImageHistogram::binOf(double v) const {
    return binOfLog(std::log(v + LOG_EPSILON));
}

void ImageHistogram::reset(int n, double x) {
    // A histogram window of width 0 asks for no bins, but every pixel must count somewhere:
    // such a histogram gets one bin (all values land in it, markers and bin_of_one are 0).
    if (n < 1)
        n = 1;

    const double d = AXIS_RANGE;
    log_min = std::log(std::pow(1.0 / d, 1.0 / x));

    red_counts.assign(static_cast<std::size_t>(n), 0);
    green_counts.assign(static_cast<std::size_t>(n), 0);
    blue_counts.assign(static_cast<std::size_t>(n), 0);

    num_bins = n;
    const int q = n / 4;
    bin_offset = static_cast<double>(q);
    bin_of_minimum = q;
    bins_per_log = (0.75 * static_cast<double>(n - 1) - static_cast<double>(q)) / (-log_min);

    bin_of_one = binOfLog(0.0);  // ln(1) exactly, without the epsilon

    markers.clear();
    double b = 1.0;
    for (int k = 0; k < NUM_MARKERS; ++k) {
        const double m = static_cast<double>(static_cast<float>(std::pow(b, 1.0 / x)));
        markers.push_back(binOf(m));
        b *= 0.5;
    }

    lookup_.reset();
    // The boundary search needs an axis that grows with the value; any other (only a
    // nonsensical exponent gives one) is binned by binOf directly, and so are absurdly many
    // bins, whose boundaries would cost more to find than they save.
    if (!(bins_per_log >= 0.0) || !std::isfinite(bins_per_log) || !std::isfinite(log_min) || n > MAX_LOOKUP_BINS)
        return;

    auto lookup = std::make_shared<BinLookup>();
    lookup->log_min = log_min;
    lookup->bins_per_log = bins_per_log;
    lookup->bin_offset = bin_offset;
    lookup->num_bins = num_bins;
    lookup->boundaries.assign(static_cast<std::size_t>(n) + 1, 0xFFFFFFFFu);
    lookup->boundaries[0] = 0;

    // -inf gives a NaN logarithm (bin 0) and +inf the last bin, so every boundary lies in
    // (key(-inf), key(+inf)]; boundaries grow with k, so each search starts at the last.
    std::uint32_t low = KEY_OF_MINUS_INFINITY;
    for (int k = 1; k < n; ++k) {
        std::uint32_t lo = low;                   // bin(lo) < k
        std::uint32_t hi = KEY_OF_PLUS_INFINITY;  // bin(hi) >= k
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (binOf(static_cast<double>(floatOfKey(mid))) >= k)
                hi = mid;
            else
                lo = mid;
        }
        lookup->boundaries[static_cast<std::size_t>(k)] = hi;
        low = hi - 1;
    }

    const std::size_t num_buckets = std::size_t(1) << (32 - BUCKET_SHIFT);
    lookup->buckets.resize(num_buckets);
    lookup->steps = 0;
    int bin = 0;
    for (std::size_t bucket = 0; bucket < num_buckets; ++bucket) {
        const std::uint32_t first_key = static_cast<std::uint32_t>(bucket << BUCKET_SHIFT);
        while (first_key >= lookup->boundaries[static_cast<std::size_t>(bin) + 1])
            ++bin;
        const std::uint32_t next = lookup->boundaries[static_cast<std::size_t>(bin) + 1];
        const bool inside = (next >> BUCKET_SHIFT) == bucket;
        lookup->buckets[bucket] = {inside ? next : 0xFFFFFFFFu, bin};
        int later = 0;
        for (std::size_t k = static_cast<std::size_t>(bin) + 1;
             k < static_cast<std::size_t>(n) && (lookup->boundaries[k] >> BUCKET_SHIFT) == bucket; ++k)
            ++later;
        if (later > lookup->steps)
            lookup->steps = later;
    }
    lookup_ = std::move(lookup);
}

const ImageHistogram::BinLookup* ImageHistogram::currentLookup() const {
    const BinLookup* lookup = lookup_.get();
    if (lookup && lookup->num_bins == num_bins && lookup->log_min == log_min && lookup->bins_per_log == bins_per_log &&
        lookup->bin_offset == bin_offset)
        return lookup;
    return nullptr;
}

// Without branches on the value: NaN takes key 0, in a bucket of bin 0 with no boundary.
// No compare moves past the last bin: boundaries[num_bins] is above every key.
inline int ImageHistogram::lookupBin(const BinLookup& lookup, float v) {
    const std::uint32_t key = v == v ? keyOf(v) : 0u;
    const BinLookup::Bucket bucket = lookup.buckets[key >> BUCKET_SHIFT];
    int bin = bucket.bin + (key >= bucket.boundary ? 1 : 0);
    for (int s = 1; s < lookup.steps; ++s)
        bin += key >= lookup.boundaries[static_cast<std::size_t>(bin) + 1] ? 1 : 0;
    return bin;
}

int ImageHistogram::binOfFloat(float v) const {
    const BinLookup* lookup = currentLookup();
    if (!lookup)
        return binOf(static_cast<double>(v));
    return lookupBin(*lookup, v);
}

void ImageHistogram::countColours(const Colour3f* colours, std::size_t count, int* red, int* green, int* blue) const {
    if (num_bins < 1)
        return;
    const BinLookup* lookup = currentLookup();
    if (!lookup) {
        for (std::size_t i = 0; i < count; ++i) {
            ++red[binOf(static_cast<double>(colours[i].r))];
            ++green[binOf(static_cast<double>(colours[i].g))];
            ++blue[binOf(static_cast<double>(colours[i].b))];
        }
        return;
    }
    if (lookup->steps > 1) {
        for (std::size_t i = 0; i < count; ++i) {
            ++red[lookupBin(*lookup, colours[i].r)];
            ++green[lookupBin(*lookup, colours[i].g)];
            ++blue[lookupBin(*lookup, colours[i].b)];
        }
        return;
    }
    // Bins wider than buckets (every window up to about 1800 pixels): the keys of a run of
    // pixels are computed four at a time first, then each is one table load and compare.
    constexpr std::size_t CHUNK = 256;
    std::uint32_t keys[3 * CHUNK];
    const float* values = reinterpret_cast<const float*>(colours);
    const BinLookup::Bucket* buckets = lookup->buckets.data();
    for (std::size_t start = 0; start < count; start += CHUNK) {
        const std::size_t pixels = count - start < CHUNK ? count - start : CHUNK;
        keysOf(values + 3 * start, 3 * pixels, keys);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint32_t kr = keys[3 * i];
            const std::uint32_t kg = keys[3 * i + 1];
            const std::uint32_t kb = keys[3 * i + 2];
            const BinLookup::Bucket br = buckets[kr >> BUCKET_SHIFT];
            const BinLookup::Bucket bg = buckets[kg >> BUCKET_SHIFT];
            const BinLookup::Bucket bb = buckets[kb >> BUCKET_SHIFT];
            ++red[br.bin + (kr >= br.boundary ? 1 : 0)];
            ++green[bg.bin + (kg >= bg.boundary ? 1 : 0)];
            ++blue[bb.bin + (kb >= bb.boundary ? 1 : 0)];
        }
    }
}

void ImageHistogram::addColour(const Colour3f& c) {
    // Without lists of num_bins counts (never reset) there is nowhere to count.
    const std::size_t n = static_cast<std::size_t>(num_bins < 0 ? 0 : num_bins);
    if (n == 0 || red_counts.size() < n || green_counts.size() < n || blue_counts.size() < n)
        return;
    countColours(&c, 1, red_counts.data(), green_counts.data(), blue_counts.data());
}

void ImageHistogram::accumulate(const Image& image, int n, double x) {
    reset(n, x);
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Rows in parallel, each thread into counts of its own, added up afterwards: the same
    // whole numbers as one thread counting. A small picture is counted on the calling
    // thread, which is quicker than waking the others.
    constexpr std::size_t PIXELS_WORTH_THREADS = std::size_t{1} << 16;
    const int threads = image.numPixels() >= PIXELS_WORTH_THREADS ? omp_get_max_threads() : 1;
    HistogramThreadCounts counts(*this, threads);
    if (!counts.counting())
        return;
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
        const int thread = omp_get_thread_num();
#pragma omp for schedule(static)
        for (int y = 0; y < height; ++y)
            counts.count(thread, image.row(y), static_cast<std::size_t>(width));
    }
    counts.merge();
}

}  // namespace pellax
