#include "display/supersample_rows.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellax {

namespace {

// A component above 1 counts as 1; NaN (which compares false) passes unchanged.
inline float clampToOne(float v) {
    return v > 1.0f ? 1.0f : v;
}

// The scalar form of one factor-2 output pixel.
inline void reducePixelFactor2(const Colour3f& a, const Colour3f& b, const Colour3f& c, const Colour3f& d, float w,
                               Colour3f& out, Colour3f& mean) {
    out.r = ((((0.0f + clampToOne(a.r)) + clampToOne(b.r)) + clampToOne(c.r)) + clampToOne(d.r)) * w;
    out.g = ((((0.0f + clampToOne(a.g)) + clampToOne(b.g)) + clampToOne(c.g)) + clampToOne(d.g)) * w;
    out.b = ((((0.0f + clampToOne(a.b)) + clampToOne(b.b)) + clampToOne(c.b)) + clampToOne(d.b)) * w;
    mean.r = ((((0.0f + a.r) + b.r) + c.r) + d.r) * w;
    mean.g = ((((0.0f + a.g) + b.g) + c.g) + d.g) * w;
    mean.b = ((((0.0f + a.b) + b.b) + c.b) + d.b) * w;
}

}  // namespace

// The additions run in the same order as the general loop (row j outer, column i inner).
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

void clearRowSums(int out_width, Colour3f* clamped_sums, Colour3f* means) {
    const Colour3f zero(0.0f, 0.0f, 0.0f);
    for (int x = 0; x < out_width; ++x) {
        clamped_sums[x] = zero;
        means[x] = zero;
    }
}

// For each output pixel the f sub-samples of `line` are added column i ascending.
void addRowSums(const Colour3f* line, int f, int out_width, Colour3f* clamped_sums, Colour3f* means) {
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

void finishRowSums(int out_width, float w, const Colour3f* clamped_sums, Colour3f* out, Colour3f* means) {
    for (int x = 0; x < out_width; ++x) {
        out[x] = clamped_sums[x] * w;
        means[x] = means[x] * w;
    }
}

}  // namespace pellax
