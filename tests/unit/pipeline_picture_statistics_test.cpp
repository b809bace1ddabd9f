/*
 * Tests measureSourceLuminance on XYZ pictures, which reads only Y (the green slot) and gives a
 * count, minimum, maximum, mean and log average. The first test checks hand-worked values, with
 * NaN and infinity left out of every figure and non-positive values left out of the log average.
 * The second compares a random picture with a plain double-precision loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/test_images.h"
#include "core/image.h"
#include "pipeline/picture_statistics.h"

using namespace pellax;

namespace {

TEST(SourceLuminance, OfYAloneLeavingOutWhatIsNotFinite) {
    // Y of six samples: 0, 1, 4, NaN, infinity, 0.25; X and Z must not count.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float ys[6] = {0.0f, 1.0f, 4.0f, nan, inf, 0.25f};
    Image xyz(3, 2);
    // Samples fill row by row, and X and Z hold values that would change the maximum and the mean
    // if they were read.
    for (int i = 0; i < 6; ++i)
        xyz.setPixel(i % 3, i / 3, Colour3f(100.0f + i, ys[i], -50.0f));
    const SourceLuminance s = measureSourceLuminance(xyz);
    EXPECT_EQ(s.counted, 4u);
    EXPECT_EQ(s.min, 0.0);
    EXPECT_EQ(s.max, 4.0);
    // The four finite values give 0 + 1 + 4 + 0.25 = 5.25, divided by four.
    EXPECT_EQ(s.mean, 5.25 / 4.0);
    // Over the positive three: exp((ln 1 + ln 4 + ln 0.25) / 3) = exp(0).
    EXPECT_NEAR(s.log_average, 1.0, 1e-15);

    // Nothing finite, nothing positive.
    Image dark(2, 1);
    dark.setPixel(0, 0, Colour3f(1.0f, nan, 1.0f));
    dark.setPixel(1, 0, Colour3f(1.0f, 0.0f, 1.0f));
    const SourceLuminance d = measureSourceLuminance(dark);
    // The NaN drops out and the zero counts; with no positive value the log average falls back to
    // 0.
    EXPECT_EQ(d.counted, 1u);
    EXPECT_EQ(d.max, 0.0);
    EXPECT_EQ(d.log_average, 0.0);
    EXPECT_EQ(measureSourceLuminance(Image()).counted, 0u);
}

TEST(SourceLuminance, MatchesASlowLoopOnARandomPicture) {
    const Image xyz = randomImage(67, 41, 7, 0.0f, 20.0f);
    // These start values lie beyond the 0 to 20 range, so the first sample sets both bounds.
    double sum = 0.0, log_sum = 0.0, low = 1e30, high = -1e30;
    int positive = 0;
    for (int y = 0; y < xyz.getHeight(); ++y)
        for (int x = 0; x < xyz.getWidth(); ++x) {
            const double l = xyz.getPixel(x, y).g;
            sum += l;
            low = std::min(low, l);
            high = std::max(high, l);
            if (l > 0.0) {
                log_sum += std::log(l);
                ++positive;
            }
        }
    const SourceLuminance s = measureSourceLuminance(xyz);
    EXPECT_EQ(s.counted, 67u * 41u);
    EXPECT_EQ(s.min, low);
    EXPECT_EQ(s.max, high);
    // Sums of a few thousand doubles in another order: far inside 1e-12 relative.
    EXPECT_NEAR(s.mean, sum / (67 * 41), 1e-12 * s.mean);
    EXPECT_NEAR(s.log_average, std::exp(log_sum / positive), 1e-12 * s.log_average);
}

}  // namespace
