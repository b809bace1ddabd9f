#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/image.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "filters/noise_filters.h"
#include "filters/sampler.h"
#include "unit/filters_reference_forms.h"
#include "unit/filters_test_images.h"

using namespace pellax;

namespace {

// dst(x, y) = sample of src at m * ((x, y) - c) + c, c the centre.
void literalRotate(const Image& src, Image& dst, const Matrix2f& m) {
    dst.resize(src.getWidth(), src.getHeight());
    const Vec2f c(static_cast<float>(src.getWidth()) * 0.5f, static_cast<float>(src.getHeight()) * 0.5f);
    for (int y = 0; y < src.getHeight(); ++y)
        for (int x = 0; x < src.getWidth(); ++x)
            dst.setPixel(x, y, literalSample(src, m * (Vec2f(static_cast<float>(x), static_cast<float>(y)) - c) + c));
}

// The glare loop written out literally; the horizontal blur itself is checked bit for bit against
// its own literal form in the Gaussian tests.
void literalGlare(const Image& src, Image& dst, int n, float sigma) {
    dst.resize(src.getWidth(), src.getHeight());
    dst.zero();
    Image a, b;
    for (int i = 0; i < n; ++i) {
        const float theta = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
        literalRotate(src, a, Matrix2f(cosf(-theta), -sinf(-theta), sinf(-theta), cosf(-theta)));
        gaussianBlurHorizontal(a, b, sigma);
        literalRotate(b, a, Matrix2f(cosf(theta), -sinf(theta), sinf(theta), cosf(theta)));
        dst.addImage(a, 0, 0);
    }
    dst.scale(1.0f / static_cast<float>(n));
}

void expectColour(const Colour3f& actual, const Colour3f& expected) {
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
}

TEST(BilinearSample, TentWeightsFadeToBlackWithinOnePixelOutside) {
    // 4 x 3 image whose pixel (x, y) is (x + 10 y, 1, -x).
    Image image(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, Colour3f(static_cast<float>(x + 10 * y), 1.0f, static_cast<float>(-x)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y;
        Colour3f expected;
    } cases[] = {
        {0.0f, 0.0f, {0.0f, 1.0f, 0.0f}},    // integer positions give the pixel
        {3.0f, 2.0f, {23.0f, 1.0f, -3.0f}},  // last pixel: the clamped tap is used once
        {2.0f, 1.0f, {12.0f, 1.0f, -2.0f}},
        {1.5f, 1.25f, {14.0f, 1.0f, -1.5f}},     // inside: the tent mix (linear here)
        {-0.5f, 0.0f, {0.0f, 0.5f, 0.0f}},       // half a pixel outside: half of pixel (0, 0)
        {3.5f, 2.0f, {11.5f, 0.5f, -1.5f}},      // half of the last column
        {1.0f, -0.25f, {0.75f, 0.75f, -0.75f}},  // three quarters of pixel (1, 0)
        {-1.0f, 0.0f, {0.0f, 0.0f, 0.0f}},       // one pixel outside and beyond: black
        {4.0f, 1.0f, {0.0f, 0.0f, 0.0f}},        // x = W
        {1.0f, 3.0f, {0.0f, 0.0f, 0.0f}},        // y = H
        {-7.5f, 40.0f, {0.0f, 0.0f, 0.0f}},
        {nan, 1.0f, {0.0f, 0.0f, 0.0f}},
        {1e30f, -1e30f, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        expectColour(bilinearSample(image, Vec2f(c.x, c.y)), c.expected);
    }
}

TEST(BilinearSample, MatchesTheLiteralSamplerBitForBit) {
    const Image image = randomImage(7, 5, 21);
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> coordinate(-0.999f, 7.999f);
    for (int i = 0; i < 2000; ++i) {
        const Vec2f p(coordinate(rng), coordinate(rng) * (5.0f / 8.0f));
        const Colour3f a = bilinearSample(image, p);
        const Colour3f e = literalSample(image, p);
        ASSERT_EQ(floatBits(a.r), floatBits(e.r)) << p.x << ", " << p.y;
        ASSERT_EQ(floatBits(a.g), floatBits(e.g));
        ASSERT_EQ(floatBits(a.b), floatBits(e.b));
    }
}

TEST(RotateImage, ZeroAngleReproducesTheSourceAndOthersMatchTheLiteralLoop) {
    const Image src = randomImage(23, 17, 31);
    Image dst;
    rotateImage(src, dst, 0.0f);
    EXPECT_TRUE(bitIdentical(dst, src));
    for (float theta : {0.7f, -2.1f, 3.1415927f}) {
        SCOPED_TRACE(theta);
        Image expected;
        literalRotate(src, expected, Matrix2f(cosf(-theta), -sinf(-theta), sinf(-theta), cosf(-theta)));
        forThreadCounts([&] {
            Image rotated(2, 2);
            rotateImage(src, rotated, theta);
            EXPECT_TRUE(bitIdentical(rotated, expected));
        });
    }
}

TEST(RotateImage, QuarterTurnMovesAColumnOntoARow) {
    // Rotating by +pi/2 samples the source through the rotation by -pi/2 about (W/2, H/2);
    // on a square image, destination pixel (x, y) takes source pixel (y, W - x), so the
    // first destination column, whose source lies beyond the right edge, is black.
    const int size = 8;
    const Image src = randomImage(size, size, 41);
    Image dst;
    rotateImage(src, dst, 1.5707964f);
    for (int y = 0; y < size; ++y) {
        EXPECT_NEAR(dst.getPixel(0, y).r, 0.0f, 1e-5f);
        for (int x = 1; x < size; ++x)
            EXPECT_NEAR(dst.getPixel(x, y).g, src.getPixel(y, size - x).g, 1e-5f) << x << ", " << y;
    }
}

TEST(CameraGlare, OneOrientationIsTheHorizontalBlur) {
    const Image src = randomImage(37, 21, 51);
    Image expected;
    gaussianBlurHorizontal(src, expected, 2.5f);
    Image glare;
    cameraGlare(src, glare, 1, 2.5f);
    EXPECT_TRUE(bitIdentical(glare, expected));
}

TEST(CameraGlare, MatchesTheLiteralLoopBitForBit) {
    const struct {
        int width, height, n;
        float sigma;
    } cases[] = {{29, 21, 3, 1.5f}, {18, 18, 4, 2.0f}, {40, 9, 5, 0.0f}, {3, 2, 2, 7.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " n " << c.n << " sigma " << c.sigma);
        const Image src = randomImage(c.width, c.height, 61);
        Image expected;
        literalGlare(src, expected, c.n, c.sigma);
        forThreadCounts([&] {
            Image glare = randomImage(5, 5, 62);
            cameraGlare(src, glare, c.n, c.sigma);
            EXPECT_TRUE(bitIdentical(glare, expected));
        });
    }
}

TEST(CameraGlare, FourOrientationsGiveHorizontalAndVerticalStreaks) {
    const int size = 41, centre = 20;
    Image src = uniformImage(size, size, Colour3f(0.0f, 0.0f, 0.0f));
    src.setPixel(centre, centre, Colour3f(1.0f, 1.0f, 1.0f));
    Image glare;
    cameraGlare(src, glare, 4, 2.0f);  // R = 8
    const GaussianTable table = gaussianTable(2.0f, false);
    // Orientations 0 and pi both streak along the row, pi/2 and 3 pi/2 along the column.
    for (int offset : {3, 6}) {
        const float expected = 2.0f * table.weights[8 + offset] / 4.0f;
        EXPECT_NEAR(glare.getPixel(centre + offset, centre).r, expected, 1e-4f);
        EXPECT_NEAR(glare.getPixel(centre - offset, centre).r, expected, 1e-4f);
        EXPECT_NEAR(glare.getPixel(centre, centre + offset).r, expected, 1e-4f);
        EXPECT_NEAR(glare.getPixel(centre, centre - offset).r, expected, 1e-4f);
        EXPECT_NEAR(glare.getPixel(centre + offset, centre + offset).r, 0.0f, 1e-6f);
    }
    // The horizontal orientation is exact, so the row's sum is at least half the energy.
    double row = 0.0, total = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            total += glare.getPixel(x, y).r;
            if (y == centre)
                row += glare.getPixel(x, y).r;
        }
    EXPECT_NEAR(total, 1.0, 1e-3);
    EXPECT_GT(row, 0.5);
}

TEST(CameraGlare, NoOrientationLeavesTheImageAsItIs) {
    const Image src = randomImage(6, 4, 71);
    Image glare;
    cameraGlare(src, glare, 0, 3.0f);
    EXPECT_TRUE(bitIdentical(glare, src));
}

}  // namespace

namespace {

// A grey picture: every pixel's channels equal, its values random.
Image greyPicture(int width, int height, unsigned seed) {
    Image image = randomImage(width, height, seed, 0.0f, 3.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = image.getPixel(x, y).g;
            image.setPixel(x, y, Colour3f(v, v, v));
        }
    return image;
}

}  // namespace

// The effects that treat the channels alike leave a grey picture grey to the bit: every
// channel goes through the same arithmetic in the same order, vector lanes included.
TEST(CameraGlare, GreyPicturesStayGreyThroughTheChannelBlindFilters) {
    struct Case {
        const char* name;
        std::function<void(const Image&, Image&)> run;
    };
    const Case cases[] = {
        {"glare",
         [](const Image& s, Image& d) {
             cameraGlare(s, d, 5, 6.0f);
         }},
        {"glare, three streaks",
         [](const Image& s, Image& d) {
             cameraGlare(s, d, 3, 20.0f);
         }},
        {"gaussian",
         [](const Image& s, Image& d) {
             d.zero();
             gaussianBlur(s, d, 4.0f);
         }},
        {"median",
         [](const Image& s, Image& d) {
             medianFilter(s, d, 5);
         }},
        {"chiu",
         [](const Image& s, Image& d) {
             chiuFilter(s, d, 3.0f, true);
         }},
        {"oog",
         [](const Image& s, Image& d) {
             oogFilter(s, d, 1.2f);
         }},
    };
    const Image src = greyPicture(53, 37, 7);
    for (const Case& c : cases) {
        Image dst = src;
        c.run(src, dst);
        int coloured = 0;
        for (int y = 0; y < dst.getHeight(); ++y)
            for (int x = 0; x < dst.getWidth(); ++x) {
                const Colour3f p = dst.getPixel(x, y);
                coloured += p.r != p.g || p.g != p.b;
            }
        EXPECT_EQ(coloured, 0) << c.name;
    }
}
