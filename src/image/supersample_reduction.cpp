#include <omp.h>

#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/histogram.h"
#include "image/image.h"

// The end-of-pass reduction: each factor x factor block of sub-samples becomes one output
// pixel, the mean of the sub-samples clamped to at most 1, while the histogram counts the
// unclamped mean. Both are computed in one read of the full-resolution image.

namespace {

// A component above 1 counts as 1; NaN (which compares false) passes unchanged.
inline float clampToOne(float v) { return v > 1.0f ? 1.0f : v; }

// Factor 2, the common case: both sums of one output row straight from its two source rows.
// The additions run in the same order as the general loop (row j outer, column i inner).
inline void reducePixelFactor2(const Colour3f& a, const Colour3f& b, const Colour3f& c, const Colour3f& d, float w,
                               Colour3f& out, Colour3f& mean) {
    out.r = ((((0.0f + clampToOne(a.r)) + clampToOne(b.r)) + clampToOne(c.r)) + clampToOne(d.r)) * w;
    out.g = ((((0.0f + clampToOne(a.g)) + clampToOne(b.g)) + clampToOne(c.g)) + clampToOne(d.g)) * w;
    out.b = ((((0.0f + clampToOne(a.b)) + clampToOne(b.b)) + clampToOne(c.b)) + clampToOne(d.b)) * w;
    mean.r = ((((0.0f + a.r) + b.r) + c.r) + d.r) * w;
    mean.g = ((((0.0f + a.g) + b.g) + c.g) + d.g) * w;
    mean.b = ((((0.0f + a.b) + b.b) + c.b) + d.b) * w;
}

void reduceRowFactor2(const Colour3f* top, const Colour3f* bottom, int out_width, float w, Colour3f* out,
                      Colour3f* means) {
    int x = 0;
#if defined(__SSE2__)
    // One output pixel per step, its three components in the low lanes of 4-wide vectors
    // (the same single-precision operations, so the same bits). The fourth lane is spare:
    // its store lands on the next pixel, which the following step overwrites, and the last
    // pixel is left to the scalar loop so that no load or store passes the rows' ends.
    // min(1, v) returns v when v is NaN, like clampToOne.
    const float* t = reinterpret_cast<const float*>(top);
    const float* u = reinterpret_cast<const float*>(bottom);
    float* o = reinterpret_cast<float*>(out);
    float* m = reinterpret_cast<float*>(means);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 weight = _mm_set1_ps(w);
    for (; x + 1 < out_width; ++x) {
        const __m128 a = _mm_loadu_ps(t + 6 * x);
        const __m128 b = _mm_loadu_ps(t + 6 * x + 3);
        const __m128 c = _mm_loadu_ps(u + 6 * x);
        const __m128 d = _mm_loadu_ps(u + 6 * x + 3);
        __m128 clamped = _mm_add_ps(zero, _mm_min_ps(one, a));
        clamped = _mm_add_ps(clamped, _mm_min_ps(one, b));
        clamped = _mm_add_ps(clamped, _mm_min_ps(one, c));
        clamped = _mm_add_ps(clamped, _mm_min_ps(one, d));
        __m128 raw = _mm_add_ps(zero, a);
        raw = _mm_add_ps(raw, b);
        raw = _mm_add_ps(raw, c);
        raw = _mm_add_ps(raw, d);
        _mm_storeu_ps(o + 3 * x, _mm_mul_ps(clamped, weight));
        _mm_storeu_ps(m + 3 * x, _mm_mul_ps(raw, weight));
    }
#endif
    for (; x < out_width; ++x)
        reducePixelFactor2(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1], w, out[x], means[x]);
}

// Any factor: the sums of a whole output row are gathered source row by source row, so the
// source is read in order; for each output pixel the additions still run row j outer,
// column i inner.
void reduceRowGeneral(const Image& src, int y, int f, int out_width, float w, Colour3f* out, Colour3f* means,
                      Colour3f* clamped_sums) {
    const Colour3f zero(0.0f, 0.0f, 0.0f);
    for (int x = 0; x < out_width; ++x) {
        clamped_sums[x] = zero;
        means[x] = zero;
    }
    for (int j = 0; j < f; ++j) {
        const Colour3f* line = src.row(f * y + j);
        for (int x = 0; x < out_width; ++x) {
            const Colour3f* block = line + static_cast<std::size_t>(f) * static_cast<std::size_t>(x);
            Colour3f clamped = clamped_sums[x];
            Colour3f raw = means[x];
            for (int i = 0; i < f; ++i) {
                clamped.r += clampToOne(block[i].r);
                clamped.g += clampToOne(block[i].g);
                clamped.b += clampToOne(block[i].b);
                raw += block[i];
            }
            clamped_sums[x] = clamped;
            means[x] = raw;
        }
    }
    for (int x = 0; x < out_width; ++x) {
        out[x] = clamped_sums[x] * w;
        means[x] = means[x] * w;
    }
}

}  // namespace

void Image::reduceSupersamples(int factor, ImageHistogram& histogram) {
    // Callers pass 2 or more; a factor below 1 is taken as 1 (clamp and count every pixel)
    // rather than dividing by zero.
    const int f = factor < 1 ? 1 : factor;
    const int out_width = width_ / f;
    const int out_height = height_ / f;
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));

    Image reduced(out_width, out_height);

    // Counts go to per-thread lists, added into the histogram after the loop, so no
    // increment is lost and the totals equal a serial pass. A histogram that was never reset
    // has no bins and counts nothing.
    const int num_bins = histogram.numBins;
    const std::size_t bins = static_cast<std::size_t>(num_bins < 0 ? 0 : num_bins);
    const bool counting = bins > 0 && histogram.redCounts.size() >= bins && histogram.greenCounts.size() >= bins &&
                          histogram.blueCounts.size() >= bins;

    // Per-thread buffers are allocated here, where running out of memory can still be
    // reported as an exception.
    const int max_threads = omp_get_max_threads();
    const std::size_t row_len = static_cast<std::size_t>(out_width);
    std::vector<int> thread_counts(counting ? static_cast<std::size_t>(max_threads) * 3 * bins : 0, 0);
    std::vector<Colour3f> thread_rows(static_cast<std::size_t>(max_threads) * 2 * row_len);

#pragma omp parallel num_threads(max_threads)
    {
        const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
        Colour3f* means = thread_rows.data() + t * 2 * row_len;
        Colour3f* clamped_sums = means + row_len;
        int* red = counting ? thread_counts.data() + t * 3 * bins : nullptr;
        int* green = red ? red + bins : nullptr;
        int* blue = red ? red + 2 * bins : nullptr;

#pragma omp for schedule(static)
        for (int y = 0; y < out_height; ++y) {
            Colour3f* out = reduced.row(y);
            if (f == 2)
                reduceRowFactor2(row(2 * y), row(2 * y + 1), out_width, w, out, means);
            else
                reduceRowGeneral(*this, y, f, out_width, w, out, means, clamped_sums);
            if (counting)
                histogram.countColours(means, row_len, red, green, blue);
        }
    }

    if (counting) {
        for (std::size_t t = 0; t < static_cast<std::size_t>(max_threads); ++t) {
            const int* counts = thread_counts.data() + t * 3 * bins;
            for (std::size_t k = 0; k < bins; ++k) {
                histogram.redCounts[k] += counts[k];
                histogram.greenCounts[k] += counts[bins + k];
                histogram.blueCounts[k] += counts[2 * bins + k];
            }
        }
    }

    *this = std::move(reduced);
}
