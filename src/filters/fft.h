#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/array2d.h"

namespace pellax {

class TaskProgress;

// Single-precision complex value with the plain textbook arithmetic (no special handling of
// infinities, unlike std::complex), so every transform rounds the same way everywhere.
struct Complex {
    float re;
    float im;
};

inline Complex operator+(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Complex arrays are large (64 MiB for a full-HD convolution) and short-lived.
using ComplexArray = Array2D<Complex, LargeBufferAllocator<Complex>>;

// One radix-2 step: t = twiddle * x[high]; x[high] = x[low] - t; x[low] = x[low] + t.
struct Butterfly {
    std::int32_t high;
    std::int32_t low;
    Complex twiddle;
};
static_assert(sizeof(Butterfly) == 16, "butterfly lists are packed 16-byte records");

// The registers the transform passes use: the widest the processor has (AVX2, else SSE2)
// or SSE2 only. Both give identical results; the choice is part of each plan so that the
// two can be compared.
enum class FFTRegisters { Widest, Narrow };
// Whether Widest means wider registers than Narrow on this processor.
bool wideRegistersAvailable();

// The smallest power of two not below n; 1 for n <= 1.
int nextPowerOfTwo(int n);
// How often n can be halved while it is above 1 (0 for n <= 1).
int floorLog2(int n);
// The lowest floorLog2(n) bits of i, in reverse order.
int reverseBits(int i, int n);

// Radix-2 transform of length n (a power of two): bit-reversal table and the butterfly list
// in execution order, stage by stage. Twiddles are accumulated in single precision along a
// stage, so their rounding is part of the transform's definition.
struct FFTPlan1D {
    explicit FFTPlan1D(int n);

    int n = 0;
    std::vector<int> reversal;
    std::vector<Butterfly> butterflies;
};

// Plan for an a x b transform: rows use the length-a plan, columns the length-b plan with
// indices scaled to element offsets within a column.
struct FFTPlan2D {
    FFTPlan2D(int padded_width, int padded_height);

    float input_scale = 1.0f;
    FFTRegisters registers = FFTRegisters::Widest;
    std::vector<int> x_reversal;
    std::vector<int> y_reversal;
    std::vector<Butterfly> row_butterflies;
    std::vector<Butterfly> column_butterflies;
    int padded_width = 0;
    int padded_height = 0;
};

// The twiddles of a butterfly list stage by stage: stage s (1-based, m = 2^s) holds the m / 2
// twiddles its list entries use, in order. Lets a pass apply a whole stage, or two fused
// stages, with exactly the list's factors.
struct StageTwiddles {
    StageTwiddles(const std::vector<Butterfly>& butterflies, int length,
                  FFTRegisters registers = FFTRegisters::Widest);

    const Complex* stage(int s) const { return values.data() + ((std::size_t(1) << (s - 1)) - 1); }

    int length = 0;
    int stages = 0;
    bool wide = false;  // the passes use AVX2
    std::vector<Complex> values;
};

// All butterflies of a row of twiddles.length bit-reversed elements, in place.
void transformRow(Complex* row, const StageTwiddles& twiddles);
// All butterflies of `columns` adjacent columns of twiddles.length elements, rows `stride`
// elements apart, in place.
void transformColumnBlock(Complex* data, std::size_t stride, int columns, const StageTwiddles& twiddles);
// The column half of a 2-D pass over columns [x_begin, x_end) of data (padded_width wide):
// parallel blocks of adjacent columns, `increment` by each block's width (on the calling
// thread, one block, when the array is under 128 wide).
void transformColumns(const StageTwiddles& twiddles, ComplexArray& data, int x_begin, int x_end,
                      TaskProgress* progress);

// out[i] = (0.25 * re(x[i] * y[i]), -0.25 * im(x[i] * y[i])) for i < n: the product of two
// spectra prepared as the input of an inverse transform.
void quarterConjugateProduct(const Complex* x, const Complex* y, Complex* out, int n);

// In-place unnormalised 2-D transform (positive exponent) of bit-reversed data: every row,
// then every column, counting padded_height + padded_width progress steps. Throws
// std::out_of_range when data is empty or not padded_width x padded_height.
void transform2D(const FFTPlan2D& plan, ComplexArray& data, TaskProgress* progress);

// output = transform of (input * input_scale); output (a different array from input) is
// resized to the padded size.
void forwardTransform(const FFTPlan2D& plan, const ComplexArray& input, ComplexArray& output,
                      TaskProgress* progress);
// output = transform of (conjugate of input) / 4. After a forward transform with
// input_scale = 4 / (a * b) the real parts come back as they were.
void inverseTransform(const FFTPlan2D& plan, const ComplexArray& input, ComplexArray& output,
                      TaskProgress* progress);

}  // namespace pellax
