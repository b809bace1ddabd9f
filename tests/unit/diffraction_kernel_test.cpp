#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/test_images.h"
#include "core/image.h"
#include "filters/diffraction_bloom.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

double literalA(double t) {
    const double u = t >= 1e-7 ? t : 1e-7;
    const double v = j1(u) / u;
    return v * v;
}

// Ternary search for the minimum of A in (lo, hi), to 1e-9, probing at the literal decimal
// thirds of the interval (they decide where it ends, and so the bits of the rings).
double literalMinimum(double lo, double hi) {
    while (hi - lo > 1e-9) {
        const double m1 = lo + (hi - lo) * 0.3333333333333;
        const double m2 = lo + (hi - lo) * 0.6666666666666;
        if (literalA(m1) >= literalA(m2))
            lo = m1;
        else
            hi = m2;
    }
    return lo;
}

// The kernel sampled literally: every pixel sums A over its 8 x 8 sub-positions
// in double, rows k then columns l, truncated beyond the cutoff; then a float
// normalisation in row-major order.
std::vector<float> literalKernel(int width, int height, double radius, double first, double last) {
    const int cx = width / 2;
    const int cy = height / 2;
    const double scale = first / radius;
    std::vector<float> kernel(static_cast<std::size_t>(width) * height);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 8; ++k)
                for (int l = 0; l < 8; ++l) {
                    const double dx = l * 0.125 - 0.5 + j - cx;
                    const double dy = k * 0.125 - 0.5 + i - cy;
                    const double t = std::sqrt(dx * dx + dy * dy) * scale;
                    if (!(t > last))
                        sum += literalA(t);
                }
            kernel[j + static_cast<std::size_t>(i) * width] = static_cast<float>(sum);
        }
    float total = 0.0f;
    for (float v : kernel)
        total += v;
    const float inverse = 1.0f / total;
    for (float& v : kernel)
        v *= inverse;
    return kernel;
}

// Marks the record so that a later kernel computation (start .. finish) shows.
void mark(TaskProgress& progress) {
    progress.start("marker", 1000);
}
bool recomputed(const TaskProgress& progress, int height) {
    return progress.getProgress().message.empty() && progress.done() == height;
}
bool reused(const TaskProgress& progress) {
    return progress.getProgress().message == "marker" && progress.done() == 0;
}

}  // namespace

TEST(DiffractionKernel, DarkRingsOfTheAiryPattern) {
    const AiryMinima& rings = airyMinima();
    EXPECT_NEAR(rings.first, 3.8317059702, 1e-8);  // first zero of J1
    EXPECT_NEAR(rings.last, 6368.8, 0.05);
    EXPECT_NEAR(rings.last / rings.first, 1662.1, 0.05);
    EXPECT_EQ(rings.count, 2027);
    EXPECT_NEAR(literalMinimum(7.0, 7.03), 7.0155866698, 2e-9);  // second zero of J1

    // The walk written out one grid step at a time: the stored rings are its answer, bit for
    // bit.
    double x = 0.001;
    double previous = 99.0;
    double first = 0.0;
    double last = 0.0;
    int count = 0;
    for (;;) {
        double current;
        for (;;) {
            const double v = literalA(x + 0.001);
            if (v >= previous) {
                previous = v;
                x += 0.001;
            } else {
                current = v;
                break;
            }
        }
        for (;;) {
            const double v = literalA(x + 0.001);
            if (v > current)
                break;
            current = v;
            x += 0.001;
        }
        last = literalMinimum(x - 0.001, x + 0.001);
        if (count++ == 0)
            first = last;
        if (1.0 - j0(x) * j0(x) - j1(x) * j1(x) > 0.9999)
            break;
        previous = literalA(x + 0.001);
    }
    EXPECT_EQ(rings.first, first);
    EXPECT_EQ(rings.last, last);
    EXPECT_EQ(rings.count, count);
}

TEST(DiffractionKernel, RadiusZeroIsTheIdentity) {
    DiffractionBloom bloom;
    ASSERT_EQ(bloom.kernelWidth(), 1);
    ASSERT_EQ(bloom.kernelHeight(), 1);
    EXPECT_EQ(bloom.kernelValues()[0], 1.0f);

    const Image src = randomImage(17, 9, 11, 0.0f, 100.0f);
    Image dst = src;
    TaskProgress progress;
    bloom.setParameters(0.0, 17, 9, &progress);
    EXPECT_EQ(bloom.numProgressSteps(src), 9);
    bloom.apply(src, dst, &progress);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) {
            ASSERT_EQ(dst.getPixel(x, y).r, src.getPixel(x, y).r);
            ASSERT_EQ(dst.getPixel(x, y).g, src.getPixel(x, y).g);
            ASSERT_EQ(dst.getPixel(x, y).b, src.getPixel(x, y).b);
        }
}

// The kernel takes A from an interpolated table rather than a Bessel function call per
// sub-position; every value may differ from the literal form by at most 1e-6 of the
// kernel's peak.
TEST(DiffractionKernel, SamplingMatchesTheLiteralFormWithinAMillionthOfThePeak) {
    constexpr double TOLERANCE = 1e-6;
    const AiryMinima& rings = airyMinima();
    struct Case {
        double radius;
        int max_width, max_height;
        int width, height;
    };
    const Case cases[] = {
        {0.01, 0, 0, 35, 35},    // whole pattern, corners beyond the last ring
        {0.05, 40, 27, 41, 27},  // clamped: an even limit gives one more
        {0.3, 25, 60, 25, 61},   // taller than wide
        {0.3, 1, 9, 1, 9},       // a single column
        {0.1, 0, 0, 335, 335},   // every distance up to the last ring, most of them far out
        {2.0, 64, 48, 65, 49},   // wide rings: the centre spans many sub-positions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        DiffractionBloom bloom;
        bloom.setParameters(c.radius, c.max_width, c.max_height, nullptr);
        ASSERT_EQ(bloom.kernelWidth(), c.width);
        ASSERT_EQ(bloom.kernelHeight(), c.height);
        const std::vector<float> expected = literalKernel(c.width, c.height, c.radius, rings.first, rings.last);
        const std::vector<float>& actual = bloom.kernelValues();
        ASSERT_EQ(actual.size(), expected.size());
        const float peak = *std::max_element(expected.begin(), expected.end());
        double largest_error = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            largest_error = std::max(largest_error, std::fabs(static_cast<double>(actual[i]) - expected[i]));
        EXPECT_LE(largest_error, TOLERANCE * peak);
    }
    // The unclamped small kernel reaches zero beyond the last ring.
    DiffractionBloom bloom;
    bloom.setParameters(0.01, 0, 0, nullptr);
    EXPECT_EQ(bloom.kernelValues()[0], 0.0f);
    EXPECT_GT(bloom.kernelValues()[17 + 17 * 35], 0.0f);
}

TEST(DiffractionKernel, RadiusOneIsClampedToTheImageAndSumsToOne) {
    DiffractionBloom bloom;
    TaskProgress progress;
    mark(progress);
    bloom.setParameters(1.0, 800, 600, &progress);
    ASSERT_EQ(bloom.kernelWidth(), 801);  // unclamped it would be 2 * 1663 + 1 = 3327
    ASSERT_EQ(bloom.kernelHeight(), 601);
    EXPECT_TRUE(recomputed(progress, 601));
    double sum = 0.0;
    float float_sum = 0.0f;
    float largest = 0.0f;
    for (float v : bloom.kernelValues()) {
        sum += v;
        float_sum += v;
        largest = std::max(largest, v);
    }
    // Normalised by a running float sum over 481201 values, which falls short of the exact
    // total by a few parts in ten thousand; that same running sum comes out at 1.
    EXPECT_NEAR(float_sum, 1.0f, 1e-5);
    EXPECT_NEAR(sum, 1.0, 1e-3);
    EXPECT_EQ(largest, bloom.kernelValues()[400 + 300 * 801]);                         // the peak is at the centre
    EXPECT_EQ(bloom.numProgressSteps(Image(800, 600)), 900 + 601 + 4 * (1200 + 600));  // 1200 x 900
}

TEST(DiffractionKernel, KernelIsReusedUntilRadiusSizeOrReleaseChanges) {
    DiffractionBloom bloom;
    TaskProgress progress;

    mark(progress);
    bloom.setParameters(1.0, 80, 60, &progress);
    EXPECT_TRUE(recomputed(progress, 61));
    const std::vector<float> first = bloom.kernelValues();

    mark(progress);
    bloom.setParameters(1.0, 80, 60, &progress);  // same pass again
    EXPECT_TRUE(reused(progress));
    mark(progress);
    bloom.setParameters(1.0, 81, 60, &progress);  // a different limit, the same clamped size
    EXPECT_TRUE(reused(progress));
    EXPECT_EQ(bloom.kernelValues(), first);

    mark(progress);
    bloom.setParameters(1.0, 70, 60, &progress);  // clamped size changes
    EXPECT_TRUE(recomputed(progress, 61));
    EXPECT_EQ(bloom.kernelWidth(), 71);

    mark(progress);
    bloom.setParameters(1.2, 70, 60, &progress);  // radius changes, size does not
    EXPECT_TRUE(recomputed(progress, 61));
    EXPECT_NE(bloom.kernelValues(), first);

    bloom.release();  // a pass with the bloom off
    EXPECT_EQ(bloom.kernelWidth(), 0);
    EXPECT_EQ(bloom.kernelHeight(), 0);
    EXPECT_TRUE(bloom.kernelValues().empty());
    EXPECT_EQ(bloom.kernelArray().getWidth(), 0);
    mark(progress);
    bloom.setParameters(1.2, 70, 60, &progress);
    EXPECT_TRUE(recomputed(progress, 61));
}

TEST(DiffractionKernel, UnusableRadiiGiveASinglePixelKernel) {
    for (double radius : {-2.0, std::nan("")}) {
        DiffractionBloom bloom;
        bloom.setParameters(radius, 100, 80, nullptr);
        EXPECT_EQ(bloom.kernelWidth(), 1) << radius;
        EXPECT_EQ(bloom.kernelHeight(), 1) << radius;
        EXPECT_NEAR(bloom.kernelValues()[0], 1.0f, 1e-7) << radius;
    }
}
