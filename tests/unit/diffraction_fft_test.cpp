#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "filters/fft.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// The transform's definition in double precision: X[k] = sum_t x[t] exp(+2 pi i t k / n),
// the angle reduced exactly (t k mod n) so it stays accurate for long sequences.
Spectrum literalDFT(const Spectrum& x) {
    const std::size_t n = x.size();
    Spectrum out(n);
    const double two_pi = 6.283185307179586476925;
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t t = 0; t < n; ++t)
            sum += x[t] * std::polar(1.0, two_pi * static_cast<double>((t * k) % n) / static_cast<double>(n));
        out[k] = sum;
    }
    return out;
}

ComplexArray randomArray(int a, int b, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    ComplexArray array(a, b);
    for (std::size_t i = 0; i < array.size(); ++i)
        array[i] = Complex{dist(rng), dist(rng)};
    return array;
}

// Largest error relative to the largest magnitude of the expected values: float arithmetic
// through log n stages stays within a few 1e-7 of it; a wrong twiddle or a misplaced
// element gives errors of order 1.
double relativeError(const ComplexArray& got, int x, int y, int dx, int dy, const Spectrum& expected) {
    double scale = 0.0;
    for (const auto& v : expected)
        scale = std::max(scale, std::abs(v));
    double worst = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Complex g = got(x + dx * static_cast<int>(k), y + dy * static_cast<int>(k));
        worst = std::max(worst, std::abs(std::complex<double>(g.re, g.im) - expected[k]));
    }
    return worst / scale;
}

}  // namespace

TEST(FFT, LengthsWithTheFactorsTwoThreeAndFive) {
    for (int n : {1, 2, 3, 4, 5, 6, 8, 9, 10, 15, 16, 30, 45, 60, 6480, 11520, 1 << 30})
        EXPECT_TRUE(isFFTLength(n)) << n;
    for (int n : {-6, 0, 7, 14, 21, 22, 77, 11519})
        EXPECT_FALSE(isFFTLength(n)) << n;
    struct Case {
        int n, next;
    };
    const Case cases[] = {{-3, 1},
                          {0, 1},
                          {1, 1},
                          {7, 8},
                          {11, 12},
                          {13, 15},
                          {17, 18},
                          {31, 32},
                          {7681 / 2 + 7680, 11520},
                          {4320 + 2160, 6480},
                          {6481, 6561}};
    for (const Case& c : cases)
        EXPECT_EQ(nextFFTLength(c.n), c.next) << c.n;
    EXPECT_THROW(FFTPlan(7), std::invalid_argument);
    EXPECT_THROW(FFTPlan(0), std::invalid_argument);
}

// Rows and columns of every length the radices combine to, each lane of a block its own
// sequence, against the double-precision definition.
TEST(FFT, OneDimensionalTransformsAreTheDFT) {
    for (int n : {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 16, 18, 25, 27, 30, 45, 60, 64, 90, 100, 125, 243, 360, 2000}) {
        const int lanes = 11;  // a whole block and a partial one, whose unused lanes must not leak in
        const ComplexArray input = randomArray(n, lanes, static_cast<unsigned>(n));
        // As rows.
        ComplexArray rows = input;
        TaskProgress progress;
        transformRows(
            FFTPlan(n), 0, lanes, &progress, [&](int y, Complex* row) { std::copy(rows.row(y), rows.row(y) + n, row); },
            [&](int y, const Complex* row) { std::copy(row, row + n, rows.row(y)); });
        EXPECT_EQ(progress.done(), lanes);
        // As columns: the transpose.
        const int columns = lanes;
        ComplexArray transposed(columns, n);
        for (int y = 0; y < lanes; ++y)
            for (int x = 0; x < n; ++x)
                transposed(y, x) = input(x, y);
        transformColumns(FFTPlan(n), transposed, 0, columns, nullptr);
        for (int y = 0; y < lanes; ++y) {
            Spectrum x(static_cast<std::size_t>(n));
            for (int t = 0; t < n; ++t)
                x[static_cast<std::size_t>(t)] = {input(t, y).re, input(t, y).im};
            const Spectrum expected = literalDFT(x);
            EXPECT_LT(relativeError(rows, 0, y, 1, 0, expected), 2e-6) << "row, n = " << n << ", lane " << y;
            EXPECT_LT(relativeError(transposed, y, 0, 0, 1, expected), 2e-6) << "column, n = " << n << ", lane " << y;
        }
    }
}

// The 2-D transform the convolution makes of the two passes, on a whole array in place:
// every row, then every column.
void transform2D(const FFTPlan& rows, const FFTPlan& columns, ComplexArray& data, TaskProgress* progress) {
    const std::size_t row_bytes = static_cast<std::size_t>(rows.length()) * sizeof(Complex);
    transformRows(
        rows, 0, data.getHeight(), progress,
        [&](int y, Complex* row) { std::memcpy(static_cast<void*>(row), data.row(y), row_bytes); },
        [&](int y, const Complex* row) { std::memcpy(static_cast<void*>(data.row(y)), row, row_bytes); });
    transformColumns(columns, data, 0, data.getWidth(), progress);
}

TEST(FFT, TwoDimensionalTransformIsTheDFT) {
    // Widths beyond one tile with a partial last tile (30 = 3 tiles + 6 columns).
    for (const auto& size : {std::pair<int, int>{30, 45}, std::pair<int, int>{6, 10}, std::pair<int, int>{60, 9}}) {
        const int a = size.first;
        const int b = size.second;
        const ComplexArray input = randomArray(a, b, static_cast<unsigned>(a + 7 * b));
        ComplexArray data = input;
        TaskProgress progress;
        transform2D(FFTPlan(a), FFTPlan(b), data, &progress);
        EXPECT_EQ(progress.done(), a + b);
        double worst = 0.0;
        double scale = 0.0;
        const double two_pi = 6.283185307179586476925;
        for (int v = 0; v < b; ++v)
            for (int u = 0; u < a; ++u) {
                std::complex<double> sum = 0.0;
                for (int y = 0; y < b; ++y)
                    for (int x = 0; x < a; ++x)
                        sum += std::complex<double>(input(x, y).re, input(x, y).im) *
                               std::polar(1.0, two_pi * (static_cast<double>((u * x) % a) / a +
                                                         static_cast<double>((v * y) % b) / b));
                scale = std::max(scale, std::abs(sum));
                worst = std::max(worst, std::abs(sum - std::complex<double>(data(u, v).re, data(u, v).im)));
            }
        EXPECT_LT(worst / scale, 2e-6) << a << "x" << b;
    }
}

TEST(FFT, RefusesArraysThatDoNotFitThePlans) {
    ComplexArray empty;
    EXPECT_THROW(transformColumns(FFTPlan(4), empty, 0, 1, nullptr), std::out_of_range);
    ComplexArray wrong(4, 8);
    EXPECT_THROW(transformColumns(FFTPlan(6), wrong, 0, 4, nullptr), std::out_of_range);
}

TEST(FFT, ACancelledPassStopsAndThrowsAfterItsThreads) {
    ComplexArray data = randomArray(60, 45, 1);
    TaskProgress progress;
    progress.requestCancel();
    EXPECT_THROW(transform2D(FFTPlan(60), FFTPlan(45), data, &progress), PassCancelled);
    EXPECT_EQ(progress.done(), 0);  // no tile started once the request was there
}
