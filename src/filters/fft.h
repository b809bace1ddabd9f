#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "filters/array2d.h"
#include "util/task_progress.h"

namespace pellax {

// Single-precision complex value with the plain textbook arithmetic (no special handling of
// infinities, unlike std::complex), so every transform rounds the same way everywhere.
struct Complex {
    float re;
    float im;
};

inline Complex operator+(Complex a, Complex b) {
    return Complex{a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b) {
    return Complex{a.re - b.re, a.im - b.im};
}
inline Complex operator*(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Complex arrays are large (hundreds of MiB for an 8K convolution) and short-lived; their
// elements are left unset until first written.
using ComplexArray = Array2D<Complex, LargeBufferAllocator<Complex>>;

// Whether n > 0 has no prime factor other than 2, 3 and 5.
bool isFFTLength(int n);
// The smallest such length not below n (1 for n <= 1). Throws std::length_error when it would
// not fit an int.
int nextFFTLength(int n);

// Sequences a transform runs side by side: one register's worth of floats per element, so
// every butterfly works on whole registers.
constexpr int FFT_LANES = 8;

// The unnormalised discrete Fourier transform of length n with the positive exponent,
// X[k] = sum_t x[t] exp(+2 pi i t k / n), for n with the factors 2, 3 and 5 only, in
// Stockham's self-sorting arrangement (no digit reversal): radix-4 stages first, then 2, 3
// and 5, each reading one buffer and writing the other.
// Cooley, J. W., Tukey, J. W. (1965), "An algorithm for the machine calculation of complex
// Fourier series", Math. Comp. 19; the self-sorting order after Stockham, T. G. (1966),
// "High-speed convolution and correlation", AFIPS Spring Joint Computer Conf. 28.
class FFTPlan {
public:
    // Throws std::invalid_argument when n is not such a length.
    explicit FFTPlan(int n);

    int length() const { return n_; }

    // Transforms FFT_LANES sequences held side by side in split form: element k of sequence c
    // at re[k * FFT_LANES + c] and im[k * FFT_LANES + c]. work_re and work_im are as large and
    // their contents are lost. The result is left in re and im.
    void transform(float* re, float* im, float* work_re, float* work_im) const;

private:
    struct Stage {
        int radix = 0;
        int span = 0;    // length of each sub-transform this stage starts
        int stride = 0;  // sub-transforms side by side (product of the earlier radices)
        // exp(+2 pi i j u / span) for j < span / radix, u = 1 .. radix - 1, at j * (radix - 1) + u - 1.
        std::vector<float> twiddle_re;
        std::vector<float> twiddle_im;
    };
    int n_ = 0;
    std::vector<Stage> stages_;
};

// Buffers for one thread's transforms of up to FFT_LANES rows (or columns) of a plan's length.
class FFTBlock {
public:
    explicit FFTBlock(const FFTPlan& plan);

    // Row r's buffer (natural order, plan.length() elements), to fill and read back.
    Complex* row(int r) {
        return rows_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(plan_.length());
    }
    // Transforms rows 0 .. count - 1 in place; the buffers of the others are not read.
    void transformRows(int count);
    // Transforms `count` (<= FFT_LANES) adjacent columns starting at `first`, rows `stride`
    // elements apart, in place.
    void transformColumns(Complex* first, std::size_t stride, int count);

private:
    void run();

    const FFTPlan& plan_;
    std::vector<Complex> rows_;
    std::vector<float> re_, im_, work_re_, work_im_;
};

// Runs work(block, first, count) for the runs of up to FFT_LANES indices that cover
// [begin, end), spread over the threads, each thread with a block of its own. A progress step
// per index; once the pass is cancelled the runs not yet started are skipped, and
// PassCancelled is thrown after the threads have stopped (never from inside them).
template <typename Work>
void forEachFFTBlock(const FFTPlan& plan, int begin, int end, TaskProgress* progress, const Work& work) {
    const int runs = end > begin ? (end - begin + FFT_LANES - 1) / FFT_LANES : 0;
#pragma omp parallel
    {
        FFTBlock block(plan);
#pragma omp for schedule(dynamic)
        for (int i = 0; i < runs; ++i) {
            if (progress && progress->cancelRequested())
                continue;
            const int first = begin + i * FFT_LANES;
            const int count = std::min(FFT_LANES, end - first);
            work(block, first, count);
            if (progress)
                progress->increment(count);
        }
    }
    if (progress)
        progress->throwIfCancelled();
}

// Transforms columns [x_begin, x_end) of data (as tall as the plan is long) in place, tiles of
// FFT_LANES columns, through forEachFFTBlock.
void transformColumns(const FFTPlan& plan, ComplexArray& data, int x_begin, int x_end, TaskProgress* progress);

// Transforms rows [y_begin, y_end) that load(y, row) writes into a buffer (plan.length()
// elements) and store(y, row) takes back, FFT_LANES rows at a time, through forEachFFTBlock.
// load and store are called from several threads at once, for different rows.
template <typename Load, typename Store>
void transformRows(const FFTPlan& plan, int y_begin, int y_end, TaskProgress* progress, const Load& load,
                   const Store& store) {
    forEachFFTBlock(plan, y_begin, y_end, progress, [&](FFTBlock& block, int first, int count) {
        for (int r = 0; r < count; ++r)
            load(first + r, block.row(r));
        block.transformRows(count);
        for (int r = 0; r < count; ++r)
            store(first + r, static_cast<const Complex*>(block.row(r)));
    });
}

}  // namespace pellax
