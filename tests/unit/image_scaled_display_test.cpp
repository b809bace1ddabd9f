// Fit's conversion: area averaging to any smaller size, against a literal integral of the
// picture over each output pixel's rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "common/test_images.h"
#include "core/image.h"
#include "core/rgb_image.h"
#include "display/scaled_display_bytes.h"

using namespace pellax;

namespace {

// Mean of channel `c` over the output pixel (ox, oy): the sum of each pixel's value times the
// area of its overlap with the output pixel's rectangle, divided by that rectangle's area.
double literalMean(const Image& image, int out_w, int out_h, int ox, int oy, int c) {
    const double sx = static_cast<double>(image.getWidth()) / out_w;
    const double sy = static_cast<double>(image.getHeight()) / out_h;
    const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y) {
        const double oy_len = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        if (oy_len <= 0.0)
            continue;
        for (int x = 0; x < image.getWidth(); ++x) {
            const double ox_len = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
            if (ox_len <= 0.0)
                continue;
            const Colour3f& p = image.getPixel(x, y);
            sum += ox_len * oy_len * (c == 0 ? p.r : c == 1 ? p.g : p.b);
        }
    }
    return sum / (sx * sy);
}

TEST(ScaledDisplayImage, EachPixelIsTheAreaMeanOfWhatItCovers) {
    struct Case {
        int width, height, out_width, out_height;
    };
    const Case cases[] = {
        {97, 61, 13, 9},   // fractional in both axes
        {40, 30, 10, 10},  // different scales per axis
        {64, 32, 16, 8},   // whole blocks
        {50, 20, 50, 20},  // unchanged
        {7, 5, 1, 1},      // everything into one pixel
        {33, 3, 32, 2},    // barely shrunk: most output pixels straddle two sources
    };
    for (const Case& c : cases) {
        const Image image =
            randomImage(c.width, c.height, static_cast<unsigned>(c.width * 131 + c.out_width), 0.0f, 1.0f);
        RgbImage out;
        toScaledDisplayImage(image, c.out_width, c.out_height, out);
        ASSERT_EQ(out.width, c.out_width);
        ASSERT_EQ(out.height, c.out_height);
        int compared = 0;
        for (int oy = 0; oy < c.out_height; ++oy) {
            for (int ox = 0; ox < c.out_width; ++ox) {
                for (int ch = 0; ch < 3; ++ch) {
                    const double scaled = literalMean(image, c.out_width, c.out_height, ox, oy, ch) * 255.0;
                    // A mean within rounding of a byte boundary may fall either side.
                    if (std::abs(scaled - std::round(scaled)) < 1e-3)
                        continue;
                    ASSERT_EQ(out.pixel(ox, oy)[ch], static_cast<int>(scaled))
                        << c.width << "x" << c.height << " -> " << c.out_width << "x" << c.out_height << " at " << ox
                        << "," << oy;
                    ++compared;
                }
            }
        }
        EXPECT_GT(compared, c.out_width * c.out_height * 2);
    }
}

TEST(ScaledDisplayImage, ClampsBytesAndSizes) {
    Image image(4, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Left pair: above white and below black; right pair: NaN in red.
    image.setPixel(0, 0, Colour3f(3.0f, -1.0f, 0.5f));
    image.setPixel(1, 0, Colour3f(3.0f, -1.0f, 0.5f));
    image.setPixel(0, 1, Colour3f(3.0f, -1.0f, 0.5f));
    image.setPixel(1, 1, Colour3f(3.0f, -1.0f, 0.5f));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            image.setPixel(x, y, Colour3f(nan, 0.2f, 0.2f));
    RgbImage out;
    toScaledDisplayImage(image, 2, 1, out);
    ASSERT_EQ(out.width, 2);
    EXPECT_EQ(out.pixel(0, 0)[0], 255);
    EXPECT_EQ(out.pixel(0, 0)[1], 0);
    EXPECT_EQ(out.pixel(0, 0)[2], 127);
    EXPECT_EQ(out.pixel(1, 0)[0], 0);
    EXPECT_EQ(out.pixel(1, 0)[1], 51);

    // Larger than the image, or nothing: the image's own size, at least one pixel.
    toScaledDisplayImage(image, 10, 0, out);
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.height, 1);
    toScaledDisplayImage(Image(), 3, 3, out);
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
