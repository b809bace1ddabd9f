/*
 * Computes the unnormalised positive-exponent complex DFT on FFT_LANES sequences at once, for
 * lengths whose only prime factors are 2, 3 and 5. The FFTPlan constructor splits the length into
 * radices and precomputes each stage's twiddles. transform runs the stages, alternating between
 * the caller's buffers and the work buffers. Each stage runs through a function picked per radix
 * and, on x86 with GCC, by a run-time AVX2 check. FFTBlock transposes up to FFT_LANES rows or
 * strided columns of Complex into the lane-interleaved split layout, runs the plan and writes the
 * results back; a block keeps a reference to its plan, which must outlive it.
 */
#include "filters/fft.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/core_constants.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The stages are built twice, for AVX2 and for the baseline, and the processor picks at run
// time. Only additions, subtractions and multiplications are used (AVX2 has no fused
// multiply-add), each lane doing the same operations in the same order, so both give the
// same bits.
#define PELLAX_FFT_AVX2 1
#endif

#if defined(__GNUC__)
// Forced inlining puts radixStage's body inside each wrapper, so it is compiled with that
// wrapper's instruction set.
#define PELLAX_FFT_INLINE inline __attribute__((always_inline))
#else
#define PELLAX_FFT_INLINE inline
#endif

namespace pellax {

namespace {

constexpr int LANES = FFT_LANES;

// One stage of radix P: for each of the `stride` interleaved sequences q of length `span` and
// each j < m = span / P, the P values at j + r m (r < P) go through a length-P DFT, output u
// times the twiddle exp(+2 pi i j u / span), and land at u + P j of the sequence q + stride u
// of length m that the next stage transforms. Elements are groups of stride * LANES floats,
// so the inner loop is long and contiguous.
template <int P>
PELLAX_FFT_INLINE void radixStage(int span, int stride, const float* twr, const float* twi, const float* xr,
                                  const float* xi, float* yr, float* yi) {
    const int m = span / P;
    // An element group is stride * LANES contiguous floats; for stride 4 and 8 lanes that is 32,
    // and span groups of run floats always total n * LANES.
    const std::size_t run = static_cast<std::size_t>(stride) * LANES;
    for (int j = 0; j < m; ++j) {
        const float* ar[P];
        const float* ai[P];
        float* br[P];
        float* bi[P];
        float wr[P];
        float wi[P];
        for (int r = 0; r < P; ++r) {
            // Inputs are m groups apart and outputs adjacent: for P = 4, span 60 (m = 15) and j =
            // 2, groups 2, 17, 32 and 47 are read and 8 to 11 written.
            const std::size_t in = static_cast<std::size_t>(j + r * m) * run;
            const std::size_t out = static_cast<std::size_t>(P * j + r) * run;
            ar[r] = xr + in;
            ai[r] = xi + in;
            br[r] = yr + out;
            bi[r] = yi + out;
            // Only twiddles for u >= 1 are stored, P - 1 per j in the constructor's push order,
            // hence the - 1. The r = 0 entry is never read, because output 0 is stored
            // unmultiplied.
            wr[r] = r == 0 ? 1.0f : twr[j * (P - 1) + r - 1];
            wi[r] = r == 0 ? 0.0f : twi[j * (P - 1) + r - 1];
        }
#pragma omp simd
        for (std::size_t i = 0; i < run; ++i) {
            float yre[P];
            float yim[P];
            if constexpr (P == 2) {
                yre[0] = ar[0][i] + ar[1][i];
                yim[0] = ai[0][i] + ai[1][i];
                yre[1] = ar[0][i] - ar[1][i];
                yim[1] = ai[0][i] - ai[1][i];
            } else if constexpr (P == 3) {
                // With w = exp(+2 pi i / 3) = -1/2 + i S, outputs 1 and 2 are x0 - t/2 plus or
                // minus i S d, where t and d are the sum and difference of x1 and x2.
                constexpr float S = 0.866025403784438647f;  // sin(2 pi / 3)
                const float tr = ar[1][i] + ar[2][i];
                const float ti = ai[1][i] + ai[2][i];
                const float dr = ar[1][i] - ar[2][i];
                const float di = ai[1][i] - ai[2][i];
                const float mr = ar[0][i] - 0.5f * tr;
                const float mi = ai[0][i] - 0.5f * ti;
                yre[0] = ar[0][i] + tr;
                yim[0] = ai[0][i] + ti;
                yre[1] = mr - S * di;
                yim[1] = mi + S * dr;
                yre[2] = mr + S * di;
                yim[2] = mi - S * dr;
            } else if constexpr (P == 4) {
                // Two radix-2 butterflies on inputs (0, 2) and (1, 3); the odd difference turned
                // by +i, the positive exponent's quarter turn, gives outputs 1 and 3.
                const float t0r = ar[0][i] + ar[2][i];
                const float t0i = ai[0][i] + ai[2][i];
                const float t1r = ar[0][i] - ar[2][i];
                const float t1i = ai[0][i] - ai[2][i];
                const float t2r = ar[1][i] + ar[3][i];
                const float t2i = ai[1][i] + ai[3][i];
                const float t3r = ar[1][i] - ar[3][i];
                const float t3i = ai[1][i] - ai[3][i];
                yre[0] = t0r + t2r;
                yim[0] = t0i + t2i;
                yre[2] = t0r - t2r;
                yim[2] = t0i - t2i;
                yre[1] = t1r - t3i;  // t1 + i t3
                yim[1] = t1i + t3r;
                yre[3] = t1r + t3i;  // t1 - i t3
                yim[3] = t1i - t3r;
            } else {
                static_assert(P == 5, "radix 2, 3, 4 or 5");
                // Inputs 1 and 4, and 2 and 3, are paired into sums and differences. Outputs u and
                // 5 - u therefore share the cosine-weighted part p and differ only in the sign of
                // i q.
                constexpr float C1 = 0.309016994374947424f;   // cos(2 pi / 5)
                constexpr float C2 = -0.809016994374947424f;  // cos(4 pi / 5)
                constexpr float S1 = 0.951056516295153572f;   // sin(2 pi / 5)
                constexpr float S2 = 0.587785252292473129f;   // sin(4 pi / 5)
                const float t1r = ar[1][i] + ar[4][i];
                const float t1i = ai[1][i] + ai[4][i];
                const float t2r = ar[2][i] + ar[3][i];
                const float t2i = ai[2][i] + ai[3][i];
                const float d1r = ar[1][i] - ar[4][i];
                const float d1i = ai[1][i] - ai[4][i];
                const float d2r = ar[2][i] - ar[3][i];
                const float d2i = ai[2][i] - ai[3][i];
                const float p1r = ar[0][i] + C1 * t1r + C2 * t2r;
                const float p1i = ai[0][i] + C1 * t1i + C2 * t2i;
                const float p2r = ar[0][i] + C2 * t1r + C1 * t2r;
                const float p2i = ai[0][i] + C2 * t1i + C1 * t2i;
                const float q1r = S1 * d1r + S2 * d2r;
                const float q1i = S1 * d1i + S2 * d2i;
                const float q2r = S2 * d1r - S1 * d2r;
                const float q2i = S2 * d1i - S1 * d2i;
                yre[0] = ar[0][i] + t1r + t2r;
                yim[0] = ai[0][i] + t1i + t2i;
                yre[1] = p1r - q1i;  // p1 + i q1
                yim[1] = p1i + q1r;
                yre[4] = p1r + q1i;  // p1 - i q1
                yim[4] = p1i - q1r;
                yre[2] = p2r - q2i;  // p2 + i q2
                yim[2] = p2i + q2r;
                yre[3] = p2r + q2i;  // p2 - i q2
                yim[3] = p2i - q2r;
            }
            br[0][i] = yre[0];
            bi[0][i] = yim[0];
            // Output 0's twiddle is 1, so it is stored as is; each other output gets the textbook
            // complex product.
            for (int u = 1; u < P; ++u) {
                br[u][i] = yre[u] * wr[u] - yim[u] * wi[u];
                bi[u][i] = yre[u] * wi[u] + yim[u] * wr[u];
            }
        }
    }
}

using StageFunction = void (*)(int, int, const float*, const float*, const float*, const float*, float*, float*);

template <int P>
void plainStage(int span, int stride, const float* twr, const float* twi, const float* xr, const float* xi, float* yr,
                float* yi) {
    radixStage<P>(span, stride, twr, twi, xr, xi, yr, yi);
}

#if defined(PELLAX_FFT_AVX2)
template <int P>
__attribute__((target("avx2"))) void avx2Stage(int span, int stride, const float* twr, const float* twi,
                                               const float* xr, const float* xi, float* yr, float* yi) {
    radixStage<P>(span, stride, twr, twi, xr, xi, yr, yi);
}

bool detectAvx2() {
    __builtin_cpu_init();  // may run before the run-time library's own detection
    return __builtin_cpu_supports("avx2") != 0;
}
// Evaluated once during static initialisation, so each later stage lookup is a flag test.
const bool CPU_HAS_AVX2 = detectAvx2();
#endif

template <int P>
StageFunction stageFunction() {
#if defined(PELLAX_FFT_AVX2)
    if (CPU_HAS_AVX2)
        return &avx2Stage<P>;
#endif
    return &plainStage<P>;
}

// Any radix other than 2, 3 or 4 gets the radix-5 stage; the constructor produces only 2, 3, 4 and
// 5.
StageFunction stageFor(int radix) {
    switch (radix) {
    case 2:
        return stageFunction<2>();
    case 3:
        return stageFunction<3>();
    case 4:
        return stageFunction<4>();
    default:
        return stageFunction<5>();
    }
}

}  // namespace

// The n <= 0 test comes first because 0 would never leave the division loop. n = 1 passes and gets
// a plan with no stages.
bool isFFTLength(int n) {
    if (n <= 0)
        return false;
    for (int p : {2, 3, 5})
        while (n % p == 0)
            n /= p;
    return n == 1;
}

int nextFFTLength(int n) {
    // Searches upward from max(n, 1): 7 gives 8, 11 gives 12, and n <= 1 gives 1. Breaking at
    // INT_MAX keeps the increment from overflowing.
    for (int m = std::max(n, 1); m > 0; ++m) {
        if (isFFTLength(m))
            return m;
        if (m == INT_MAX)
            break;
    }
    throw std::length_error("nextFFTLength: no transform length that large");
}

FFTPlan::FFTPlan(int n) : n_(n) {
    if (!isFFTLength(n))
        throw std::invalid_argument("FFTPlan: length must have only the factors 2, 3 and 5");
    std::vector<int> radices;
    int rest = n;
    // Radix 4 is taken as often as possible, leaving at most one factor 2; 60 becomes radices 4, 3
    // and 5.
    while (rest % 4 == 0) {
        radices.push_back(4);
        rest /= 4;
    }
    for (int p : {2, 3, 5})
        while (rest % p == 0) {
            radices.push_back(p);
            rest /= p;
        }
    // Each stage divides span by its radix and multiplies stride by it, so span * stride stays n.
    // For 60 the stages are (60, 1), (15, 4) and (5, 12), with 45, 10 and 4 twiddles.
    int span = n;
    int stride = 1;
    for (int p : radices) {
        Stage stage;
        stage.radix = p;
        stage.span = span;
        stage.stride = stride;
        const int m = span / p;
        stage.twiddle_re.reserve(static_cast<std::size_t>(m) * static_cast<std::size_t>(p - 1));
        stage.twiddle_im.reserve(static_cast<std::size_t>(m) * static_cast<std::size_t>(p - 1));
        for (int j = 0; j < m; ++j)
            for (int u = 1; u < p; ++u) {
                // j u < span: the angle is exact to double's precision before rounding to float.
                const double angle = TWO_PI * static_cast<double>(j * u) / static_cast<double>(span);
                stage.twiddle_re.push_back(static_cast<float>(std::cos(angle)));
                stage.twiddle_im.push_back(static_cast<float>(std::sin(angle)));
            }
        stages_.push_back(std::move(stage));
        span = m;
        stride *= p;
    }
}

void FFTPlan::transform(float* re, float* im, float* work_re, float* work_im) const {
    float* xr = re;
    float* xi = im;
    float* yr = work_re;
    float* yi = work_im;
    for (const Stage& stage : stages_) {
        stageFor(stage.radix)(stage.span, stage.stride, stage.twiddle_re.data(), stage.twiddle_im.data(), xr, xi, yr,
                              yi);
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    // After an odd number of stages the result sits in the work buffers and is copied back. This
    // happens for 60 with three stages, but not for 8 with radices 4 and 2; length 1 runs no
    // stage.
    if (xr != re) {
        const std::size_t bytes = static_cast<std::size_t>(n_) * LANES * sizeof(float);
        std::memcpy(re, xr, bytes);
        std::memcpy(im, xi, bytes);
    }
}

// The float buffers take their size from rows_, which works only because rows_ is declared before
// them and so is built first. Each holds n * FFT_LANES floats.
FFTBlock::FFTBlock(const FFTPlan& plan)
    : plan_(plan),
      rows_(static_cast<std::size_t>(plan.length()) * LANES),
      re_(rows_.size()),
      im_(rows_.size()),
      work_re_(rows_.size()),
      work_im_(rows_.size()) {}

void FFTBlock::transformRows(int count) {
    const int n = plan_.length();
    // Element k of row r goes to lane r of group k; count above FFT_LANES would write past the
    // group.
    for (int k = 0; k < n; ++k) {
        float* re = re_.data() + static_cast<std::size_t>(k) * LANES;
        float* im = im_.data() + static_cast<std::size_t>(k) * LANES;
        int r = 0;
        for (; r < count; ++r) {
            const Complex v =
                rows_[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)];
            re[r] = v.re;
            im[r] = v.im;
        }
        for (; r < LANES; ++r) {  // unused lanes: zeros, never slow denormals or NaN
            re[r] = 0.0f;
            im[r] = 0.0f;
        }
    }
    run();
    // Only the loaded rows are written back; the zero lanes' results are dropped.
    for (int k = 0; k < n; ++k) {
        const float* re = re_.data() + static_cast<std::size_t>(k) * LANES;
        const float* im = im_.data() + static_cast<std::size_t>(k) * LANES;
        for (int r = 0; r < count; ++r)
            rows_[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] =
                Complex{re[r], im[r]};
    }
}

// Column c goes to lane c, and row k of it is read from first + k * stride.
void FFTBlock::transformColumns(Complex* first, std::size_t stride, int count) {
    const int n = plan_.length();
    for (int k = 0; k < n; ++k) {
        const Complex* in = first + static_cast<std::size_t>(k) * stride;
        float* re = re_.data() + static_cast<std::size_t>(k) * LANES;
        float* im = im_.data() + static_cast<std::size_t>(k) * LANES;
        int c = 0;
        for (; c < count; ++c) {
            re[c] = in[c].re;
            im[c] = in[c].im;
        }
        for (; c < LANES; ++c) {
            re[c] = 0.0f;
            im[c] = 0.0f;
        }
    }
    run();
    for (int k = 0; k < n; ++k) {
        Complex* out = first + static_cast<std::size_t>(k) * stride;
        const float* re = re_.data() + static_cast<std::size_t>(k) * LANES;
        const float* im = im_.data() + static_cast<std::size_t>(k) * LANES;
        for (int c = 0; c < count; ++c)
            out[c] = Complex{re[c], im[c]};
    }
}

void FFTBlock::run() {
    plan_.transform(re_.data(), im_.data(), work_re_.data(), work_im_.data());
}

// The range is clamped to the array's width, so an empty or outside range makes no runs. For
// example, width 100 and range 0 to 100 give 13 tiles, the last of 4 columns; rows lie width
// elements apart.
void transformColumns(const FFTPlan& plan, ComplexArray& data, int x_begin, int x_end, TaskProgress* progress) {
    if (data.getHeight() != plan.length())
        throw std::out_of_range("transformColumns: array does not match the plan");
    const std::size_t stride = static_cast<std::size_t>(data.getWidth());
    Complex* base = data.data();
    forEachFFTBlock(
        plan, std::max(x_begin, 0), std::min(x_end, data.getWidth()), progress,
        [&](FFTBlock& block, int first, int count) { block.transformColumns(base + first, stride, count); });
}

}  // namespace pellax
