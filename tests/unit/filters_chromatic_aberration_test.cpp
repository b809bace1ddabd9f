#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/image.h"
#include "filters/chromatic_aberration.h"
#include "filters/sampler.h"
#include "unit/filters_test_images.h"

using namespace pellax;

namespace {

// The picture extended beyond its edge, sampled bilinearly, written out: the position held
// to the picture, then the interpolation along x and along y as a + (b - a) t.
Colour3f literalEdgeSample(const Image& image, Vec2f p) {
    const int w = image.getWidth();
    const int h = image.getHeight();
    float x = p.x, y = p.y;
    if (x < 0.0f)
        x = 0.0f;
    if (x > static_cast<float>(w - 1))
        x = static_cast<float>(w - 1);
    if (y < 0.0f)
        y = 0.0f;
    if (y > static_cast<float>(h - 1))
        y = static_cast<float>(h - 1);
    const int x0 = static_cast<int>(floorf(x));
    const int y0 = static_cast<int>(floorf(y));
    const int x1 = x0 + 1 < w ? x0 + 1 : x0;
    const int y1 = y0 + 1 < h ? y0 + 1 : y0;
    const float tx = x - static_cast<float>(x0);
    const float ty = y - static_cast<float>(y0);
    const float* corners[4] = {&image.getPixel(x0, y0).r, &image.getPixel(x1, y0).r, &image.getPixel(x0, y1).r,
                               &image.getPixel(x1, y1).r};
    float out[3];
    for (int c = 0; c < 3; ++c) {
        const float upper = corners[0][c] + (corners[1][c] - corners[0][c]) * tx;
        const float lower = corners[2][c] + (corners[3][c] - corners[2][c]) * tx;
        out[c] = upper + (lower - upper) * ty;
    }
    return Colour3f(out[0], out[1], out[2]);
}

void literalAberration(const Image& src, Image& dst, float amount) {
    const int w = dst.getWidth();
    const int h = dst.getHeight();
    dst.zero();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec2f o =
                Vec2f(static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h)) -
                Vec2f(0.5f, 0.5f);
            const float d = amount * sqrtf(o.x * o.x + o.y * o.y);
            const Vec2f p_rb = Vec2f(0.5f, 0.5f) + o * (1.0f + d);
            const Vec2f p_g = Vec2f(0.5f, 0.5f) + o * (1.0f - d);
            dst.getPixel(x, y) +=
                Colour3f(1.0f, 0.0f, 1.0f) *
                literalEdgeSample(src, Vec2f(static_cast<float>(w) * p_rb.x, static_cast<float>(h) * p_rb.y));
            dst.getPixel(x, y) +=
                Colour3f(0.0f, 1.0f, 0.0f) *
                literalEdgeSample(src, Vec2f(static_cast<float>(w) * p_g.x, static_cast<float>(h) * p_g.y));
        }
}

TEST(ChromaticAberration, MatchesTheLiteralLoopBitForBit) {
    const struct {
        int width, height;
        float amount;
    } cases[] = {{41, 27, 0.05f}, {41, 27, -0.05f}, {16, 16, 0.7f}, {3, 2, 0.3f}, {64, 48, 1e-30f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " amount " << c.amount);
        const Image src = randomImage(c.width, c.height, 81);
        Image expected = src;
        literalAberration(src, expected, c.amount);
        forThreadCounts([&] {
            Image dst = src;
            chromaticAberration(src, dst, c.amount);
            EXPECT_TRUE(bitIdentical(dst, expected));
        });
    }
}

TEST(ChromaticAberration, AmountZeroReproducesTheSource) {
    // Exactly, although the positions computed for amount 0 miss some pixels by a rounding
    // step (37 x 40: pixel (1, 0)), which would mix in a little of their neighbours.
    for (int size : {8, 37, 64, 100}) {
        SCOPED_TRACE(size);
        const Image src = randomImage(size, size + 3, 91);
        Image dst = src;
        chromaticAberration(src, dst, 0.0f);
        EXPECT_TRUE(bitIdentical(dst, src));
    }
}

TEST(ChromaticAberration, CentrePixelStaysAndChannelsMoveApart) {
    const int width = 20, height = 12;
    const Image src = randomImage(width, height, 101);
    Image dst = src;
    chromaticAberration(src, dst, 0.6f);
    // o = (0, 0) at (W/2, H/2): both samples fall on the pixel itself.
    {
        const Colour3f centre = dst.getPixel(width / 2, height / 2);
        const Colour3f expected = src.getPixel(width / 2, height / 2);
        EXPECT_EQ(centre.r, expected.r);
        EXPECT_EQ(centre.g, expected.g);
        EXPECT_EQ(centre.b, expected.b);
    }
    // Top-left: d = 0.6 sqrt(0.5); red and blue come from (-0.5 d W, -0.5 d H), outside the
    // image, which is the corner pixel's own colour; green from (0.5 d W, 0.5 d H).
    const float d = 0.6f * std::sqrt(0.5f);
    const Colour3f corner = dst.getPixel(0, 0);
    EXPECT_EQ(corner.r, src.getPixel(0, 0).r);
    EXPECT_EQ(corner.b, src.getPixel(0, 0).b);
    const Colour3f inward = bilinearSample(src, Vec2f(0.5f * d * width, 0.5f * d * height));
    EXPECT_NEAR(corner.g, inward.g, 1e-5f);
}

// A uniform picture, grey or coloured, comes out as it went in, to the bit: the samples that
// fall outside take the edge's colour (not black, which tinted the border of a grey picture
// magenta and green), and inside equal neighbours interpolate to their own value.
TEST(ChromaticAberration, AUniformPictureStaysAsItIs) {
    const Colour3f colours[] = {{0.37647f, 0.37647f, 0.37647f}, {0.18f, 0.18f, 0.18f}, {2.5f, 0.3f, 0.05f}};
    for (const Colour3f& c : colours) {
        for (const float amount : {0.01f, 0.1f, 0.7f}) {
            SCOPED_TRACE(::testing::Message() << c.r << " " << c.g << " " << c.b << " amount " << amount);
            const Image src = uniformImage(37, 23, c);
            Image dst = src;
            chromaticAberration(src, dst, amount);
            EXPECT_TRUE(bitIdentical(dst, src));
        }
    }
}

TEST(ChromaticAberration, PureChannelsShowOnlyTheirOwnShift) {
    // A red-and-blue ramp shows only the outward sample, a green one only the inward one.
    const int width = 30, height = 20;
    Image rb(width, height), g(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float ramp = static_cast<float>(x + y);
            rb.setPixel(x, y, Colour3f(ramp, 0.0f, 2.0f * ramp));
            g.setPixel(x, y, Colour3f(0.0f, ramp, 0.0f));
        }
    Image rb_out = rb, g_out = g;
    chromaticAberration(rb, rb_out, 0.2f);
    chromaticAberration(g, g_out, 0.2f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(rb_out.getPixel(x, y).g, 0.0f);
            EXPECT_EQ(g_out.getPixel(x, y).r, 0.0f);
            EXPECT_EQ(g_out.getPixel(x, y).b, 0.0f);
            EXPECT_EQ(rb_out.getPixel(x, y).b, 2.0f * rb_out.getPixel(x, y).r);
        }
    // Right of the centre the outward sample lies further right: on a rising ramp it is
    // larger than the pixel's own value, the inward one smaller.
    const int x = 25, y = 10;
    EXPECT_GT(rb_out.getPixel(x, y).r, rb.getPixel(x, y).r);
    EXPECT_LT(g_out.getPixel(x, y).g, g.getPixel(x, y).g);
}

}  // namespace
