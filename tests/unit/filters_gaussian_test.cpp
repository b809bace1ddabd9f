#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/core_constants.h"
#include "core/image.h"
#include "filters/gaussian.h"
#include "unit/filters_reference_forms.h"
#include "unit/filters_test_images.h"

using namespace pellax;

namespace {

// The Gaussian the table samples, in double precision: w(d) = exp(-d^2 / (2 sigma^2)) /
// (sigma sqrt(2 pi)) for d = -R .. R, values below 1e-12 cut to 0, normalised to sum to 1
// (both normalisations of the table give that in exact arithmetic: the 2-D one scales by
// 1 / sqrt of the sum of products, which is the square of the sum).
std::vector<double> exactWeights(double sigma, int radius) {
    std::vector<double> w(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int i = 0; i <= 2 * radius; ++i) {
        const double d = i - radius;
        const double v = std::exp(-d * d / (2.0 * sigma * sigma)) / (sigma * std::sqrt(TWO_PI));
        w[static_cast<std::size_t>(i)] = v < 1e-12 ? 0.0 : v;
        sum += w[static_cast<std::size_t>(i)];
    }
    for (double& v : w)
        v /= sum;
    return w;
}

// The two scatter passes written out literally, adding into dst.
void literalBlur(const Image& src, Image& dst, float sigma) {
    int r;
    const GaussianTable table = gaussianTable(sigma, true);
    const std::vector<float>& w = table.weights;
    r = table.radius;
    const int width = src.getWidth();
    const int height = src.getHeight();
    Image t(width, height);
    t.zero();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f p = src.getPixel(x, y);
            for (int m = std::max(x - r, 0); m <= std::min(x + r + 1, width) - 1; ++m)
                t.getPixel(m, y) += p * w[m - x + r];
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f q = t.getPixel(x, y);
            for (int v = std::max(y - r, 0); v <= std::min(y + r + 1, height) - 1; ++v)
                dst.getPixel(x, v) += q * w[v - y + r];
        }
}

void literalBlurHorizontal(const Image& src, Image& dst, float sigma) {
    int r;
    const GaussianTable table = gaussianTable(sigma, false);
    const std::vector<float>& w = table.weights;
    r = table.radius;
    const int width = src.getWidth();
    const int height = src.getHeight();
    dst.resize(width, height);
    dst.zero();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f p = src.getPixel(x, y);
            for (int m = std::max(x - r, 0); m <= std::min(x + r + 1, width) - 1; ++m)
                dst.getPixel(m, y) += p * w[m - x + r];
        }
}

Image impulse(int width, int height, int x, int y) {
    Image image = uniformImage(width, height, Colour3f(0.0f, 0.0f, 0.0f));
    image.setPixel(x, y, Colour3f(1.0f, 1.0f, 1.0f));
    return image;
}

TEST(GaussianTable, RadiusFollowsTheDensityRule) {
    // Hand values: R = trunc(sqrt(-2 sigma^2 ln(sqrt(2 pi) sigma 1e-5))), at least 1.
    const struct {
        float sigma;
        int radius;
    } cases[] = {{0.1f, 1}, {0.3f, 1}, {0.5f, 2}, {1.0f, 4}, {2.0f, 8}, {10.0f, 40}, {38.4f, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        for (bool two_d : {false, true}) {
            const GaussianTable table = gaussianTable(c.sigma, two_d);
            EXPECT_EQ(table.radius, c.radius);
            ASSERT_EQ(table.weights.size(), static_cast<std::size_t>(2 * c.radius + 1));
        }
    }
}

TEST(GaussianTable, MatchesTheGaussianInDoublePrecisionAndIsNormalised) {
    // Single-precision weights: each within a few parts in a million of the exact value
    // (relative to the largest weight), plus the drift of the single-precision sums that
    // normalise them. The 2-D normalisation sums the (2R + 1)^2 products, so its error
    // grows with the table: about 3e-5 at sigma 38.4 and 1.5e-3 at sigma 200 (R = 650) for
    // the sum of products, half that for each weight.
    const struct {
        float sigma;
        int radius;
        double tolerance_1d;
        double tolerance_2d;
    } cases[] = {{0.1f, 1, 1e-6, 1e-6},  {0.5f, 2, 1e-6, 1e-6},    {1.0f, 4, 2e-6, 2e-6},
                 {3.7f, 15, 5e-6, 1e-5}, {38.4f, 143, 2e-5, 5e-5}, {200.0f, 650, 1e-4, 2e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const std::vector<double> exact = exactWeights(c.sigma, c.radius);
        const double peak = *std::max_element(exact.begin(), exact.end());
        for (bool two_d : {false, true}) {
            const GaussianTable table = gaussianTable(c.sigma, two_d);
            ASSERT_EQ(table.radius, c.radius);
            ASSERT_EQ(table.weights.size(), exact.size());
            const double tolerance = two_d ? c.tolerance_2d : c.tolerance_1d;
            for (std::size_t i = 0; i < exact.size(); ++i)
                ASSERT_NEAR(table.weights[i], exact[i], tolerance * peak)
                    << "weight " << i << (two_d ? " 2-D" : " 1-D");
            double sum = 0.0;
            for (float w : table.weights)
                sum += w;
            // The 2-D table is applied twice: its outer product sums to 1.
            if (two_d)
                EXPECT_NEAR(sum * sum, 1.0, c.tolerance_2d);
            else
                EXPECT_NEAR(sum, 1.0, 1e-6);
        }
    }
}

TEST(GaussianTable, DegenerateSigmaGivesTheIdentity) {
    // The described formulas give R = 1 with NaN weights for sigma 0 (and worse below); the
    // blur of zero width is the image itself.
    const float cases[] = {
        0.0f, -0.0f, -2.0f, 1e-30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        1e30f};
    for (float sigma : cases) {
        SCOPED_TRACE(sigma);
        for (bool two_d : {false, true}) {
            const GaussianTable table = gaussianTable(sigma, two_d);
            EXPECT_EQ(table.radius, 0);
            EXPECT_EQ(table.weights, std::vector<float>{1.0f});
        }
    }
}

TEST(GaussianBlur, ZeroOrNegativeSigmaAddsTheSourceUnchanged) {
    const Image src = randomImage(21, 9, 5);
    for (float sigma : {0.0f, -1.0f}) {
        Image dst = uniformImage(21, 9, Colour3f(0.0f, 0.0f, 0.0f));
        gaussianBlur(src, dst, sigma);
        EXPECT_TRUE(bitIdentical(dst, src));
        Image horizontal(3, 3);
        gaussianBlurHorizontal(src, horizontal, sigma);
        EXPECT_TRUE(bitIdentical(horizontal, src));
    }
}

TEST(GaussianBlur, ImpulseSpreadsToTheOuterProductOfTheTable) {
    const float sigma = 2.0f;  // R = 8
    const GaussianTable table = gaussianTable(sigma, true);
    const int r = table.radius;
    const int size = 41, cx = 20, cy = 17;
    Image dst = uniformImage(size, size, Colour3f(0.0f, 0.0f, 0.0f));
    gaussianBlur(impulse(size, size, cx, cy), dst, sigma);
    double sum = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Colour3f p = dst.getPixel(x, y);
            const bool inside = std::abs(x - cx) <= r && std::abs(y - cy) <= r;
            const float expected = inside ? table.weights[y - cy + r] * table.weights[x - cx + r] : 0.0f;
            ASSERT_EQ(p.r, expected) << x << ", " << y;
            ASSERT_EQ(p.g, p.r);
            ASSERT_EQ(p.b, p.r);
            sum += p.r;
        }
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(GaussianBlur, HorizontalImpulseStaysInItsRowAndSumsToOne) {
    const float sigma = 1.0f;  // R = 4
    const int width = 30, height = 5, cx = 12, cy = 2;
    Image dst;
    gaussianBlurHorizontal(impulse(width, height, cx, cy), dst, sigma);
    ASSERT_EQ(dst.getWidth(), width);
    ASSERT_EQ(dst.getHeight(), height);
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float value = dst.getPixel(x, y).g;
            if (y != cy || std::abs(x - cx) > 4) {
                EXPECT_EQ(value, 0.0f) << x << ", " << y;
            }
            sum += value;
        }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(GaussianBlur, UniformImageDarkensOnlyWithinTheRadiusOfAnEdge) {
    const float sigma = 2.0f;  // R = 8
    const int r = 8, width = 40, height = 30;
    Image dst = uniformImage(width, height, Colour3f(0.0f, 0.0f, 0.0f));
    gaussianBlur(uniformImage(width, height, Colour3f(1.0f, 1.0f, 1.0f)), dst, sigma);
    const GaussianTable table = gaussianTable(sigma, true);
    double half = 0.0;  // the part of the table that reaches a pixel on an edge
    for (int i = r; i <= 2 * r; ++i)
        half += table.weights[i];
    // Pixels farther than R from every edge get the whole table; the others lose at least
    // its outermost weight.
    const float interior = dst.getPixel(width / 2, height / 2).r;
    EXPECT_NEAR(interior, 1.0f, 1e-5f);
    const float outermost = table.weights[0] * table.weights[r];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float value = dst.getPixel(x, y).r;
            const bool far = x >= r && x < width - r && y >= r && y < height - r;
            if (far) {
                EXPECT_NEAR(value, interior, 1e-6f) << x << ", " << y;
            } else {
                EXPECT_LT(value, interior - 0.5f * outermost) << x << ", " << y;
            }
        }
    }
    // A corner keeps about a quarter, an edge's middle about a half.
    EXPECT_NEAR(dst.getPixel(0, 0).r, half * half, 1e-5);
    EXPECT_NEAR(dst.getPixel(width / 2, 0).r, half, 1e-5);
    EXPECT_NEAR(dst.getPixel(width - 1, height - 1).r, half * half, 1e-5);
}

TEST(GaussianBlur, MatchesTheLiteralScatterLoopsBitForBit) {
    // Sizes with and without a partial block of 16 pixels, and ones smaller than the radius;
    // dst starts non-zero because the blur adds into it.
    const struct {
        int width, height;
        float sigma;
    } cases[] = {{53, 31, 0.7f}, {53, 31, 3.0f}, {16, 40, 2.5f}, {5, 3, 3.0f},
                 {1, 1, 1.0f},   {70, 2, 6.5f},  {2, 70, 6.5f},  {33, 33, 38.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " sigma " << c.sigma);
        const Image src = randomImage(c.width, c.height, 11);
        const Image start = randomImage(c.width, c.height, 12, 0.0f, 1.0f);
        Image expected = start;
        literalBlur(src, expected, c.sigma);
        Image expected_h;
        literalBlurHorizontal(src, expected_h, c.sigma);
        forThreadCounts([&] {
            Image dst = start;
            gaussianBlur(src, dst, c.sigma);
            EXPECT_TRUE(bitIdentical(dst, expected));
            Image dst_h = randomImage(4, 9, 13);  // wrong size and contents: resized and cleared
            gaussianBlurHorizontal(src, dst_h, c.sigma);
            EXPECT_TRUE(bitIdentical(dst_h, expected_h));
        });
    }
}

TEST(GaussianBlur, DestinationOfAnotherSizeIsLeftAlone) {
    const Image src = randomImage(10, 10, 3);
    Image dst = randomImage(9, 10, 4);
    const Image before = dst;
    gaussianBlur(src, dst, 1.0f);
    EXPECT_TRUE(bitIdentical(dst, before));
}

}  // namespace
