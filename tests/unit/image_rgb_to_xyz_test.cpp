/*
 * Checks that rgbToXyzMatrix yields a result for usable primaries, both a sample set and
 * REC709_PRIMARIES. It must yield none for collinear or repeated primaries, a white with y = 0, a
 * NaN coordinate, or all zeros.
 */
#include <gtest/gtest.h>

#include <limits>

#include "colour/rgb_to_xyz.h"

using namespace pellax;

TEST(RgbToXyzMatrix, PrimariesThatSpanNoColourSpaceAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RgbPrimaries ok = {{0.7, 0.3}, {0.2, 0.7}, {0.1, 0.05}, {0.32, 0.33}};
    struct Case {
        const char* name;
        RgbPrimaries primaries;
    };
    const Case cases[] = {
        {"primaries on one line", {{0.1, 0.1}, {0.2, 0.2}, {0.4, 0.4}, {0.32, 0.33}}},
        {"two primaries the same", {{0.7, 0.3}, {0.7, 0.3}, {0.1, 0.05}, {0.32, 0.33}}},
        {"white of y = 0", {ok.red, ok.green, ok.blue, {0.3, 0.0}}},
        {"not a number", {{nan, 0.3}, ok.green, ok.blue, ok.white}},
        {"all zero", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(rgbToXyzMatrix(c.primaries)) << c.name;
    EXPECT_TRUE(rgbToXyzMatrix(ok));
    EXPECT_TRUE(rgbToXyzMatrix(REC709_PRIMARIES));
}
