#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/test_images.h"
#include "compare/difference_image.h"
#include "compare/image_metrics.h"
#include "core/image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"

using namespace pellax;

namespace {

// The metrics written out literally, value by value, in long double over the region cut to
// the picture.
ImageMetrics literalMetrics(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    long double abs_sum = 0, sq_sum = 0, rel_sum = 0, clipped_sum = 0;
    long double n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, a.getHeight()); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, a.getWidth()); ++x) {
            const Colour3f p = a.getPixel(x, y), q = b.getPixel(x, y);
            for (const auto& [u, v] : {std::pair<float, float>{p.r, q.r}, {p.g, q.g}, {p.b, q.b}}) {
                const long double d = static_cast<long double>(u) - v;
                const long double cu = std::min<long double>(std::max<long double>(u, 0), 1);
                const long double cv = std::min<long double>(std::max<long double>(v, 0), 1);
                abs_sum += std::fabs(d);
                sq_sum += d * d;
                rel_sum += d * d / (static_cast<long double>(v) * v + 0.01L);
                clipped_sum += (cu - cv) * (cu - cv);
                n += 1;
            }
        }
    }
    ImageMetrics m;
    m.mae = static_cast<double>(abs_sum / n);
    m.mse = static_cast<double>(sq_sum / n);
    m.rmse = static_cast<double>(std::sqrt(sq_sum / n));
    m.relmse = static_cast<double>(rel_sum / n);
    m.psnr = static_cast<double>(10 * std::log10(n / clipped_sum));
    m.values = static_cast<std::size_t>(n);
    return m;
}

void expectMetricsNear(const ImageMetrics& got, const ImageMetrics& want) {
    // Double sums of a few thousand terms against long double: 1e-12 relative is far above
    // their rounding and far below any mistake in a formula.
    const std::vector<NamedMetric> g = namedMetrics(got), w = namedMetrics(want);
    for (std::size_t k = 0; k < g.size(); ++k)
        EXPECT_NEAR(g[k].value, w[k].value, 1e-12 * std::fabs(w[k].value)) << g[k].key;
    EXPECT_EQ(got.values, want.values);
}

TEST(ImageMetrics, MatchLiteralSumsOverWholePicturesAndRegions) {
    // Values below 0 and above 1, so that the clipping of psnr matters.
    const Image a = randomImage(37, 23, 1, -0.5f, 2.0f);
    const Image b = randomImage(37, 23, 2, -0.5f, 2.0f);
    expectMetricsNear(imageMetrics(a, b), literalMetrics(a, b, 0, 0, 37, 23));
    struct Case {
        PixelRegion region;
    } cases[] = {{{5, 3, 10, 7}}, {{-4, -2, 12, 9}}, {{30, 20, 50, 50}}, {{36, 0, 1, 23}}};
    for (const Case& c : cases) {
        const PixelRegion& r = c.region;
        expectMetricsNear(imageMetrics(a, b, r), literalMetrics(a, b, r.x, r.y, r.x + r.width, r.y + r.height));
    }
}

TEST(ImageMetrics, HandComputedPairAndTheirText) {
    Image a(1, 1), b(1, 1);
    a.setPixel(0, 0, Colour3f(1.0f, 0.5f, 0.0f));
    b.setPixel(0, 0, Colour3f(0.5f, 0.5f, 0.5f));
    // d = 0.5, 0, -0.5; B^2 + 0.01 = 0.26 for both non-zero terms.
    const ImageMetrics m = imageMetrics(a, b);
    EXPECT_DOUBLE_EQ(m.mae, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(m.mse, 0.5 / 3.0);
    EXPECT_DOUBLE_EQ(m.rmse, std::sqrt(0.5 / 3.0));
    EXPECT_DOUBLE_EQ(m.relmse, (0.25 / 0.26) * 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(m.psnr, 10.0 * std::log10(6.0));
    EXPECT_EQ(imageMetricsLines(m), (std::vector<std::string>{"mae: 0.333333", "mse: 0.166667", "rmse: 0.408248",
                                                              "relmse: 0.641026", "psnr: 7.78151"}));

    // Above 1 both clip to 1: equal for psnr, which is then infinite, though mse is not 0.
    a.setPixel(0, 0, Colour3f(2.0f, 3.0f, 1.5f));
    b.setPixel(0, 0, Colour3f(1.0f, 1.0f, 1.0f));
    const ImageMetrics clipped = imageMetrics(a, b);
    EXPECT_DOUBLE_EQ(clipped.mse, (1.0 + 4.0 + 0.25) / 3.0);
    EXPECT_EQ(clipped.psnr, std::numeric_limits<double>::infinity());
    EXPECT_EQ(imageMetricsLines(clipped).back(), "psnr: inf");
}

TEST(ImageMetrics, RefusesPicturesOfDifferentSizesAndEmptyRegions) {
    const Image a(4, 3), b(3, 4);
    try {
        imageMetrics(a, b);
        FAIL() << "different sizes were compared";
    } catch (const ImageSizeMismatch& e) {
        EXPECT_EQ(std::string(e.what()), "the pictures differ in size: 4 x 3 against the reference's 3 x 4");
    }
    EXPECT_THROW(differenceImage(a, b, DifferenceMode::Absolute), ImageSizeMismatch);

    const Image c = randomImage(4, 3, 3);
    const ImageMetrics outside = imageMetrics(c, c, PixelRegion{10, 0, 5, 5});
    EXPECT_EQ(outside.values, 0u);
    EXPECT_TRUE(std::isnan(outside.mae) && std::isnan(outside.psnr));
}

// The bytes the screen shows of a difference picture: one pixel per case, hand-computed
// from the mappings (a byte is trunc(v x 255)).
TEST(DifferenceImage, ModesGiveTheirLiteralBytes) {
    struct Case {
        DifferenceMode mode;
        Colour3f a, b;
        double scale;
        unsigned char bytes[3];
    } cases[] = {
        // |d| = 0.5, 0.5, 2 (clamped to 1)
        {DifferenceMode::Absolute, {0.75f, 0.25f, 3.0f}, {0.25f, 0.75f, 1.0f}, 1.0, {127, 127, 255}},
        {DifferenceMode::Absolute, {0.75f, 0.25f, 3.0f}, {0.25f, 0.75f, 1.0f}, 0.25, {31, 31, 127}},
        // d^2 = 0.25, 0.25, 4
        {DifferenceMode::Squared, {0.75f, 0.25f, 3.0f}, {0.25f, 0.75f, 1.0f}, 1.0, {63, 63, 255}},
        // |d| / (|B| + 0.01): 1.01 / 0.5, 0.49 / 1, 0; a negative B counts by its size
        {DifferenceMode::Relative, {1.5f, 0.5f, 0.25f}, {0.49f, 0.99f, 0.25f}, 1.0, {255, 124, 0}},
        {DifferenceMode::Relative, {0.0f, 0.0f, 0.0f}, {-0.99f, 0.49f, 0.0f}, 0.5, {126, 124, 0}},
        // mean d = 0.25: white towards red
        {DifferenceMode::Signed, {0.75f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.25f}, 1.0, {255, 191, 191}},
        // mean d = -0.5: white towards blue
        {DifferenceMode::Signed, {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, 1.0, {127, 127, 255}},
        {DifferenceMode::Signed, {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, 4.0, {0, 0, 255}},
        {DifferenceMode::Signed, {7.0f, 0.0f, 1.0f}, {7.0f, 0.0f, 1.0f}, 1.0, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        Image a(2, 1), b(2, 1);
        a.setPixel(0, 0, c.a);
        b.setPixel(0, 0, c.b);
        a.setPixel(1, 0, c.b);
        b.setPixel(1, 0, c.b);
        RgbImage shown;
        toDisplayImage(differenceImage(a, b, c.mode, c.scale), shown, 1.0f);
        const unsigned char* p = shown.pixel(0, 0);
        EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(c.bytes, c.bytes + 3))
            << differenceModeNames()[static_cast<int>(c.mode)].key << " scale " << c.scale;
        // An equal pixel shows no difference: white for the signed mode, black for the others.
        const int equal = c.mode == DifferenceMode::Signed ? 255 : 0;
        EXPECT_EQ(std::vector<int>(shown.pixel(1, 0), shown.pixel(1, 0) + 3), std::vector<int>(3, equal));
    }
}

TEST(DifferenceImage, ModesRoundTripByKey) {
    for (const NamedValue<DifferenceMode>& name : differenceModeNames())
        EXPECT_EQ(valueOfKey(differenceModeNames(), name.key), name.value);
    EXPECT_FALSE(valueOfKey(differenceModeNames(), "absolute").has_value());
    EXPECT_EQ(keysText(differenceModeNames()), "signed, abs, squared, relative");
}

}  // namespace
