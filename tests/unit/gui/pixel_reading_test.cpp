// The pixel reading: the mean of a pixel's supersamples and its white-balanced RGB against a
// double-precision form with the published XYZ to linear sRGB matrix, and the text shown.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/image.h"
#include "gui/pixel_reading.h"

using namespace pellax;

namespace {

// IEC 61966-2-1 XYZ (D65) to linear sRGB; at the D65 white point no adaptation applies.
const double SRGB[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
const float D65_X = 0.3127f, D65_Y = 0.3290f;

}  // namespace

TEST(PixelReadingTest, MeanOfTheSupersamplesAndItsBalancedRgb) {
    const int factor = 3;
    Image source(4 * factor, 2 * factor);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            source.setPixel(x, y, Colour3f(0.1f * x + 0.01f * y, 0.2f + 0.05f * y, 0.3f + 0.02f * ((x + y) % 4)));
    // A saturated blue pixel whose red comes out negative: shown as 0.
    for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i)
            source.setPixel(3 * factor + i, 1 * factor + j, Colour3f(0.1f, 0.05f, 0.9f));
    const unsigned char shown[3] = {10, 20, 30};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {2, 1}, {3, 1}}) {
        const PixelReading reading = inspectPixel(source, factor, x, y, D65_X, D65_Y, shown);
        ASSERT_TRUE(reading.has_source);
        EXPECT_EQ(reading.x, x);
        EXPECT_EQ(reading.y, y);
        double mean[3] = {0, 0, 0};
        for (int j = 0; j < factor; ++j)
            for (int i = 0; i < factor; ++i) {
                const Colour3f& s = source.getPixel(x * factor + i, y * factor + j);
                mean[0] += s.r / 9.0;
                mean[1] += s.g / 9.0;
                mean[2] += s.b / 9.0;
            }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(reading.xyz[c], mean[c], 1e-7) << x << "," << y;
            const double rgb = SRGB[c][0] * mean[0] + SRGB[c][1] * mean[1] + SRGB[c][2] * mean[2];
            EXPECT_NEAR(reading.rgb[c], std::max(0.0, rgb), 2e-3 * std::max(1.0, std::fabs(rgb))) << x << "," << y;
            EXPECT_EQ(reading.shown[c], shown[c]);
        }
    }
    EXPECT_EQ(inspectPixel(source, factor, 3, 1, D65_X, D65_Y, shown).rgb[0], 0.0);
}

TEST(PixelReadingTest, APixelWithoutSourceSamplesHasNoSourceValue) {
    Image source(4, 4);
    const unsigned char shown[3] = {1, 2, 3};
    // Outside the source, or a source of another (smaller) picture still shown.
    for (const auto& [x, y, factor] :
         std::vector<std::tuple<int, int, int>>{{-1, 0, 1}, {0, -1, 1}, {4, 0, 1}, {0, 4, 1}, {2, 0, 2}, {0, 0, 0}}) {
        const PixelReading reading = inspectPixel(source, factor, x, y, D65_X, D65_Y, shown);
        EXPECT_FALSE(reading.has_source) << x << "," << y << " factor " << factor;
        EXPECT_TRUE(pixelValueLines(reading).empty());
        EXPECT_EQ(pixelReadingText(reading), "x " + std::to_string(x) + "  y " + std::to_string(y) + "  8-bit 1 2 3");
    }
}

TEST(PixelReadingTest, TheReadingAsTextAndAsLinesOverAPixel) {
    PixelReading reading;
    reading.x = 12;
    reading.y = 7;
    reading.has_source = true;
    const double xyz[3] = {0.5, 1.0, 0.25};
    const double rgb[3] = {1234.5678, 0.000123456, 0.0};
    for (int c = 0; c < 3; ++c) {
        reading.xyz[c] = xyz[c];
        reading.rgb[c] = rgb[c];
    }
    reading.shown[0] = 255;
    reading.shown[1] = 0;
    reading.shown[2] = 9;
    EXPECT_EQ(pixelReadingText(reading), "x 12  y 7  XYZ 0.5 1 0.25  RGB 1235 0.0001235 0  8-bit 255 0 9");
    EXPECT_EQ(pixelValueLines(reading), (std::vector<std::string>{"1235", "0.0001235", "0"}));
}
