#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "filters/fft.h"
#include "core/core_constants.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool sameBits(const Complex& a, const Complex& b) { return bits(a.re) == bits(b.re) && bits(a.im) == bits(b.im); }

// The butterfly list written out from its definition: per stage s, twiddles accumulated by
// complex float multiplication from (1, 0) with the step rounded from double.
std::vector<Butterfly> referenceButterflies(int n) {
    std::vector<Butterfly> list;
    int stages = 0;
    while ((1 << stages) < n)
        ++stages;
    for (int s = 1; s <= stages; ++s) {
        const int m = 1 << s;
        const float cr = static_cast<float>(std::cos(TWO_PI / m));
        const float ci = static_cast<float>(std::sin(TWO_PI / m));
        float wr = 1.0f;
        float wi = 0.0f;
        for (int j = 0; j < m / 2; ++j) {
            for (int k = j; k < n; k += m)
                list.push_back(Butterfly{k + m / 2, k, Complex{wr, wi}});
            const float nr = wr * cr - wi * ci;
            const float ni = wr * ci + wi * cr;
            wr = nr;
            wi = ni;
        }
    }
    return list;
}

int referenceReverse(int i, int n) {
    int r = 0;
    for (int bit = 1; bit < n; bit <<= 1) {
        r <<= 1;
        if (i & bit)
            r |= 1;
    }
    return r;
}

void referenceButterfly(Complex* x, std::ptrdiff_t stride, const Butterfly& b) {
    Complex& hi = x[b.high * stride];
    Complex& lo = x[b.low * stride];
    const float tr = b.twiddle.re * hi.re - b.twiddle.im * hi.im;
    const float ti = b.twiddle.re * hi.im + b.twiddle.im * hi.re;
    const Complex l = lo;
    hi = Complex{l.re - tr, l.im - ti};
    lo = Complex{l.re + tr, l.im + ti};
}

// The forward transform done literally: scaled copy into bit-reversed places, every row's
// butterflies in list order, then every column's.
ComplexArray referenceForward(const ComplexArray& in, float scale) {
    const int a = in.getWidth();
    const int b = in.getHeight();
    ComplexArray out(a, b);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x)
            out(referenceReverse(x, a), referenceReverse(y, b)) = Complex{in(x, y).re * scale, in(x, y).im * scale};
    const std::vector<Butterfly> rows = referenceButterflies(a);
    const std::vector<Butterfly> columns = referenceButterflies(b);
    for (int y = 0; y < b; ++y)
        for (const Butterfly& bf : rows)
            referenceButterfly(out.row(y), 1, bf);
    for (int x = 0; x < a; ++x)
        for (const Butterfly& bf : columns)
            referenceButterfly(out.data() + x, a, bf);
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

}  // namespace

TEST(DiffractionFFT, IntegerHelpers) {
    struct Case {
        int n, next_pow2, log2;
    };
    const Case cases[] = {{-5, 1, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 1}, {4, 4, 2},
                          {5, 8, 2},  {960, 1024, 9}, {1024, 1024, 10}, {2880, 4096, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(nextPowerOfTwo(c.n), c.next_pow2) << c.n;
        EXPECT_EQ(floorLog2(c.n), c.log2) << c.n;
    }
    EXPECT_EQ(reverseBits(1, 8), 4);
    EXPECT_EQ(reverseBits(6, 8), 3);
    EXPECT_EQ(reverseBits(1, 1024), 512);
    EXPECT_EQ(reverseBits(13, 16), 11);
    EXPECT_EQ(reverseBits(0b101, 1), 0);  // no bits for length 1
    EXPECT_EQ(reverseBits(0b1101, 8), 0b101);  // only the lowest three bits
}

TEST(DiffractionFFT, PlansHoldTheDefinedButterfliesBitForBit) {
    for (int n : {1, 2, 8, 1024}) {
        const FFTPlan1D plan(n);
        const std::vector<Butterfly> expected = referenceButterflies(n);
        ASSERT_EQ(plan.butterflies.size(), expected.size()) << n;
        EXPECT_EQ(plan.butterflies.size(), static_cast<std::size_t>(n / 2 * floorLog2(n)));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(plan.butterflies[i].high, expected[i].high) << n << " " << i;
            ASSERT_EQ(plan.butterflies[i].low, expected[i].low) << n << " " << i;
            ASSERT_TRUE(sameBits(plan.butterflies[i].twiddle, expected[i].twiddle)) << n << " " << i;
        }
        ASSERT_EQ(plan.reversal.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(plan.reversal[i], referenceReverse(i, n));
    }

    const FFTPlan2D plan(16, 8);
    EXPECT_EQ(plan.padded_width, 16);
    EXPECT_EQ(plan.padded_height, 8);
    const std::vector<Butterfly> columns = referenceButterflies(8);
    ASSERT_EQ(plan.column_butterflies.size(), columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(plan.column_butterflies[i].high, columns[i].high * 16);
        EXPECT_EQ(plan.column_butterflies[i].low, columns[i].low * 16);
    }
}

// Both column strategies (sequential below 128 columns, blocks from there on), both
// register widths and any internal reordering must give exactly the literal list order's
// result.
TEST(DiffractionFFT, ForwardTransformMatchesTheLiteralButterflyOrderExactly) {
    const int sizes[][2] = {{1, 1}, {2, 1}, {16, 8}, {64, 32}, {128, 4}, {256, 16}, {512, 64}, {32, 256}};
    std::vector<FFTRegisters> widths = {FFTRegisters::Narrow};
    if (wideRegistersAvailable())
        widths.push_back(FFTRegisters::Widest);
    for (FFTRegisters registers : widths) {
        const bool wide = registers == FFTRegisters::Widest;
        for (const auto& size : sizes) {
            const int a = size[0];
            const int b = size[1];
            FFTPlan2D plan(a, b);
            plan.input_scale = 0.75f;
            plan.registers = registers;
            const ComplexArray input = randomArray(a, b, static_cast<unsigned>(a * 31 + b));
            ComplexArray output;
            TaskProgress progress;
            progress.start("test", a + b);
            forwardTransform(plan, input, output, &progress);
            EXPECT_EQ(progress.done(), a + b) << a << "x" << b;
            const ComplexArray expected = referenceForward(input, 0.75f);
            ASSERT_EQ(output.getWidth(), a);
            ASSERT_EQ(output.getHeight(), b);
            int mismatches = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                mismatches += sameBits(output[i], expected[i]) ? 0 : 1;
            EXPECT_EQ(mismatches, 0) << a << "x" << b << (wide ? " wide" : " narrow");
        }
    }
}

TEST(DiffractionFFT, ForwardTransformIsThePositiveExponentDFT) {
    const int a = 16;
    const int b = 8;
    FFTPlan2D plan(a, b);
    plan.input_scale = 1.0f;
    const ComplexArray input = randomArray(a, b, 7);
    ComplexArray output;
    forwardTransform(plan, input, output, nullptr);
    for (int v = 0; v < b; ++v) {
        for (int u = 0; u < a; ++u) {
            std::complex<double> sum = 0.0;
            for (int y = 0; y < b; ++y)
                for (int x = 0; x < a; ++x)
                    sum += std::complex<double>(input(x, y).re, input(x, y).im) *
                           std::polar(1.0, TWO_PI * (static_cast<double>(u * x) / a + static_cast<double>(v * y) / b));
            EXPECT_NEAR(output(u, v).re, sum.real(), 1e-4) << u << "," << v;
            EXPECT_NEAR(output(u, v).im, sum.imag(), 1e-4) << u << "," << v;
        }
    }
}

TEST(DiffractionFFT, InverseAfterForwardGivesTheRealInputBack) {
    for (const auto& size : {std::pair<int, int>{16, 8}, std::pair<int, int>{256, 32}}) {
        const int a = size.first;
        const int b = size.second;
        FFTPlan2D plan(a, b);
        plan.input_scale = static_cast<float>(4.0 / (static_cast<double>(a) * b));
        ComplexArray input = randomArray(a, b, 3);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i].im = 0.0f;
        ComplexArray spectrum;
        ComplexArray back;
        forwardTransform(plan, input, spectrum, nullptr);
        inverseTransform(plan, spectrum, back, nullptr);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(back[i].re, input[i].re, 5e-6) << a << "x" << b << " at " << i;
    }
}

TEST(DiffractionFFT, ImpulseTransformsToTheInputScaleEverywhereAndBack) {
    const int a = 256;
    const int b = 16;
    FFTPlan2D plan(a, b);
    plan.input_scale = static_cast<float>(4.0 / (a * b));
    ComplexArray impulse(a, b, Complex{0.0f, 0.0f});
    impulse(0, 0) = Complex{1.0f, 0.0f};
    ComplexArray spectrum;
    forwardTransform(plan, impulse, spectrum, nullptr);
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        ASSERT_EQ(spectrum[i].re, plan.input_scale) << i;
        ASSERT_EQ(spectrum[i].im, 0.0f) << i;
    }
    ComplexArray back;
    inverseTransform(plan, spectrum, back, nullptr);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x)
            ASSERT_NEAR(back(x, y).re, x == 0 && y == 0 ? 1.0f : 0.0f, 1e-6) << x << "," << y;
}

TEST(DiffractionFFT, RefusesArraysThatDoNotFitThePlan) {
    const FFTPlan2D plan(8, 4);
    ComplexArray empty;
    EXPECT_THROW(transform2D(plan, empty, nullptr), std::out_of_range);
    ComplexArray wrong(4, 8);
    EXPECT_THROW(transform2D(plan, wrong, nullptr), std::out_of_range);
    ComplexArray out;
    EXPECT_THROW(forwardTransform(plan, wrong, out, nullptr), std::out_of_range);
}
