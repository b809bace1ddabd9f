/*
 * Checks the float-to-display conversions against reference forms written out here. `literalByte`
 * and `literalValue16` give the rule for one value: scale, truncate, saturate, with NaN and
 * negatives giving 0. `literalDisplay` applies that rule over a whole picture, averaging f x f
 * blocks when the zoom is 1 or more and repeating source pixels when it is below 1. `randomImage`
 * and `edgeValueRow` supply NaN, infinities and out-of-range values, and each test compares
 * `toDisplayImage`, `magnifyDisplayBytes` or `toDisplayImage16` byte for byte with these forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/image.h"
#include "core/rgb16_image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/display_image16.h"
#include "display/magnified_display_bytes.h"

using namespace pellax;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// trunc(p) saturated at 255; NaN and negatives give 0.
int literalByte(float p) {
    // NaN is tested first: every comparison with NaN is false, so `p < 0.0f` alone would let it
    // through to the integer cast.
    if (std::isnan(p) || p < 0.0f)
        return 0;
    // Truncating in double keeps infinities and huge products comparable: INF x 255 stays
    // infinite, compares >= 255 and gives 255 without converting an out-of-range float to int.
    const double n = std::trunc(static_cast<double>(p));
    return n >= 255.0 ? 255 : static_cast<int>(n);
}

// The display conversion written out literally, one output pixel at a time.
std::vector<unsigned char> literalDisplay(const Image& src, float zoom, int& w_out, int& h_out) {
    std::vector<unsigned char> bytes;
    if (zoom >= 1.0f) {
        // Only the integer part of the zoom counts, so 3.9 shrinks by 3; the output sides divide
        // down, 10 / 4 = 2 and 6 / 4 = 1, dropping leftover columns and rows.
        const int f = static_cast<int>(zoom);
        w_out = src.getWidth() / f;
        h_out = src.getHeight() / f;
        // The mean is the sum times this reciprocal, not the sum divided by f x f, and a last-bit
        // difference can move a value across a byte edge. A NaN in a block makes the whole mean
        // NaN (byte 0), and INF with -INF in one block sums to NaN as well.
        const float w = 1.0f / static_cast<float>(f * f);
        for (int oy = 0; oy < h_out; ++oy)
            for (int ox = 0; ox < w_out; ++ox) {
                float r = 0.0f, g = 0.0f, b = 0.0f;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i) {
                        const Colour3f& p = src.getPixel(f * ox + i, f * oy + j);
                        r += p.r;
                        g += p.g;
                        b += p.b;
                    }
                for (float v : {r, g, b}) {
                    const float mean = v * w;
                    bytes.push_back(static_cast<unsigned char>(literalByte(mean * 255.0f)));
                }
            }
    } else {
        const float s = 1.0f / zoom;
        // For zoom 0.3 on 3 x 1, s is about 3.33: the width truncates 10.0 to 10 and the height
        // 3.33 to 3.
        w_out = static_cast<int>(static_cast<float>(src.getWidth()) * s);
        h_out = static_cast<int>(static_cast<float>(src.getHeight()) * s);
        for (int oy = 0; oy < h_out; ++oy)
            for (int ox = 0; ox < w_out; ++ox) {
                // Each output pixel takes the source pixel at trunc(o x zoom); at zoom 0.3, output
                // column 9 gives 2.7 and reads column 2.
                const Colour3f& p = src.getPixel(static_cast<int>(static_cast<float>(ox) * zoom),
                                                 static_cast<int>(static_cast<float>(oy) * zoom));
                for (float v : {p.r, p.g, p.b})
                    bytes.push_back(static_cast<unsigned char>(literalByte(v * 255.0f)));
            }
    }
    return bytes;
}

Image randomImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-0.1f, 1.2f);
    // Each channel draws independently: 1 in 100 becomes NaN, 1 in 100 infinite, and the rest fall
    // in [-0.1, 1.2), so both saturations are exercised.
    std::uniform_int_distribution<int> kind(0, 99);
    Image im(w, h);
    for (std::size_t k = 0; k < im.numPixels(); ++k) {
        float c[3];
        for (float& v : c) {
            const int which = kind(rng);
            v = which == 0 ? NaN : which == 1 ? INF : value(rng);
        }
        im.data()[k] = Colour3f(c[0], c[1], c[2]);
    }
    return im;
}

}  // namespace

TEST(DisplayBytes, ByteConversionOfSingleValues) {
    struct Case {
        float value;
        int byte;
    };
    // 0.5 gives 127.5, truncated to 127, and 254.5 / 255 truncates to 254 rather than rounding up.
    // Zoom 0.5 turns the 1 x 1 picture into 2 x 2, whose first pixel must carry the same byte.
    const Case cases[] = {
        {254.5f / 255.0f, 254}, {1.0f, 255},     {0.9f / 255.0f, 0}, {NaN, 0},   {INF, 255}, {-INF, 0},
        {1e30f, 255},           {0.5f, 127},     {0.0f, 0},          {-0.0f, 0}, {-0.5f, 0}, {1.0f / 255.0f, 1},
        {254.0f / 255.0f, 254}, {0.99999f, 254}, {1.0001f, 255},     {3e-3f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        Image im(1, 1);
        im.setPixel(0, 0, Colour3f(c.value, c.value, c.value));
        for (float zoom : {1.0f, 0.5f}) {
            RgbImage out;
            toDisplayImage(im, out, zoom);
            ASSERT_GE(out.bytes.size(), 3u);
            EXPECT_EQ(out.bytes[0], c.byte);
            EXPECT_EQ(out.bytes[1], c.byte);
            EXPECT_EQ(out.bytes[2], c.byte);
        }
    }
}

TEST(DisplayBytes, ChannelsAreWrittenRedGreenBlueInRowOrder) {
    Image im(2, 2);
    im.setPixel(0, 0, Colour3f(1.0f, 0.0f, 0.0f));
    im.setPixel(1, 0, Colour3f(0.0f, 1.0f, 0.0f));
    im.setPixel(0, 1, Colour3f(0.0f, 0.0f, 1.0f));
    im.setPixel(1, 1, Colour3f(0.2f, 0.4f, 0.6f));
    RgbImage out;
    toDisplayImage(im, out, 1.0f);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
    // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
    EXPECT_EQ(out.bytes, (std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 0, 255, 51, 102, 153}));
}

TEST(DisplayBytes, ShrinkingAveragesBlocks) {
    // Zoom 4 on 10 x 6: one row of two 4 x 4 blocks; the last two columns and rows drop.
    Image im(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            im.setPixel(x, y,
                        x < 4 ? Colour3f(static_cast<float>(x + y) / 16.0f, 1.0f, 0.0f) : Colour3f(0.5f, NaN, INF));
    // This pixel lies in the second block, yet its ordinary green and blue cannot undo the NaN and
    // infinity of the other fifteen pixels there.
    im.setPixel(5, 1, Colour3f(0.5f, 0.0f, 0.0f));
    RgbImage out;
    toDisplayImage(im, out, 4.0f);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 1);
    // Block one: red (sum over x, y < 4 of (x + y) / 16) / 16 = 3 / 16 -> 47.8125 -> 47.
    // Block two: red 0.5 -> 127, green NaN -> 0, blue infinite -> 255.
    EXPECT_EQ(out.bytes, (std::vector<unsigned char>{47, 255, 0, 127, 0, 255}));
}

TEST(DisplayBytes, MagnifyingRepeatsEachSourcePixel) {
    Image im(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            im.setPixel(x, y,
                        Colour3f(static_cast<float>(x) / 255.0f * 10.0f + 0.001f,
                                 static_cast<float>(y) / 255.0f * 20.0f + 0.001f, 0.0f));
    RgbImage out;
    toDisplayImage(im, out, 0.25f);
    ASSERT_EQ(out.width, 12);
    ASSERT_EQ(out.height, 8);
    for (int oy = 0; oy < 8; ++oy)
        for (int ox = 0; ox < 12; ++ox) {
            const unsigned char* p = out.pixel(ox, oy);
            EXPECT_EQ(p[0], 10 * (ox / 4));
            EXPECT_EQ(p[1], 20 * (oy / 4));
            EXPECT_EQ(p[2], 0);
        }
}

TEST(DisplayBytes, OutputSizesForTheViewersZooms) {
    struct Case {
        float zoom;
        int width, height, out_width, out_height;
    };
    // Zoom 1.5 acts as 1 and 3.9 as 3; zoom 8 on 5 x 5 leaves nothing, and a width of 0 still
    // gives a height of 8 at zoom 0.5.
    const Case cases[] = {
        {4.0f, 10, 6, 2, 1}, {2.0f, 5, 3, 2, 1}, {1.0f, 7, 3, 7, 3},  {0.5f, 3, 3, 6, 6}, {0.25f, 3, 2, 12, 8},
        {3.9f, 9, 9, 3, 3},  {1.5f, 4, 2, 4, 2}, {0.3f, 3, 1, 10, 3}, {8.0f, 5, 5, 0, 0}, {0.5f, 0, 4, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " on " << c.width << " x " << c.height);
        Image im(c.width, c.height);
        im.zero();
        RgbImage out;
        // The output starts at 1 x 1 so that stale size and bytes must be replaced.
        out.create(1, 1);
        toDisplayImage(im, out, c.zoom);
        EXPECT_EQ(out.width, c.out_width);
        EXPECT_EQ(out.height, c.out_height);
        EXPECT_EQ(out.bytes.size(), static_cast<std::size_t>(3 * c.out_width * c.out_height));
    }
}

TEST(DisplayBytes, ZoomsWithoutMeaningShowNothing) {
    Image im(4, 4);
    im.zero();
    // Zero, negative and NaN zooms must all clear a previously created output rather than keep its
    // 2 x 2.
    for (float zoom : {0.0f, -1.0f, NaN}) {
        RgbImage out;
        out.create(2, 2);
        toDisplayImage(im, out, zoom);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.bytes.size(), 0u);
    }
}

TEST(DisplayBytes, MatchesTheLiteralConversionOnARandomImage) {
    const Image im = randomImage(67, 45, 3);
    for (float zoom : {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 3.0f, 0.3f}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        int w = 0, h = 0;
        const std::vector<unsigned char> expected = literalDisplay(im, zoom, w, h);
        RgbImage out;
        toDisplayImage(im, out, zoom);
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_EQ(out.bytes, expected);
    }
}

TEST(DisplayBytes, MagnifiedPartsAreCropsOfTheWholeMagnifiedPicture) {
    // The viewer magnifies only the part it paints, from the picture's own bytes; any part,
    // at an edge or in the middle, must show exactly the bytes of the whole conversion.
    const Image im = randomImage(37, 23, 11);
    RgbImage own;
    toDisplayImage(im, own, 1.0f);
    struct Part {
        int x, y, width, height;
    };
    for (float zoom : {1.0f, 0.5f, 0.25f, 0.3f}) {
        int w = 0, h = 0;
        const std::vector<unsigned char> whole = literalDisplay(im, zoom, w, h);
        // Part sides are checked against the literal sizes first, since the expected crops are
        // indexed with w and h.
        ASSERT_EQ(magnifiedSide(im.getWidth(), zoom), w);
        ASSERT_EQ(magnifiedSide(im.getHeight(), zoom), h);
        // The whole picture, both corners, an interior block and a strip reaching the right edge.
        const Part parts[] = {{0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {5, 3, 17, 9}, {w - 13, 2, 13, h - 2}};
        for (const Part& part : parts) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", part at " << part.x << ", " << part.y << " of "
                                            << part.width << " x " << part.height);
            // Prefilled with 7 so that any byte left unwritten shows up as a mismatch.
            std::vector<unsigned char> got(static_cast<std::size_t>(part.width) * part.height * 3, 7);
            magnifyDisplayBytes(own, zoom, part.x, part.y, part.width, part.height, got.data());
            std::vector<unsigned char> expected;
            for (int y = part.y; y < part.y + part.height; ++y)
                for (int x = part.x; x < part.x + part.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        expected.push_back(whole[(static_cast<std::size_t>(y) * w + x) * 3 + c]);
            EXPECT_EQ(got, expected);
        }
    }
}

namespace {

// trunc(p) saturated at 65535; NaN and negatives give 0 (the 16-bit rule, in double).
int literalValue16(float p) {
    if (std::isnan(p) || p < 0.0f)
        return 0;
    const double n = std::trunc(static_cast<double>(p));
    return n >= 65535.0 ? 65535 : static_cast<int>(n);
}

// Edge values of both conversions, repeated across a wide row so that the whole-register
// path and the tail both see each of them.
Image edgeValueRow() {
    const float values[] = {254.5f / 255.0f,
                            1.0f,
                            0.9f / 255.0f,
                            NaN,
                            INF,
                            -INF,
                            1e30f,
                            0.5f,
                            0.0f,
                            -0.0f,
                            -0.5f,
                            1.0f / 255.0f,
                            0.99999f,
                            1.0001f,
                            3e-3f,
                            65534.5f / 65535.0f,
                            1.0f / 65535.0f,
                            0.999999f,
                            1e-9f,
                            0.25f};
    const int n = static_cast<int>(sizeof values / sizeof values[0]);
    // With 20 values the row is 65 pixels wide, so each value appears at several positions along
    // the row.
    Image im(3 * n + 5, 2);
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            im.setPixel(x, y, Colour3f(values[x % n], values[(x + 7 * y + 1) % n], values[(x + 3) % n]));
    return im;
}

}  // namespace

TEST(DisplayBytes, EdgeValuesInWideRowsMatchTheLiteralRule) {
    const Image im = edgeValueRow();
    RgbImage out;
    toDisplayImage(im, out, 1.0f);
    // The pixels are read as a flat run of r, g, b floats, so float k pairs with byte k.
    const float* values = reinterpret_cast<const float*>(im.data());
    ASSERT_EQ(out.bytes.size(), im.numPixels() * 3);
    for (std::size_t k = 0; k < out.bytes.size(); ++k)
        ASSERT_EQ(out.bytes[k], literalByte(values[k] * 255.0f)) << "value " << values[k];
}

TEST(DisplayValues16, FollowTheLiteralRuleAndAgreeWithTheBytes) {
    for (const Image& im : {edgeValueRow(), randomImage(67, 45, 3)}) {
        Rgb16Image deep;
        toDisplayImage16(im, deep);
        RgbImage bytes;
        toDisplayImage(im, bytes, 1.0f);
        ASSERT_EQ(deep.width, im.getWidth());
        ASSERT_EQ(deep.height, im.getHeight());
        ASSERT_EQ(deep.values.size(), bytes.bytes.size());
        const float* values = reinterpret_cast<const float*>(im.data());
        for (std::size_t k = 0; k < deep.values.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "value " << values[k]);
            // For example, 65534.5 / 65535 scales to just below 65535 and truncates to 65534.
            ASSERT_EQ(deep.values[k], literalValue16(values[k] * 65535.0f));
            // The 16-bit value scaled to 8 bits is within 1 of the 8-bit save.
            ASSERT_NEAR(deep.values[k] / 257.0, static_cast<double>(bytes.bytes[k]), 1.0);
        }
    }
}

TEST(DisplayValues16, EmptyImageGivesAnEmptyPicture) {
    Rgb16Image deep;
    deep.create(3, 3);
    // A default Image has no pixels; the 3 x 3 created above must be cleared to 0 x 0 with no
    // values.
    toDisplayImage16(Image(), deep);
    EXPECT_EQ(deep.width, 0);
    EXPECT_EQ(deep.height, 0);
    EXPECT_TRUE(deep.values.empty());
}
