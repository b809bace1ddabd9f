#include "filters/fft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Wider registers where the processor has them, chosen at run time. Only additions,
// subtractions, multiplications and sign flips are used (no fused multiply-add, which AVX2
// does not include), so results are bit-identical to the narrower paths.
#define PELLAX_FFT_AVX2 1
#include <immintrin.h>
#endif

#include "core/core_constants.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// Columns handled together by the parallel column pass: each butterfly touches two
// contiguous runs of this many elements, and a block of 2048-element columns stays in the
// second-level cache through all stages.
constexpr int COLUMN_BLOCK = 48;
// Below this width the column pass runs on the calling thread.
constexpr int PARALLEL_COLUMNS = 128;

void checkShape(const FFTPlan2D& plan, const ComplexArray& data) {
    if (data.empty() || data.getWidth() != plan.padded_width || data.getHeight() != plan.padded_height)
        throw std::out_of_range("transform2D: array does not match the plan");
}

void checkInput(const FFTPlan2D& plan, const ComplexArray& input) {
    if (input.getWidth() != plan.padded_width || input.getHeight() != plan.padded_height)
        throw std::out_of_range("FFT input does not match the plan");
}

// The passes below apply the butterfly lists a whole stage (or two fused stages) at a time.
// Within a stage every element belongs to exactly one butterfly, and each butterfly does the
// list's arithmetic with the list's twiddle, so the results are bit-identical to applying
// the list in order; only the order of independent butterflies and the loads and stores
// between two fused stages differ.

inline void butterfly(Complex& low, Complex& high, Complex w) {
    const Complex t = w * high;
    const Complex l = low;
    high = l - t;
    low = l + t;
}

#if defined(__SSE2__)
// Two complex values per register, interleaved (re, im, re, im).

inline __m128 load2(const Complex* p) { return _mm_loadu_ps(&p->re); }
inline void store2(Complex* p, __m128 v) { _mm_storeu_ps(&p->re, v); }

// w * x with w split into its real and imaginary parts (each duplicated per value):
// (wr xr - wi xi, wr xi + wi xr), the subtraction done as the addition of the negated
// product, which IEEE arithmetic defines to be the same.
inline __m128 multiply(__m128 wr, __m128 wi, __m128 x) {
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 negate_real = _mm_castsi128_ps(_mm_set_epi32(0, INT_MIN, 0, INT_MIN));
    return _mm_add_ps(_mm_mul_ps(wr, x), _mm_xor_ps(_mm_mul_ps(wi, swapped), negate_real));
}

inline void butterfly2(__m128& low, __m128& high, __m128 wr, __m128 wi) {
    const __m128 t = multiply(wr, wi, high);
    const __m128 l = low;
    high = _mm_sub_ps(l, t);
    low = _mm_add_ps(l, t);
}

inline __m128 realParts(__m128 w) { return _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0)); }
inline __m128 imaginaryParts(__m128 w) { return _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1)); }
#endif

#if defined(PELLAX_FFT_AVX2)
#define PELLAX_AVX2 __attribute__((target("avx2")))

PELLAX_AVX2 inline __m256 load4(const Complex* p) { return _mm256_loadu_ps(&p->re); }
PELLAX_AVX2 inline void store4(Complex* p, __m256 v) { _mm256_storeu_ps(&p->re, v); }

PELLAX_AVX2 inline __m256 multiply4(__m256 wr, __m256 wi, __m256 x) {
    const __m256 swapped = _mm256_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 negate_real = _mm256_castsi256_ps(_mm256_set_epi32(0, INT_MIN, 0, INT_MIN, 0, INT_MIN, 0, INT_MIN));
    return _mm256_add_ps(_mm256_mul_ps(wr, x), _mm256_xor_ps(_mm256_mul_ps(wi, swapped), negate_real));
}

PELLAX_AVX2 inline void butterfly4(__m256& low, __m256& high, __m256 wr, __m256 wi) {
    const __m256 t = multiply4(wr, wi, high);
    const __m256 l = low;
    high = _mm256_sub_ps(l, t);
    low = _mm256_add_ps(l, t);
}

PELLAX_AVX2 inline __m256 realParts4(__m256 w) { return _mm256_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0)); }
PELLAX_AVX2 inline __m256 imaginaryParts4(__m256 w) { return _mm256_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1)); }

// fusedRowStages for h >= 4, four values per register.
PELLAX_AVX2 void fusedRowStagesAvx2(Complex* x, int n, int s, const Complex* wa, const Complex* wb) {
    const int h = 1 << (s - 1);
    const int m = 2 * h;
    for (int base = 0; base < n; base += 2 * m) {
        Complex* p0 = x + base;
        Complex* p1 = p0 + h;
        Complex* p2 = p0 + m;
        Complex* p3 = p2 + h;
        for (int j = 0; j < h; j += 4) {
            __m256 x0 = load4(p0 + j);
            __m256 x1 = load4(p1 + j);
            __m256 x2 = load4(p2 + j);
            __m256 x3 = load4(p3 + j);
            const __m256 a = load4(wa + j);
            const __m256 ar = realParts4(a);
            const __m256 ai = imaginaryParts4(a);
            butterfly4(x0, x1, ar, ai);
            butterfly4(x2, x3, ar, ai);
            const __m256 b0 = load4(wb + j);
            const __m256 b1 = load4(wb + j + h);
            butterfly4(x0, x2, realParts4(b0), imaginaryParts4(b0));
            butterfly4(x1, x3, realParts4(b1), imaginaryParts4(b1));
            store4(p0 + j, x0);
            store4(p1 + j, x1);
            store4(p2 + j, x2);
            store4(p3 + j, x3);
        }
    }
}

// The whole-register part of columnStage / fusedColumnStages: columns [0, columns & ~3).
PELLAX_AVX2 void columnStageAvx2(Complex* data, std::size_t stride, int columns, int length, int s,
                                 const Complex* w) {
    const int h = 1 << (s - 1);
    const int m = 2 * h;
    for (int base = 0; base < length; base += m) {
        for (int j = 0; j < h; ++j) {
            Complex* p0 = data + static_cast<std::size_t>(base + j) * stride;
            Complex* p1 = p0 + static_cast<std::size_t>(h) * stride;
            const __m256 wr = _mm256_set1_ps(w[j].re);
            const __m256 wi = _mm256_set1_ps(w[j].im);
            for (int c = 0; c + 4 <= columns; c += 4) {
                __m256 x0 = load4(p0 + c);
                __m256 x1 = load4(p1 + c);
                butterfly4(x0, x1, wr, wi);
                store4(p0 + c, x0);
                store4(p1 + c, x1);
            }
        }
    }
}

PELLAX_AVX2 void fusedColumnStagesAvx2(Complex* data, std::size_t stride, int columns, int length, int s,
                                       const Complex* wa, const Complex* wb) {
    const int h = 1 << (s - 1);
    const int m = 2 * h;
    const std::size_t hs = static_cast<std::size_t>(h) * stride;
    const std::size_t ms = static_cast<std::size_t>(m) * stride;
    for (int base = 0; base < length; base += 2 * m) {
        for (int j = 0; j < h; ++j) {
            Complex* p0 = data + static_cast<std::size_t>(base + j) * stride;
            Complex* p1 = p0 + hs;
            Complex* p2 = p0 + ms;
            Complex* p3 = p2 + hs;
            const __m256 ar = _mm256_set1_ps(wa[j].re);
            const __m256 ai = _mm256_set1_ps(wa[j].im);
            const __m256 b0r = _mm256_set1_ps(wb[j].re);
            const __m256 b0i = _mm256_set1_ps(wb[j].im);
            const __m256 b1r = _mm256_set1_ps(wb[j + h].re);
            const __m256 b1i = _mm256_set1_ps(wb[j + h].im);
            for (int c = 0; c + 4 <= columns; c += 4) {
                __m256 x0 = load4(p0 + c);
                __m256 x1 = load4(p1 + c);
                __m256 x2 = load4(p2 + c);
                __m256 x3 = load4(p3 + c);
                butterfly4(x0, x1, ar, ai);
                butterfly4(x2, x3, ar, ai);
                butterfly4(x0, x2, b0r, b0i);
                butterfly4(x1, x3, b1r, b1i);
                store4(p0 + c, x0);
                store4(p1 + c, x1);
                store4(p2 + c, x2);
                store4(p3 + c, x3);
            }
        }
    }
}

bool detectAvx2() {
    __builtin_cpu_init();  // may run before the run-time library's own detection
    return __builtin_cpu_supports("avx2") != 0;
}
const bool CPU_HAS_AVX2 = detectAvx2();
#endif

// Stages s and s + 1 of a row (h = 2^(s-1) >= 2): per group of four elements
// x0 = base + j, x1 = x0 + h, x2 = x0 + 2h, x3 = x2 + h, stage s pairs (x0, x1) and (x2, x3)
// with twiddle j, stage s + 1 pairs (x0, x2) with twiddle j and (x1, x3) with twiddle j + h.
void fusedRowStages(Complex* x, int n, int s, const Complex* wa, const Complex* wb, bool wide) {
    (void)wide;  // only read where AVX2 code is built
    const int h = 1 << (s - 1);
    const int m = 2 * h;
#if defined(PELLAX_FFT_AVX2)
    if (wide && h >= 4) {
        fusedRowStagesAvx2(x, n, s, wa, wb);
        return;
    }
#endif
    for (int base = 0; base < n; base += 2 * m) {
        Complex* p0 = x + base;
        Complex* p1 = p0 + h;
        Complex* p2 = p0 + m;
        Complex* p3 = p2 + h;
#if defined(__SSE2__)
        for (int j = 0; j < h; j += 2) {
            __m128 x0 = load2(p0 + j);
            __m128 x1 = load2(p1 + j);
            __m128 x2 = load2(p2 + j);
            __m128 x3 = load2(p3 + j);
            const __m128 a = load2(wa + j);
            const __m128 ar = realParts(a);
            const __m128 ai = imaginaryParts(a);
            butterfly2(x0, x1, ar, ai);
            butterfly2(x2, x3, ar, ai);
            const __m128 b0 = load2(wb + j);
            const __m128 b1 = load2(wb + j + h);
            butterfly2(x0, x2, realParts(b0), imaginaryParts(b0));
            butterfly2(x1, x3, realParts(b1), imaginaryParts(b1));
            store2(p0 + j, x0);
            store2(p1 + j, x1);
            store2(p2 + j, x2);
            store2(p3 + j, x3);
        }
#else
        for (int j = 0; j < h; ++j) {
            butterfly(p0[j], p1[j], wa[j]);
            butterfly(p2[j], p3[j], wa[j]);
            butterfly(p0[j], p2[j], wb[j]);
            butterfly(p1[j], p3[j], wb[j + h]);
        }
#endif
    }
}

// One stage s of a block of columns: rows (base + j, base + j + h) with twiddle j.
void columnStage(Complex* data, std::size_t stride, int columns, int length, int s, const Complex* w, bool wide) {
    (void)wide;  // only read where AVX2 code is built
    const int h = 1 << (s - 1);
    const int m = 2 * h;
    int first = 0;  // columns before this one are done
#if defined(PELLAX_FFT_AVX2)
    if (wide && columns >= 4) {
        columnStageAvx2(data, stride, columns, length, s, w);
        first = columns & ~3;
    }
#endif
    if (first == columns)
        return;
    for (int base = 0; base < length; base += m) {
        for (int j = 0; j < h; ++j) {
            Complex* p0 = data + static_cast<std::size_t>(base + j) * stride;
            Complex* p1 = p0 + static_cast<std::size_t>(h) * stride;
            int c = first;
#if defined(__SSE2__)
            const __m128 wr = _mm_set1_ps(w[j].re);
            const __m128 wi = _mm_set1_ps(w[j].im);
            for (; c + 2 <= columns; c += 2) {
                __m128 x0 = load2(p0 + c);
                __m128 x1 = load2(p1 + c);
                butterfly2(x0, x1, wr, wi);
                store2(p0 + c, x0);
                store2(p1 + c, x1);
            }
#endif
            for (; c < columns; ++c)
                butterfly(p0[c], p1[c], w[j]);
        }
    }
}

// Stages s and s + 1 of a block of columns, grouped as in fusedRowStages but over rows.
void fusedColumnStages(Complex* data, std::size_t stride, int columns, int length, int s, const Complex* wa,
                       const Complex* wb, bool wide) {
    (void)wide;  // only read where AVX2 code is built
    const int h = 1 << (s - 1);
    const int m = 2 * h;
    const std::size_t hs = static_cast<std::size_t>(h) * stride;
    const std::size_t ms = static_cast<std::size_t>(m) * stride;
    int first = 0;  // columns before this one are done
#if defined(PELLAX_FFT_AVX2)
    if (wide && columns >= 4) {
        fusedColumnStagesAvx2(data, stride, columns, length, s, wa, wb);
        first = columns & ~3;
    }
#endif
    if (first == columns)
        return;
    for (int base = 0; base < length; base += 2 * m) {
        for (int j = 0; j < h; ++j) {
            Complex* p0 = data + static_cast<std::size_t>(base + j) * stride;
            Complex* p1 = p0 + hs;
            Complex* p2 = p0 + ms;
            Complex* p3 = p2 + hs;
            int c = first;
#if defined(__SSE2__)
            const __m128 ar = _mm_set1_ps(wa[j].re);
            const __m128 ai = _mm_set1_ps(wa[j].im);
            const __m128 b0r = _mm_set1_ps(wb[j].re);
            const __m128 b0i = _mm_set1_ps(wb[j].im);
            const __m128 b1r = _mm_set1_ps(wb[j + h].re);
            const __m128 b1i = _mm_set1_ps(wb[j + h].im);
            for (; c + 2 <= columns; c += 2) {
                __m128 x0 = load2(p0 + c);
                __m128 x1 = load2(p1 + c);
                __m128 x2 = load2(p2 + c);
                __m128 x3 = load2(p3 + c);
                butterfly2(x0, x1, ar, ai);
                butterfly2(x2, x3, ar, ai);
                butterfly2(x0, x2, b0r, b0i);
                butterfly2(x1, x3, b1r, b1i);
                store2(p0 + c, x0);
                store2(p1 + c, x1);
                store2(p2 + c, x2);
                store2(p3 + c, x3);
            }
#endif
            for (; c < columns; ++c) {
                butterfly(p0[c], p1[c], wa[j]);
                butterfly(p2[c], p3[c], wa[j]);
                butterfly(p0[c], p2[c], wb[j]);
                butterfly(p1[c], p3[c], wb[j + h]);
            }
        }
    }
}

}  // namespace

bool wideRegistersAvailable() {
#if defined(PELLAX_FFT_AVX2)
    return CPU_HAS_AVX2;
#else
    return false;
#endif
}

int nextPowerOfTwo(int n) {
    if (n > (1 << 30))
        throw std::length_error("nextPowerOfTwo: no int power of two that large");
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

int floorLog2(int n) {
    int log = 0;
    while (n > 1) {
        n /= 2;
        ++log;
    }
    return log;
}

int reverseBits(int i, int n) {
    const int bits = floorLog2(n);
    int r = 0;
    for (int k = 0; k < bits; ++k) {
        r = (r << 1) | (i & 1);
        i >>= 1;
    }
    return r;
}

FFTPlan1D::FFTPlan1D(int length) : n(length) {
    reversal.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        reversal[static_cast<std::size_t>(i)] = reverseBits(i, n);

    const int stages = floorLog2(n);
    butterflies.reserve(static_cast<std::size_t>(stages + 1) * static_cast<std::size_t>(n));
    for (int s = 1; s <= stages; ++s) {
        const int m = 1 << s;
        const double angle = TWO_PI / m;
        const Complex step{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        Complex w{1.0f, 0.0f};
        for (int j = 0; j < m / 2; ++j) {
            for (int k = j; k < n; k += m)
                butterflies.push_back(Butterfly{k + m / 2, k, w});
            w = w * step;
        }
    }
}

FFTPlan2D::FFTPlan2D(int a, int b) : padded_width(a), padded_height(b) {
    FFTPlan1D rows(a);
    FFTPlan1D columns(b);
    x_reversal = std::move(rows.reversal);
    row_butterflies = std::move(rows.butterflies);
    y_reversal = std::move(columns.reversal);
    column_butterflies = std::move(columns.butterflies);
    for (Butterfly& bf : column_butterflies) {
        bf.high *= a;
        bf.low *= a;
    }
}

StageTwiddles::StageTwiddles(const std::vector<Butterfly>& butterflies, int n, FFTRegisters registers)
    : length(n), stages(floorLog2(n)), wide(registers == FFTRegisters::Widest && wideRegistersAvailable()) {
    if (butterflies.size() != static_cast<std::size_t>(n / 2) * static_cast<std::size_t>(stages))
        throw std::out_of_range("StageTwiddles: butterfly list does not fit the length");
    values.reserve(static_cast<std::size_t>(n));
    // Stage s occupies n / 2 entries of the list, grouped by twiddle: n / m entries each.
    for (int s = 1; s <= stages; ++s) {
        const int m = 1 << s;
        const std::size_t offset = static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(n / 2);
        for (int j = 0; j < m / 2; ++j)
            values.push_back(butterflies[offset + static_cast<std::size_t>(j) * static_cast<std::size_t>(n / m)].twiddle);
    }
}

void transformRow(Complex* x, const StageTwiddles& tw) {
    const int n = tw.length;
    const int stages = tw.stages;
    int s = 1;
    if (stages % 2 == 1) {
        const Complex w = tw.stage(1)[0];
        int base = 0;
#if defined(__SSE2__)
        // Two neighbouring pairs per step: lows (x0, x2) against highs (x1, x3).
        const __m128 wr = _mm_set1_ps(w.re);
        const __m128 wi = _mm_set1_ps(w.im);
        for (; base + 4 <= n; base += 4) {
            const __m128 v01 = load2(x + base);
            const __m128 v23 = load2(x + base + 2);
            __m128 low = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(1, 0, 1, 0));
            __m128 high = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 2, 3, 2));
            butterfly2(low, high, wr, wi);
            store2(x + base, _mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0)));
            store2(x + base + 2, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2)));
        }
#endif
        for (; base < n; base += 2)
            butterfly(x[base], x[base + 1], w);
        s = 2;
    } else if (stages >= 2) {
        // Stages 1 and 2 on groups of four neighbours.
        const Complex w1 = tw.stage(1)[0];
        const Complex* w2 = tw.stage(2);
#if defined(__SSE2__)
        const __m128 w1r = _mm_set1_ps(w1.re);
        const __m128 w1i = _mm_set1_ps(w1.im);
        const __m128 v2 = load2(w2);
        const __m128 w2r = realParts(v2);
        const __m128 w2i = imaginaryParts(v2);
        for (int base = 0; base < n; base += 4) {
            const __m128 v01 = load2(x + base);
            const __m128 v23 = load2(x + base + 2);
            // Stage 1: (x0, x1) and (x2, x3).
            __m128 low = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(1, 0, 1, 0));
            __m128 high = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 2, 3, 2));
            butterfly2(low, high, w1r, w1i);
            // Stage 2: (x0, x2) with w2[0] and (x1, x3) with w2[1].
            __m128 low2 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0));
            __m128 high2 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2));
            butterfly2(low2, high2, w2r, w2i);
            store2(x + base, low2);
            store2(x + base + 2, high2);
        }
#else
        for (int base = 0; base < n; base += 4) {
            Complex x0 = x[base];
            Complex x1 = x[base + 1];
            Complex x2 = x[base + 2];
            Complex x3 = x[base + 3];
            butterfly(x0, x1, w1);
            butterfly(x2, x3, w1);
            butterfly(x0, x2, w2[0]);
            butterfly(x1, x3, w2[1]);
            x[base] = x0;
            x[base + 1] = x1;
            x[base + 2] = x2;
            x[base + 3] = x3;
        }
#endif
        s = 3;
    }
    for (; s + 1 <= stages; s += 2)
        fusedRowStages(x, n, s, tw.stage(s), tw.stage(s + 1), tw.wide);
}

void transformColumnBlock(Complex* data, std::size_t stride, int columns, const StageTwiddles& tw) {
    const int length = tw.length;
    const int stages = tw.stages;
    int s = 1;
    if (stages % 2 == 1) {
        columnStage(data, stride, columns, length, 1, tw.stage(1), tw.wide);
        s = 2;
    }
    for (; s + 1 <= stages; s += 2)
        fusedColumnStages(data, stride, columns, length, s, tw.stage(s), tw.stage(s + 1), tw.wide);
}

void transformColumns(const StageTwiddles& tw, ComplexArray& data, int x_begin, int x_end,
                      TaskProgress* progress) {
    const int a = data.getWidth();
    const int b = data.getHeight();
    const std::size_t stride = static_cast<std::size_t>(a);
    x_begin = std::max(x_begin, 0);
    x_end = std::min(x_end, a);
    if (x_end <= x_begin)
        return;
    if (a < PARALLEL_COLUMNS) {
        transformColumnBlock(data.data() + x_begin, stride, x_end - x_begin, tw);
        if (progress)
            progress->increment(x_end - x_begin);
        return;
    }
    // Rows of a power-of-two width lie a power of two apart, so the elements of a column
    // block would all compete for the same few cache sets. Each block is therefore copied
    // into a contiguous buffer, transformed there within the second-level cache, and copied
    // back.
    const int blocks = (x_end - x_begin + COLUMN_BLOCK - 1) / COLUMN_BLOCK;
    Complex* base = data.data();
#pragma omp parallel
    {
        std::vector<Complex> buffer(static_cast<std::size_t>(COLUMN_BLOCK) * static_cast<std::size_t>(b));
#pragma omp for schedule(static)
        for (int i = 0; i < blocks; ++i) {
            const int c0 = x_begin + i * COLUMN_BLOCK;
            const int columns = std::min(c0 + COLUMN_BLOCK, x_end) - c0;
            const std::size_t row_bytes = static_cast<std::size_t>(columns) * sizeof(Complex);
            for (int y = 0; y < b; ++y)
                std::memcpy(buffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns),
                            base + static_cast<std::size_t>(y) * stride + c0, row_bytes);
            transformColumnBlock(buffer.data(), static_cast<std::size_t>(columns), columns, tw);
            for (int y = 0; y < b; ++y)
                std::memcpy(base + static_cast<std::size_t>(y) * stride + c0,
                            buffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns), row_bytes);
            if (progress)
                progress->increment(columns);
        }
    }
}

void quarterConjugateProduct(const Complex* x, const Complex* y, Complex* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    // y * x in registers: the same products as x * y, and sums of the same two terms.
    const __m128 factors = _mm_set_ps(-0.25f, 0.25f, -0.25f, 0.25f);
    for (; i + 2 <= n; i += 2) {
        const __m128 w = load2(y + i);
        const __m128 p = multiply(realParts(w), imaginaryParts(w), load2(x + i));
        store2(out + i, _mm_mul_ps(factors, p));
    }
#endif
    for (; i < n; ++i) {
        const Complex p = x[i] * y[i];
        out[i] = Complex{0.25f * p.re, -0.25f * p.im};
    }
}

void transform2D(const FFTPlan2D& plan, ComplexArray& data, TaskProgress* progress) {
    checkShape(plan, data);
    const int a = plan.padded_width;
    const int b = plan.padded_height;
    const StageTwiddles rows(plan.row_butterflies, a, plan.registers);
    const StageTwiddles columns(plan.column_butterflies, b, plan.registers);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < b; ++y) {
        transformRow(data.row(y), rows);
        if (progress)
            progress->increment();
    }
    transformColumns(columns, data, 0, a, progress);
}

namespace {

// Copies input into bit-reversed places through `convert`, each row followed at once by its
// row butterflies while it is in cache, then runs the column pass.
template <typename Convert>
void permuteAndTransform(const FFTPlan2D& plan, const ComplexArray& input, ComplexArray& output,
                         TaskProgress* progress, Convert convert) {
    checkInput(plan, input);
    const int a = plan.padded_width;
    const int b = plan.padded_height;
    output.resize(a, b);
    checkShape(plan, output);
    const StageTwiddles rows(plan.row_butterflies, a, plan.registers);
    const StageTwiddles columns(plan.column_butterflies, b, plan.registers);
    const int* x_reversal = plan.x_reversal.data();
    const int* y_reversal = plan.y_reversal.data();
#pragma omp parallel for schedule(static)
    for (int j = 0; j < b; ++j) {
        Complex* out_row = output.row(y_reversal[j]);
        const Complex* in_row = input.row(j);
        for (int k = 0; k < a; ++k)
            out_row[x_reversal[k]] = convert(in_row[k]);
        transformRow(out_row, rows);
        if (progress)
            progress->increment();
    }
    transformColumns(columns, output, 0, a, progress);
}

}  // namespace

void forwardTransform(const FFTPlan2D& plan, const ComplexArray& input, ComplexArray& output,
                      TaskProgress* progress) {
    const float scale = plan.input_scale;
    permuteAndTransform(plan, input, output, progress,
                        [scale](Complex v) { return Complex{v.re * scale, v.im * scale}; });
}

void inverseTransform(const FFTPlan2D& plan, const ComplexArray& input, ComplexArray& output,
                      TaskProgress* progress) {
    permuteAndTransform(plan, input, output, progress,
                        [](Complex v) { return Complex{0.25f * v.re, -0.25f * v.im}; });
}

}  // namespace pellax
