/*
 * Checks the white-balance path: Matrix3f products, the matrices a WhiteBalance builds from a
 * source chromaticity (and optionally a destination), how convertImage applies them to pixels, and
 * the whitepoint preset lookups. A WhiteBalance exposes three matrices: adaptation, xyz_to_rgb and
 * combined. The tests expect convertImage to multiply every pixel by combined in place and to set
 * negative or NaN results to zero. whiteOf and convertOne let a single XYZ colour be pushed
 * through the real image path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "colour/white_balance.h"
#include "core/image.h"

using namespace pellax;

namespace {

// NaN is used because the clamp must catch it as well as negatives.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// XYZ -> linear sRGB as published, typed in again here.
const float S[3][3] = {
    {3.24071f, -1.53726f, -0.498571f},
    {-0.969258f, 1.87599f, 0.0415557f},
    {0.0556352f, -0.203996f, 1.05707f},
};

// Gives the XYZ of chromaticity (x, y) at Y = 1. For D65, X = 0.31273/0.32902 ≈ 0.9505 and Z =
// 0.35825/0.32902 ≈ 1.0888.
Colour3f whiteOf(float x, float y) {
    return Colour3f(x / y, 1.0f, (1.0f - x - y) / y);
}

// Wraps one colour in a 1x1 image, so convertImage itself is exercised; it changes the image in
// place.
Colour3f convertOne(const WhiteBalance& balance, Colour3f c) {
    Image image(1, 1);
    image.setPixel(0, 0, c);
    convertImage(balance, image);
    return image.getPixel(0, 0);
}

void expectNear(Colour3f actual, float r, float g, float b, float tolerance) {
    EXPECT_NEAR(actual.r, r, tolerance);
    EXPECT_NEAR(actual.g, g, tolerance);
    EXPECT_NEAR(actual.b, b, tolerance);
}

TEST(Matrix3f, ProductsFollowTheOrdinaryRules) {
    const Matrix3f a = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    const Matrix3f b = {{{2, 0, 1}, {0, 1, 0}, {1, 3, 0}}};
    const Matrix3f ab = a * b;
    // These are ordinary row-by-column products; for example, row (1, 2, 3) times column (2, 0, 1)
    // gives 5. Small integers keep the results exact, so EXPECT_EQ is safe.
    const float expected[3][3] = {{5, 11, 1}, {14, 23, 4}, {24, 38, 7}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(ab.m[i][j], expected[i][j]) << i << ", " << j;

    // Row (1, 2, 3) gives 1 - 2 + 6 = 5; row (7, 8, 10) gives 7 - 8 + 20 = 19.
    const Colour3f v = a * Colour3f(1.0f, -1.0f, 2.0f);
    EXPECT_EQ(v.r, 5.0f);
    EXPECT_EQ(v.g, 11.0f);
    EXPECT_EQ(v.b, 19.0f);

    const Matrix3f id = Matrix3f::identity() * a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(id.m[i][j], a.m[i][j]);
}

TEST(Matrix3f, VectorProductSumsTheLastTwoTermsFirst) {
    // (m1 y + m2 z) + m0 x: with y = 1e8, z = -1e8 the middle terms cancel exactly before x
    // is added; summed left to right, x = 1 would be lost in 1e8 + 1.
    const Matrix3f ones = {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    const Colour3f v = ones * Colour3f(1.0f, 1e8f, -1e8f);
    EXPECT_EQ(v.r, 1.0f);
}

TEST(WhiteBalance, D65SourceIsAPlainConversion) {
    const WhiteBalance balance(0.31273f, 0.32902f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // With D65 as the source, adaptation must be the identity and xyz_to_rgb must hold S
            // bit for bit.
            EXPECT_NEAR(balance.adaptation.m[i][j], i == j ? 1.0f : 0.0f, 2e-6f);
            EXPECT_EQ(balance.xyz_to_rgb.m[i][j], S[i][j]);
            // The tolerance is relative plus a small absolute part. For 3.24071 it is about
            // 3.4e-5; for 0.0415557 it is about 2.4e-6.
            EXPECT_NEAR(balance.combined.m[i][j], S[i][j], 1e-5f * std::fabs(S[i][j]) + 2e-6f);
        }
    // Through S, the D65 white gives about 1.0002 in red, so 1e-3 covers the rounding in the
    // typed-in constants.
    expectNear(convertOne(balance, whiteOf(0.31273f, 0.32902f)), 1.0f, 1.0f, 1.0f, 1e-3f);
}

// With the two-argument constructor, whatever white the balance is built from must come out as RGB
// (1, 1, 1).
TEST(WhiteBalance, SourceWhiteBecomesNeutral) {
    const struct {
        const char* name;
        float x, y;
    } whites[] = {{"A", 0.44757f, 0.40745f}, {"F11", 0.38054f, 0.37691f}, {"9300", 0.2848f, 0.2932f}};
    for (const auto& w : whites) {
        SCOPED_TRACE(w.name);
        const WhiteBalance balance(w.x, w.y);
        expectNear(convertOne(balance, whiteOf(w.x, w.y)), 1.0f, 1.0f, 1.0f, 1e-3f);
    }
    // Equal-energy white: XYZ (1, 1, 1).
    expectNear(convertOne(WhiteBalance(1.0f / 3.0f, 1.0f / 3.0f), Colour3f(1.0f, 1.0f, 1.0f)), 1.0f, 1.0f, 1.0f, 1e-3f);
}

TEST(WhiteBalance, ExplicitDestinationWhite) {
    // Balancing D65 to D50 maps the D65 white onto the D50 white, whose sRGB is warm.
    const WhiteBalance balance(0.31273f, 0.32902f, 0.34567f, 0.3585f);
    // Only adaptation is applied here. D65 must land on the D50 white at Y = 1, about (0.9642, 1,
    // 0.8252).
    const Colour3f xyz = balance.adaptation * whiteOf(0.31273f, 0.32902f);
    const Colour3f d50 = whiteOf(0.34567f, 0.3585f);
    EXPECT_NEAR(xyz.r, d50.r, 1e-4f);
    EXPECT_NEAR(xyz.g, d50.g, 1e-4f);
    EXPECT_NEAR(xyz.b, d50.b, 1e-4f);
    const Colour3f rgb = convertOne(balance, whiteOf(0.31273f, 0.32902f));
    // Red above blue is all the test asks for "warm".
    EXPECT_GT(rgb.r, rgb.b);
}

TEST(ConvertImage, ClampsNegativeAndNaNComponentsToZero) {
    const WhiteBalance balance(0.31273f, 0.32902f);
    // Pure Y: red and blue come out near -1.53726 and -0.203996 and are clamped.
    expectNear(convertOne(balance, Colour3f(0.0f, 1.0f, 0.0f)), 0.0f, 1.87599f, 0.0f, 1e-4f);
    // The near check alone would accept tiny nonzero values, so exact zeros are checked as well.
    const Colour3f pure_y = convertOne(balance, Colour3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(pure_y.r, 0.0f);
    EXPECT_EQ(pure_y.b, 0.0f);

    // The NaN in g reaches every output row through the product, so all three components clamp to
    // zero.
    const Colour3f nan = convertOne(balance, Colour3f(0.5f, NaN, 0.5f));
    EXPECT_EQ(nan.r, 0.0f);
    EXPECT_EQ(nan.g, 0.0f);
    EXPECT_EQ(nan.b, 0.0f);

    // No upper clamp.
    const Colour3f bright = convertOne(balance, whiteOf(0.31273f, 0.32902f) * 1000.0f);
    // 1000 times the D65 white stays near 1000 in green, so nothing caps values at 1.
    EXPECT_NEAR(bright.g, 1000.0f, 1.0f);

    // A y of 0 makes the matrix non-finite; the clamp turns the picture black.
    const Colour3f broken = convertOne(WhiteBalance(0.3f, 0.0f), Colour3f(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(broken.r, 0.0f);
    EXPECT_EQ(broken.g, 0.0f);
    EXPECT_EQ(broken.b, 0.0f);
}

TEST(ConvertImage, EveryPixelOfALargeImageIsConverted) {
    // 331 x 77 is 25487 pixels, three more than a multiple of four, so rows and the image end with
    // leftover pixels.
    const WhiteBalance balance(0.44757f, 0.40745f);
    const Matrix3f& c = balance.combined;
    Image image(331, 77);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixel(x, y, Colour3f(x * 0.01f, y * 0.02f, (x + y) % 7 * 0.1f));
    // Pixels that make negative and NaN components, at every place of a group of four.
    for (int x = 0; x < 40; ++x) {
        // Scaled pure Y gives negative red and blue. Forty columns cover each position within a
        // group of four ten times.
        image.setPixel(x, 3, Colour3f(0.0f, 1.0f + x, 0.0f));
        image.setPixel(x, 5, Colour3f(0.5f, NaN, -x * 0.25f));
    }
    // The image is copied because convertImage overwrites it.
    const Image source = image;
    convertImage(balance, image);
    int mismatches = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const Colour3f p = source.getPixel(x, y);
            const float in[3] = {p.r, p.g, p.b};
            const Colour3f q = image.getPixel(x, y);
            const float out[3] = {q.r, q.g, q.b};
            for (int i = 0; i < 3; ++i) {
                // The terms are summed in the order the vector-product test expects, so the result
                // can be compared with == rather than with a tolerance.
                float v = (c.m[i][1] * in[1] + c.m[i][2] * in[2]) + c.m[i][0] * in[0];
                // Writing !(v >= 0) is true for NaN as well as for negatives.
                if (!(v >= 0.0f))
                    v = 0.0f;
                // A NaN left in the output would never compare equal, so it is counted as a
                // mismatch.
                if (!(out[i] == v))
                    ++mismatches;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(WhitepointPresets, TableValuesInOrder) {
    const struct {
        const char* name;
        float x, y;
    } table[] = {
        {"E", 1.0f / 3.0f, 1.0f / 3.0f}, {"D50", 0.34567f, 0.3585f},  {"D55", 0.33242f, 0.34743f},
        {"D65", 0.31273f, 0.32902f},     {"D75", 0.29902f, 0.31485f}, {"A", 0.44757f, 0.40745f},
        {"B", 0.34842f, 0.35161f},       {"C", 0.31006f, 0.31616f},   {"9300", 0.2848f, 0.2932f},
        {"F2", 0.37207f, 0.37512f},      {"F7", 0.31285f, 0.32918f},  {"F11", 0.38054f, 0.37691f},
    };
    int count = 0;
    const char* const* names = whitepointPresetNames(&count);
    // ASSERT stops the test before names is indexed past its length.
    ASSERT_EQ(count, 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(std::string(names[i]), table[i].name);
        const std::pair<float, float> xy = whitepointForPreset(table[i].name);
        // Exact equality means the presets must hold these same float values, including 1.0f /
        // 3.0f for E.
        EXPECT_EQ(xy.first, table[i].x);
        EXPECT_EQ(xy.second, table[i].y);
    }
}

TEST(WhitepointPresets, NamesInAnyCaseAreFoundAndOthersRefusedWithEveryName) {
    const std::pair<const char*, std::pair<float, float>> typed[] = {
        {"d65", {0.31273f, 0.32902f}}, {"f11", {0.38054f, 0.37691f}}, {"e", {1.0f / 3.0f, 1.0f / 3.0f}}};
    for (const auto& [name, xy] : typed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findWhitepointPreset(name), xy);
        EXPECT_EQ(whitepointForPreset(name), xy);
    }
    // A trailing space, an unknown name and a bare prefix must all be refused, so there is no
    // trimming and no prefix match.
    for (const std::string name : {"", "D65 ", "F12", "D6"}) {
        SCOPED_TRACE(name);
        try {
            whitepointForPreset(name);
            // This is reached only if no exception is thrown. Any other exception type escapes and
            // fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const WhitepointPresetError& e) {
            // The message quotes the name exactly as given and lists all twelve names in table
            // order.
            EXPECT_EQ(e.what(), "'" + name +
                                    "' is not a white-balance preset (one of E, D50, D55, D65, D75, A, B, C, 9300, "
                                    "F2, F7, F11, in any case)");
        }
    }
}

}  // namespace
