#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/test_images.h"
#include "core/image.h"
#include "filters/convolution.h"
#include "filters/fft.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

// Positive, deliberately lopsided kernel so that mirrored or shifted application shows.
Array2D<float> randomKernel(int width, int height, unsigned seed, bool normalise) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.05f, 1.0f);
    Array2D<float> kernel(width, height);
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            kernel(x, y) = dist(rng) * (1.0f + 0.1f * x) * (1.0f + 0.05f * y);
            sum += kernel(x, y);
        }
    if (normalise)
        for (std::size_t i = 0; i < kernel.size(); ++i)
            kernel[i] = static_cast<float>(kernel[i] / sum);
    return kernel;
}

double channel(const Colour3f& c, int i) {
    return i == 0 ? c.r : (i == 1 ? c.g : c.b);
}

// The zero-extended convolution written out: dst(x, y) = sum k(R + dx, S + dy) src(x - dx, y - dy).
Image literalConvolution(const Image& src, const Array2D<float>& k) {
    const int w = src.getWidth();
    const int h = src.getHeight();
    const int R = k.getWidth() / 2;
    const int S = k.getHeight() / 2;
    Image dst(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int dy = -S; dy <= S; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    const int u = x - dx;
                    const int v = y - dy;
                    if (u < 0 || u >= w || v < 0 || v >= h)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += k(R + dx, S + dy) * channel(src.getPixel(u, v), c);
                }
            dst.setPixel(x, y, Colour3f(float(sum[0]), float(sum[1]), float(sum[2])));
        }
    return dst;
}

// The direct path written out: a correlation, renormalised over the in-image part of the
// kernel wherever the kernel sticks out of the image, plain elsewhere.
Image literalCorrelation(const Image& src, const Array2D<float>& k) {
    const int w = src.getWidth();
    const int h = src.getHeight();
    const int hx = (k.getWidth() - 1) / 2;
    const int hy = (k.getHeight() - 1) / 2;
    Image dst(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool border = x < hx || x >= w - hx || y < hy || y >= h - hy;
            double sum[3] = {0, 0, 0};
            double weight = 0.0;
            for (int l = 0; l < k.getHeight(); ++l)
                for (int m = 0; m < k.getWidth(); ++m) {
                    const int u = x - hx + m;
                    const int v = y - hy + l;
                    if (u < 0 || u >= w || v < 0 || v >= h)
                        continue;
                    weight += k(m, l);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += k(m, l) * channel(src.getPixel(u, v), c);
                }
            const double f = border ? 1.0 / weight : 1.0;
            dst.setPixel(x, y, Colour3f(float(sum[0] * f), float(sum[1] * f), float(sum[2] * f)));
        }
    return dst;
}

double maxDifference(const Image& a, const Image& b) {
    double worst = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(channel(a.getPixel(x, y), c) - channel(b.getPixel(x, y), c)));
    return worst;
}

}  // namespace

TEST(DiffractionConvolution, CostTestAndStepCounts) {
    struct Case {
        int kw, kh, w, h;
        bool direct;
        int steps;
    };
    const Case cases[] = {
        {641, 481, 640, 480, false, 720 + 481 + 4 * (960 + 480)},  // 960 x 720
        {1, 1, 640, 480, true, 480},
        {3, 3, 3, 3, true, 3},                             // a = b = 4
        {15, 9, 64, 48, true, 48},                         // 15 * 9 * 18 = 2430 below ln 128 * ln 64 * 168
        {21, 13, 64, 48, false, 54 + 38 + 4 * (75 + 48)},  // 75 x 54
        {1921, 1081, 1920, 1080, false, 1620 + 1441 + 4 * (2880 + 1080)},  // 2880 x 1620
    };
    for (const Case& c : cases) {
        EXPECT_EQ(useDirectConvolution(c.kw, c.kh, c.w, c.h), c.direct) << c.kw << "x" << c.kh;
        EXPECT_EQ(convolutionSteps(c.kw, c.kh, c.w, c.h), c.steps) << c.kw << "x" << c.kh;
    }
}

TEST(DiffractionConvolution, UnitKernelReproducesTheSourceExactly) {
    const Image src = randomImage(13, 7, 1);
    Array2D<float> kernel(1, 1, 1.0f);
    Image dst;
    convolve(src, dst, kernel, nullptr);
    ASSERT_EQ(dst.getWidth(), 13);
    ASSERT_EQ(dst.getHeight(), 7);
    EXPECT_EQ(maxDifference(src, dst), 0.0);
}

TEST(DiffractionConvolution, DirectPathRenormalisesAtTheBorders) {
    // A uniform image stays uniform, border pixels included, for a kernel of any total.
    Image uniform(9, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            uniform.setPixel(x, y, Colour3f(2.0f, 0.5f, 1.0f));
    for (const auto& size : {std::pair<int, int>{3, 3}, std::pair<int, int>{5, 3}, std::pair<int, int>{7, 9}}) {
        const Array2D<float> kernel = randomKernel(size.first, size.second, 5, true);
        ASSERT_TRUE(useDirectConvolution(size.first, size.second, 9, 6));
        Image dst;
        TaskProgress progress;
        progress.start("test", convolutionSteps(size.first, size.second, 9, 6));
        convolveDirect(uniform, dst, kernel, &progress);
        EXPECT_EQ(progress.done(), 6);
        EXPECT_EQ(progress.getProgress().percent, 100);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const Colour3f c = dst.getPixel(x, y);
                EXPECT_NEAR(c.r, 2.0f, 2e-6) << x << "," << y;
                EXPECT_NEAR(c.g, 0.5f, 1e-6) << x << "," << y;
                EXPECT_NEAR(c.b, 1.0f, 1e-6) << x << "," << y;
            }
    }

    // On a varied image with an unnormalised kernel, border pixels are renormalised and
    // interior ones are not (the kernel totals about 40 here, so a mix-up shows at once).
    const Image src = randomImage(11, 8, 2);
    const Array2D<float> kernel = randomKernel(5, 3, 9, false);
    ASSERT_TRUE(useDirectConvolution(5, 3, 11, 8));
    Image dst;
    convolve(src, dst, kernel, nullptr);
    EXPECT_LT(maxDifference(dst, literalCorrelation(src, kernel)), 2e-4);
}

TEST(DiffractionConvolution, FFTPathIsTheZeroExtendedConvolution) {
    struct Case {
        int w, h, kw, kh;
    };
    const Case cases[] = {
        {40, 30, 41, 31},    // kernel of the image's size, 60 x 45
        {100, 20, 101, 21},  // 150 x 30
        {64, 48, 21, 13},    // kernel smaller than the image: its orientation matters
        {33, 17, 9, 35},     // kernel taller than the image
        {5, 4, 21, 3},       // kernel wider than the padded array (a = 15): wrapped copies overlap
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(useDirectConvolution(c.kw, c.kh, c.w, c.h)) << c.w;
        const Image src = randomImage(c.w, c.h, static_cast<unsigned>(c.w));
        const Array2D<float> kernel = randomKernel(c.kw, c.kh, static_cast<unsigned>(c.kh), true);
        Image dst = src;
        TaskProgress progress;
        const int steps = convolutionSteps(c.kw, c.kh, c.w, c.h);
        progress.start("test", steps);
        convolve(src, dst, kernel, &progress);
        EXPECT_EQ(progress.done(), steps) << c.w;
        // Float transforms of arrays with values up to 4: errors stay near 1e-6 of that.
        EXPECT_LT(maxDifference(dst, literalConvolution(src, kernel)), 2e-5) << c.w << "x" << c.h;
        // In place, pair of channels by pair, the result is the same.
        Image in_place = src;
        convolve(in_place, in_place, kernel, nullptr);
        EXPECT_EQ(maxDifference(in_place, dst), 0.0) << c.w << "x" << c.h;
    }
}

TEST(DiffractionConvolution, DirectPathInPlaceGivesTheSameResult) {
    const Image src = randomImage(11, 8, 2);
    const Array2D<float> kernel = randomKernel(5, 3, 9, false);
    ASSERT_TRUE(useDirectConvolution(5, 3, 11, 8));
    Image separate;
    convolve(src, separate, kernel, nullptr);
    Image in_place = src;
    convolve(in_place, in_place, kernel, nullptr);
    EXPECT_EQ(maxDifference(in_place, separate), 0.0);
}

TEST(DiffractionConvolution, FFTPathDarkensTowardsTheEdgesOfAUniformImage) {
    Image uniform(48, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            uniform.setPixel(x, y, Colour3f(1.0f, 1.0f, 1.0f));
    // A 15 x 15 box of total 1: the centre sees the whole kernel, the corner a quarter of it.
    Array2D<float> kernel(15, 15, 1.0f / 225.0f);
    ASSERT_FALSE(useDirectConvolution(15, 15, 48, 40));
    Image dst = uniform;
    convolveFFT(uniform, dst, kernel, nullptr);
    EXPECT_NEAR(dst.getPixel(24, 20).g, 1.0f, 1e-5);
    EXPECT_NEAR(dst.getPixel(0, 0).g, 64.0f / 225.0f, 1e-5);
    EXPECT_NEAR(dst.getPixel(47, 20).r, 8.0f * 15.0f / 225.0f, 1e-5);
}
