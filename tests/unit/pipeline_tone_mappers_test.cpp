/*
 * Checks the linear and Reinhard tone mappers and luminanceStatistics against serial literal forms
 * written out here, bit for bit, and against hand-worked cases: uniform images, degenerate
 * averages, a burn of zero and single spoilt pixels. Each mapper's prepare reads the whole image
 * and returns a ToneCurve, and applyToneCurve or apply then runs that curve on pixels; toneMap
 * chains the two as a pass does. Bit equality depends on the order of float operations, so the
 * literal forms spell that order out, with weights summed g, b then r and rows summed in double.
 * expectSameBits counts NaN as equal to NaN and reports at most five mismatches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/image.h"
#include "pipeline/tone_mappers.h"

using namespace pellax;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

Image uniformImage(int w, int h, Colour3f c) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, c);
    return image;
}

// Deterministic pseudo-random image with a wide dynamic range (a few very bright pixels).
Image randomImage(int w, int h, std::uint32_t seed) {
    // Each pixel takes four draws from a linear congruential generator, whose top 24 bits over
    // 2^24 give a value in [0, 1). One draw gives a 1% chance of a 500 times boost, and the other
    // three give components scaled by 3, 2 and 1.
    Image image(w, h);
    std::uint32_t s = seed;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float boost = next() < 0.01f ? 500.0f : 1.0f;
            image.setPixel(x, y, Colour3f(next() * 3.0f * boost, next() * 2.0f * boost, next() * boost));
        }
    return image;
}

// Literal forms, written out step by step and serially, to compare the mappers against.
float literalLuminance(const Colour3f& c) {
    // The weights add to 1.001 in float, and the order (g, then b, then r) is part of what the
    // bit-for-bit tests compare.
    const float a = 0.587f * c.g;
    const float b = 0.114f * c.b;
    const float r = 0.3f * c.r;
    return (a + b) + r;
}

// The key: the mean of the finite luminances, each clamped to 2^16 times the top of the
// octave (power of two) that 99.9 % of the magnitudes stay within; rows summed in double.
float literalAverage(const Image& image) {
    std::vector<double> magnitudes;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const float l = literalLuminance(image.getPixel(x, y));
            if (std::isfinite(l))
                magnitudes.push_back(std::fabs(static_cast<double>(l)));
        }
    if (magnitudes.empty())
        return NaN;
    std::sort(magnitudes.begin(), magnitudes.end());
    // Index ceil(0.999 n) - 1. For n = 1000 that is index 998, the 999th smallest, and for n = 1
    // it is index 0.
    const double wanted = 0.999 * static_cast<double>(magnitudes.size());
    const double q = magnitudes[static_cast<std::size_t>(std::ceil(wanted)) - 1];
    int octave;
    // frexp gives q = m 2^octave with m in [0.5, 1). For q = 3, octave is 2 and the cap is 2^18.
    // The -125 floor bounds the cap from below when the quantile is zero or subnormal.
    std::frexp(q, &octave);  // q < 2^octave
    const double cap = std::ldexp(1.0, std::max(octave, -125) + 16);
    double total = 0.0;
    for (int y = 0; y < image.getHeight(); ++y) {
        double row = 0.0;
        for (int x = 0; x < image.getWidth(); ++x) {
            const float l = literalLuminance(image.getPixel(x, y));
            if (std::isfinite(l))
                row += std::min(cap, std::max(-cap, static_cast<double>(l)));
        }
        total += row;
    }
    // The divisor is the count of finite luminances, not the pixel count. With none at all the
    // function has already returned NaN.
    return static_cast<float>(total / static_cast<double>(magnitudes.size()));
}

void literalLinear(Image& image, float exposure, float contrast) {
    const double a = literalAverage(image);
    // A zero mean (all black, or luminances that cancel) and a NaN mean both leave every pixel
    // untouched.
    if (a == 0.0 || std::isnan(a))
        return;
    // This is the double value of 0.1f. k = 2^exposure / a * 0.1 takes the mean luminance to 0.1
    // times 2^exposure. For a uniform (2, 2, 2), a is 2.002 and k is about 0.04995.
    const float k = static_cast<float>(static_cast<double>(powf(2.0f, exposure)) / a * 0.10000000149011612);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            // Contrast 1 is a plain multiply. Any other contrast raises the scaled component with
            // powf, so a negative component with a fractional contrast becomes NaN.
            if (contrast == 1.0f) {
                c.r *= k;
                c.g *= k;
                c.b *= k;
            } else {
                c.r = powf(k * c.r, contrast);
                c.g = powf(k * c.g, contrast);
                c.b = powf(k * c.b, contrast);
            }
        }
}

void literalReinhard(Image& image, float pre, float post, float burn) {
    const float a = literalAverage(image);
    // For an empty image this is computed before the width check but never used.
    const float i = 1.0f / a;
    if (image.getWidth() == 0)
        return;
    float m = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const float l = literalLuminance(image.getPixel(x, y));
            if (std::isfinite(l) && l > m)
                m = l;
        }
    // m stays 0 when no luminance is both finite and positive; an infinite one is skipped, so such
    // images are left as they are.
    if (m == 0.0f)
        return;
    // Scaling by pre / a * 0.1 brings the mean luminance to 0.1 times pre.
    const float s = (i * pre) * 0.1f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            c.r *= s;
            c.g *= s;
            c.b *= s;
        }
    // w is the white point in scaled luminance and f = post (1 + L / w^2) / (1 + L). With burn 2
    // and pre 1, w is 0.2 and u is 25, so L = 0.2 gives f = 6 / 1.2 = 5 and an output luminance of
    // exactly post.
    const float w = (burn * pre) * 0.1f;
    const float u = 1.0f / (w * w);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            // This sum runs (r + g) + b, unlike literalLuminance, and the mapper's second step
            // must round the same way.
            const float l = (0.3f * c.r + 0.587f * c.g) + 0.114f * c.b;
            const float f = (l * u + 1.0f) * post / (l + 1.0f);
            c.r *= f;
            c.g *= f;
            c.b *= f;
        }
}

// Tone-maps the image in place as the pass does: the mapper's curve for it, on every pixel.
template <typename Mapper>
void toneMap(const Mapper& mapper, Image& image) {
    // prepare sees the whole unmapped image, so the curve's statistics come from the input and not
    // from pixels already mapped.
    applyToneCurve(mapper.prepare(image), image);
}

// Bitwise equality, so that NaN results compare equal to NaN.
void expectSameBits(const Image& expected, const Image& actual) {
    ASSERT_EQ(expected.getWidth(), actual.getWidth());
    ASSERT_EQ(expected.getHeight(), actual.getHeight());
    int mismatches = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x) {
            const Colour3f e = expected.getPixel(x, y);
            const Colour3f a = actual.getPixel(x, y);
            const float ev[3] = {e.r, e.g, e.b};
            const float av[3] = {a.r, a.g, a.b};
            for (int c = 0; c < 3; ++c) {
                const bool same = (std::isnan(ev[c]) && std::isnan(av[c])) || ev[c] == av[c];
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": expected " << ev[c]
                                  << ", got " << av[c];
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// Here lum is 2.002 and k is 0.1 / 2.002, so r is exactly 2k and g is close to 0.1 / 1.001.
TEST(LinearToneMapper, UniformImageOfLuminanceTwoIsScaledByOneTwentieth) {
    // (2, 2, 2) has luminance 2 x 1.001 in float: the weights add up to a little over 1.
    Image image = uniformImage(5, 4, Colour3f(2.0f, 2.0f, 2.0f));
    toneMap(LinearToneMapper(0.0f, 1.0f), image);
    const float lum = (0.587f * 2.0f + 0.114f * 2.0f) + 0.3f * 2.0f;
    const float k = static_cast<float>(1.0 / static_cast<double>(lum) * 0.10000000149011612);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(image.getPixel(x, y).r, 2.0f * k);
            EXPECT_NEAR(image.getPixel(x, y).g, 0.1f / 1.001f, 1e-6f);
        }
}

// The average is 1.001 and k is 0.8 / 1.001, so the mapped luminance 1.001 k comes out at 0.8.
TEST(LinearToneMapper, ExposureScalesByPowersOfTwo) {
    Image image = uniformImage(3, 3, Colour3f(1.0f, 1.0f, 1.0f));
    toneMap(LinearToneMapper(3.0f, 1.0f), image);
    // The average lands at 0.1 x 2^3 in luminance.
    EXPECT_NEAR(luminance(image.getPixel(1, 1)), 0.8f, 1e-6f);
}

TEST(LinearToneMapper, ContrastTwoSquaresTheScaledComponents) {
    Image image(2, 1);
    image.setPixel(0, 0, Colour3f(1.0f, 2.0f, 0.0f));
    image.setPixel(1, 0, Colour3f(4.0f, 0.5f, 3.0f));
    const float k = static_cast<float>(1.0 / static_cast<double>(literalAverage(image)) * 0.10000000149011612);
    toneMap(LinearToneMapper(0.0f, 2.0f), image);
    EXPECT_FLOAT_EQ(image.getPixel(0, 0).r, (k * 1.0f) * (k * 1.0f));
    EXPECT_FLOAT_EQ(image.getPixel(0, 0).g, (k * 2.0f) * (k * 2.0f));
    EXPECT_EQ(image.getPixel(0, 0).b, 0.0f);
    EXPECT_FLOAT_EQ(image.getPixel(1, 0).r, (k * 4.0f) * (k * 4.0f));
    EXPECT_FLOAT_EQ(image.getPixel(1, 0).b, (k * 3.0f) * (k * 3.0f));
}

// powf of -1 times k to the power 1.5 is NaN, while the same pixel's positive green stays a
// number.
TEST(LinearToneMapper, NegativeComponentWithFractionalContrastBecomesNaN) {
    Image image(2, 1);
    image.setPixel(0, 0, Colour3f(-1.0f, 2.0f, 2.0f));
    image.setPixel(1, 0, Colour3f(1.0f, 1.0f, 1.0f));
    toneMap(LinearToneMapper(0.0f, 1.5f), image);
    EXPECT_TRUE(std::isnan(image.getPixel(0, 0).r));
    EXPECT_FALSE(std::isnan(image.getPixel(0, 0).g));
}

// These cases cover a mean of 0, a mean of NaN (NaN and infinite luminances, none finite) and
// luminances 0.587 and -0.587 summing to 0. Exposure 1 and contrast 2 would change every value if
// mapping went ahead.
TEST(LinearToneMapper, DegenerateAveragesLeaveTheImageUnchanged) {
    struct Case {
        const char* name;
        Colour3f a, b;
    };
    const Case cases[] = {
        {"all black", Colour3f(0.0f, 0.0f, 0.0f), Colour3f(0.0f, 0.0f, 0.0f)},
        {"no finite luminance", Colour3f(NaN, 1.0f, 1.0f), Colour3f(INF, 3.0f, 4.0f)},
        {"luminances cancel out", Colour3f(0.0f, 1.0f, 0.0f), Colour3f(0.0f, -1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(2, 1);
        image.setPixel(0, 0, c.a);
        image.setPixel(1, 0, c.b);
        const Image before = image;
        toneMap(LinearToneMapper(1.0f, 2.0f), image);
        expectSameBits(before, image);
    }
}

TEST(LinearToneMapper, MatchesTheLiteralFormBitForBit) {
    const struct { float exposure, contrast; } settings[] = {{0.0f, 1.0f}, {-2.5f, 1.0f}, {1.25f, 0.7f}, {0.0f, 2.0f}};
    for (const auto& s : settings) {
        SCOPED_TRACE(testing::Message() << "exposure " << s.exposure << " contrast " << s.contrast);
        Image image = randomImage(213, 97, 7);
        Image expected = image;
        literalLinear(expected, s.exposure, s.contrast);
        toneMap(LinearToneMapper(s.exposure, s.contrast), image);
        expectSameBits(expected, image);
    }
}

TEST(ReinhardToneMapper, UniformImageEndsAtLuminanceOneTenth) {
    // Pre 1, post 1, burn 10: after the scale L = 0.1, w = 1, u = 1 and f = 1.1 / 1.1 = 1.
    Image image = uniformImage(4, 3, Colour3f(5.0f, 5.0f, 5.0f));
    toneMap(ReinhardToneMapper(1.0f, 1.0f, 10.0f), image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(luminance(image.getPixel(x, y)), 0.1f, 1e-7f);
            EXPECT_EQ(image.getPixel(x, y).r, image.getPixel(x, y).g);
        }
}

// The luminances are 0, 0, 3.003 and 3.003, so a is 1.5015 and the grey pixels scale to 0.2, which
// is w for burn 2. By the formula above their luminance becomes post, 0.5.
TEST(ReinhardToneMapper, BurnTimesAverageMapsToPostScale) {
    // Half the pixels black, half grey: pixel luminances 0 and 2a. With burn 2 the grey
    // ones sit at the white point and map to exactly post_scale in luminance.
    Image image(2, 2);
    image.setPixel(0, 0, Colour3f(0.0f, 0.0f, 0.0f));
    image.setPixel(1, 0, Colour3f(0.0f, 0.0f, 0.0f));
    image.setPixel(0, 1, Colour3f(3.0f, 3.0f, 3.0f));
    image.setPixel(1, 1, Colour3f(3.0f, 3.0f, 3.0f));
    toneMap(ReinhardToneMapper(1.0f, 0.5f, 2.0f), image);
    EXPECT_NEAR(luminance(image.getPixel(0, 1)), 0.5f, 1e-6f);
    EXPECT_EQ(image.getPixel(0, 0).r, 0.0f);
}

// Zero and negative luminances give m = 0, so nothing is mapped.
TEST(ReinhardToneMapper, NoPositiveFiniteLuminanceLeavesTheImageUnchanged) {
    Image image(3, 1);
    image.setPixel(0, 0, Colour3f(0.0f, 0.0f, 0.0f));
    image.setPixel(1, 0, Colour3f(-1.0f, 0.0f, -2.0f));
    image.setPixel(2, 0, Colour3f(0.0f, -0.5f, 0.0f));
    const Image before = image;
    toneMap(ReinhardToneMapper(2.0f, 1.0f, 6.0f), image);
    expectSameBits(before, image);

    // An infinite luminance does not count as the largest one: still nothing to map.
    Image with_infinity(2, 1);
    with_infinity.setPixel(0, 0, Colour3f(INF, 0.0f, 0.0f));
    with_infinity.setPixel(1, 0, Colour3f(0.0f, 0.0f, 0.0f));
    const Image infinity_before = with_infinity;
    toneMap(ReinhardToneMapper(1.0f, 1.0f, 6.0f), with_infinity);
    expectSameBits(infinity_before, with_infinity);

    Image empty(0, 5);
    toneMap(ReinhardToneMapper(2.0f, 1.0f, 6.0f), empty);
    EXPECT_EQ(empty.getHeight(), 5);
}

// Burn 0 makes w 0 and u infinite. For (1, 2, 0), L u is infinite, so f is infinite: r and g
// become infinite and b is 0 times infinity.
TEST(ReinhardToneMapper, BurnZeroGivesInfinityAndNaN) {
    Image image(2, 1);
    image.setPixel(0, 0, Colour3f(1.0f, 2.0f, 0.0f));
    image.setPixel(1, 0, Colour3f(0.0f, 0.0f, 0.0f));
    toneMap(ReinhardToneMapper(1.0f, 1.0f, 0.0f), image);
    EXPECT_EQ(image.getPixel(0, 0).r, INF);
    EXPECT_EQ(image.getPixel(0, 0).g, INF);
    EXPECT_TRUE(std::isnan(image.getPixel(0, 0).b));  // 0 x infinity
    EXPECT_TRUE(std::isnan(image.getPixel(1, 0).r));  // L = 0: (0 x infinity + 1) is NaN
    EXPECT_TRUE(std::isnan(image.getPixel(1, 0).g));
}

// One spoilt pixel in a grey picture: one with no finite luminance is left out of the key, so
// the rest maps as it did without it; a finite one far above the rest (or far below zero)
// counts only up to the key's cap, so a frame of a million pixels keeps its exposure.
TEST(MeanKeyedToneMappers, ASpoiltPixelDoesNotSetTheExposureOfTheRest) {
    // A non-finite luminance is left out of the key, so the rest map almost exactly as before. A
    // finite outlier on a uniform 0.18 grey counts up to the cap, 2^14: the quantile 0.18018 lies
    // in octave -2. Over 1024^2 pixels that adds about 0.0156 to a mean of 0.18, around 9%, inside
    // the 0.15 tolerance. On 64^2 it would add about 4, which is why those cases use the larger
    // side.
    const struct {
        const char* name;
        Colour3f pixel;
        int side;
        double tolerance;  // relative, of the rest's mapped value (a finite outlier still counts, capped)
    } cases[] = {
        {"infinite red", Colour3f(INF, 0.18f, 0.18f), 64, 1e-6},
        {"all infinite", Colour3f(INF, INF, INF), 64, 1e-6},
        {"minus infinity", Colour3f(0.18f, -INF, 0.18f), 64, 1e-6},
        {"NaN", Colour3f(NaN, 0.18f, 0.18f), 64, 1e-6},
        {"1e20 grey", Colour3f(1e20f, 1e20f, 1e20f), 1024, 0.15},
        {"a component of -1e30", Colour3f(0.18f, -1e30f, 0.18f), 1024, 0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image clean = uniformImage(c.side, c.side, Colour3f(0.18f, 0.18f, 0.18f));
        Image spoilt = clean;
        spoilt.setPixel(c.side / 3, c.side / 2, c.pixel);
        for (int mapper = 0; mapper < 2; ++mapper) {
            const ToneCurve clean_curve = mapper == 0 ? LinearToneMapper(0.0f, 1.0f).prepare(clean)
                                                      : ReinhardToneMapper(1.0f, 1.0f, 6.0f).prepare(clean);
            const ToneCurve spoilt_curve = mapper == 0 ? LinearToneMapper(0.0f, 1.0f).prepare(spoilt)
                                                       : ReinhardToneMapper(1.0f, 1.0f, 6.0f).prepare(spoilt);
            // Both curves map the same clean pixel from (0, 0), so only the statistics differ
            // between them.
            Colour3f expected = clean.getPixel(0, 0), actual = spoilt.getPixel(0, 0);
            clean_curve.apply(&expected, &expected, 1);
            spoilt_curve.apply(&actual, &actual, 1);
            ASSERT_GT(expected.g, 0.01f) << mapper;
            EXPECT_NEAR(actual.g, expected.g, c.tolerance * expected.g) << mapper;
            EXPECT_EQ(actual.r, actual.g) << mapper;
        }
    }
}

// Three settings on a boosted random image, then a small image at the defaults, whose pixel is
// also checked to be finite.
TEST(ReinhardToneMapper, MatchesTheLiteralFormBitForBit) {
    const struct {
        float pre, post, burn;
    } settings[] = {{1.0f, 1.0f, 6.0f}, {2.7f, 0.3f, 10.0f}, {0.0039f, 1.7f, 0.5f}};
    for (const auto& s : settings) {
        SCOPED_TRACE(testing::Message() << "pre " << s.pre << " post " << s.post << " burn " << s.burn);
        Image image = randomImage(301, 123, 11);
        Image expected = image;
        literalReinhard(expected, s.pre, s.post, s.burn);
        toneMap(ReinhardToneMapper(s.pre, s.post, s.burn), image);
        expectSameBits(expected, image);
    }
    Image image = randomImage(64, 48, 3);
    Image expected = image;
    literalReinhard(expected, 1.0f, 1.0f, 6.0f);
    toneMap(ReinhardToneMapper(1.0f, 1.0f, 6.0f), image);
    expectSameBits(expected, image);
    EXPECT_TRUE(std::isfinite(image.getPixel(10, 10).r));
}

TEST(LuminanceStatistics, AverageAndLargestFiniteLuminance) {
    Image one(1, 1);
    one.setPixel(0, 0, Colour3f(1.0f, 0.0f, 0.0f));
    // For (1, 0, 0) the sum is (0 + 0) + 0.3, which is exactly 0.3f.
    EXPECT_EQ(luminanceStatistics(one).average, 0.3f);
    EXPECT_EQ(luminanceStatistics(one).largest, 0.3f);

    Image three(3, 1);
    three.setPixel(0, 0, Colour3f(0.0f, 1.0f, 0.0f));
    three.setPixel(1, 0, Colour3f(0.0f, 0.0f, 1.0f));
    three.setPixel(2, 0, Colour3f(2.0f, 2.0f, 2.0f));
    EXPECT_NEAR(luminanceStatistics(three).average, (0.587 + 0.114 + 2.0 * (0.3 + 0.587 + 0.114)) / 3.0, 1e-6);
    EXPECT_NEAR(luminanceStatistics(three).largest, 2.0 * (0.3 + 0.587 + 0.114), 1e-6);

    // An image with no pixels has no finite luminance, so its average is NaN.
    EXPECT_TRUE(std::isnan(luminanceStatistics(Image()).average));
    EXPECT_TRUE(std::isnan(luminanceStatistics(Image(0, 5)).average));

    // NaN and infinite luminances are left out of both figures.
    three.setPixel(1, 0, Colour3f(INF, 0.0f, 0.0f));
    EXPECT_NEAR(luminanceStatistics(three).average, (0.587 + 2.0 * (0.3 + 0.587 + 0.114)) / 2.0, 1e-6);
    EXPECT_NEAR(luminanceStatistics(three).largest, 2.0 * (0.3 + 0.587 + 0.114), 1e-6) << "infinity is not finite";
    three.setPixel(1, 0, Colour3f(0.0f, NaN, 0.0f));
    EXPECT_NEAR(luminanceStatistics(three).average, (0.587 + 2.0 * (0.3 + 0.587 + 0.114)) / 2.0, 1e-6);

    // Bit for bit the literal serial sum, clamped to the cap where some pixels reach beyond
    // it: a few far above the rest, one far below zero.
    Image outliers = randomImage(331, 203, 3);
    outliers.setPixel(7, 5, Colour3f(1e20f, 1e20f, 1e20f));
    outliers.setPixel(300, 200, Colour3f(0.0f, -3e25f, 0.0f));
    outliers.setPixel(10, 100, Colour3f(4e9f, 0.0f, 0.0f));
    EXPECT_EQ(luminanceStatistics(outliers).average, literalAverage(outliers));
    // Bit for bit the literal serial sum, for an image with rows of every remainder of four.
    for (int height = 1; height <= 9; ++height) {
        const Image image = randomImage(97, height, 5 + static_cast<std::uint32_t>(height));
        EXPECT_EQ(luminanceStatistics(image).average, literalAverage(image)) << height;
    }
}

}  // namespace
