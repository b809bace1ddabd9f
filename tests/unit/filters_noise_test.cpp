/*
 * Checks the Chiu, median and OOG noise filters, mostly by running each filter and a literal loop
 * written out at the top on copies of the same starting image and demanding bit-identical results
 * under one and two threads. The starting image matters because the median and OOG filters leave
 * unvisited border pixels as they were, and the Chiu filter adds onto its destination. The
 * remaining tests pin down behaviour a reader can check by hand: kernel shape and sum, doubling of
 * a uniform image, outlier removal, tie and NaN handling, and the replacement threshold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/image.h"
#include "filters/noise_filters.h"
#include "unit/filters_test_images.h"

using namespace pellax;

namespace {

// Used as a zero start, so the Chiu filter's additions show alone and untouched border pixels read
// zero.
const Colour3f BLACK(0.0f, 0.0f, 0.0f);

// ---- literal forms, exactly the described loops ------------------------------------------

void literalChiu(const Image& src, Image& dst, float r, bool include) {
    // The reach truncates the radius: 3.5 gives R = 3 and a 7 x 7 kernel.
    const int big_r = static_cast<int>(r);
    const int n = 2 * big_r + 1;
    std::vector<float> k(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Row i is the vertical offset. Off-centre weights are (1 - d/r)^4 clamped at zero,
            // e.g. r = 3, d = 1 gives (2/3)^4, about 0.198; the centre is 1 or 0 by include.
            const int di = i - big_r, dj = j - big_r;
            if (di == 0 && dj == 0)
                k[i * n + j] = include ? 1.0f : 0.0f;
            else
                k[i * n + j] = powf(std::max(1.0f - sqrtf(static_cast<float>(di * di + dj * dj)) / r, 0.0f), 4.0f);
        }
    // Dividing by the sum makes the weights add to one before any clipping at the image edge.
    float sum = 0.0f;
    for (float v : k)
        sum += v;
    const float inv = 1.0f / sum;
    for (float& v : k)
        v *= inv;
    const int w = src.getWidth(), h = src.getHeight();
    // Scatter form: each source pixel adds its colour times the kernel into every destination
    // pixel of its window clipped to the image, so weight falling outside is lost; the bit-exact
    // test depends on this order of additions.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour3f p = src.getPixel(x, y);
            // The window runs from y - R to y + R, each end clamped to the image.
            for (int v = std::max(y - big_r, 0); v <= std::min(y + big_r + 1, h) - 1; ++v)
                for (int u = std::max(x - big_r, 0); u <= std::min(x + big_r + 1, w) - 1; ++u)
                    dst.getPixel(u, v) += p * k[(v - y + big_r) * n + (u - x + big_r)];
        }
}

// h rounds an even size down, so size 4 gives the same 3 x 3 window as size 3; only the first
// count entries of each buffer are used.
void literalMedian(const Image& src, Image& dst, int kernel_size) {
    const int h = (kernel_size - 1) / 2;
    const int count = (2 * h + 1) * (2 * h + 1);
    std::vector<float> r(kernel_size * kernel_size), g(r.size()), b(r.size());
    // Only pixels at least h from every edge are written; if the image is smaller than the window
    // the loops never run.
    for (int x = h; x <= src.getWidth() - h - 1; ++x)
        for (int y = h; y <= src.getHeight() - h - 1; ++y) {
            int i = 0;
            for (int dx = -h; dx <= h; ++dx)
                for (int dy = -h; dy <= h; ++dy, ++i) {
                    const Colour3f p = src.getPixel(x + dx, y + dy);
                    r[i] = p.r;
                    g[i] = p.g;
                    b[i] = p.b;
                }
            // Each channel is sorted on its own, so an output pixel's channels may come from
            // different source pixels; count is always odd, so mid is the true middle, e.g. 9
            // values give index 4.
            std::sort(r.begin(), r.begin() + count);
            std::sort(g.begin(), g.begin() + count);
            std::sort(b.begin(), b.begin() + count);
            const int mid = (count - 1) / 2;
            dst.setPixel(x, y, Colour3f(r[mid], g[mid], b[mid]));
        }
}

// The one-pixel border is never written.
void literalOog(const Image& src, Image& dst, float t) {
    for (int x = 1; x <= src.getWidth() - 2; ++x)
        for (int y = 1; y <= src.getHeight() - 2; ++y) {
            // m is the mean of the four edge neighbours.
            const Colour3f m =
                (src.getPixel(x, y - 1) + src.getPixel(x + 1, y) + src.getPixel(x, y + 1) + src.getPixel(x - 1, y)) *
                0.25f;
            const Colour3f c = src.getPixel(x, y);
            // The +1 keeps denominators away from zero on black. Example at threshold 1.5: centre
            // 2 among 1 gives 3/2 = 1.5, replaced; 1.9 gives 2.9/2 = 1.45, kept.
            const float ratio =
                ((c.r + 1.0f) / (m.r + 1.0f) + (c.g + 1.0f) / (m.g + 1.0f) + (c.b + 1.0f) / (m.b + 1.0f)) * 0.33333334f;
            dst.setPixel(x, y, ratio >= t ? m : c);
        }
}

// ---- Chiu --------------------------------------------------------------------------------

// The filter of a single 1 in a black image, added onto black, is its kernel.
Image chiuImpulseResponse(float radius, bool include) {
    // A 21 x 21 image with the impulse at 10 holds any kernel of reach up to 10 without clipping.
    const int size = 21, centre = 10;
    Image src = uniformImage(size, size, BLACK);
    src.setPixel(centre, centre, Colour3f(1.0f, 1.0f, 1.0f));
    Image dst = uniformImage(size, size, BLACK);
    chiuFilter(src, dst, radius, include);
    return dst;
}

TEST(ChiuFilter, KernelFallsToZeroAtTheRadiusAndSumsToOne) {
    const struct {
        float radius;
        bool include;
    } cases[] = {{3.0f, true}, {3.0f, false}, {3.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " centre " << c.include);
        const Image k = chiuImpulseResponse(c.radius, c.include);
        double sum = 0.0;
        for (int y = 0; y < k.getHeight(); ++y)
            for (int x = 0; x < k.getWidth(); ++x) {
                sum += k.getPixel(x, y).g;
                // Everything beyond three pixels must be zero, radius 3.5 included.
                if (std::abs(x - 10) > 3 || std::abs(y - 10) > 3) {
                    EXPECT_EQ(k.getPixel(x, y).g, 0.0f) << x << ", " << y;  // R = 3 even for 3.5
                }
            }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        const float centre = k.getPixel(10, 10).g;
        const float next = k.getPixel(11, 10).g;
        const float at_three = k.getPixel(13, 10).g;  // distance 3
        EXPECT_EQ(k.getPixel(13, 13).g, 0.0f);        // corner, distance sqrt(18)
        EXPECT_GT(next, 0.0f);
        if (c.include) {
            EXPECT_GT(centre, next);
        } else {
            EXPECT_EQ(centre, 0.0f);
        }
        // (1 - d / r)^4 relative to the entry at distance 1.
        const float expected_ratio =
            c.radius == 3.0f ? 0.0f : std::pow((1.0f - 3.0f / 3.5f) / (1.0f - 1.0f / 3.5f), 4.0f);
        // For radius 3.5: ((0.5/3.5)/(2.5/3.5))^4 = 0.2^4 = 0.0016; for radius 3 the distance-3
        // entry is (1 - 1)^4 = 0.
        EXPECT_NEAR(at_three / next, expected_ratio, 1e-5f);
    }
}

TEST(ChiuFilter, UniformImageDoublesAwayFromTheEdges) {
    // With radius 3 the entries at offset 3 along a row or column are (1 - 3/3)^4 = 0 or lie
    // beyond the radius, so only pixels within 2 of an edge lose weight.
    const int width = 20, height = 15, r = 2;
    const Image src = uniformImage(width, height, Colour3f(0.5f, 1.0f, 2.0f));
    // The destination starts as the source and the interior gains a full kernel sum of one times
    // the colour, so 0.5 becomes 1 and 2 becomes 4.
    Image dst = src;
    chiuFilter(src, dst, 3.0f, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f p = dst.getPixel(x, y);
            const bool inside = x >= r && x < width - r && y >= r && y < height - r;
            if (inside) {
                EXPECT_NEAR(p.r, 1.0f, 1e-6f) << x << ", " << y;
                EXPECT_NEAR(p.b, 4.0f, 4e-6f);
            } else {
                // Clipped windows add less than the pixel's own value, so green (1 to start) stays
                // below 2.
                EXPECT_LT(p.g, 2.0f - 1e-4f) << x << ", " << y;
            }
        }
}

TEST(ChiuFilter, MatchesTheLiteralScatterLoopBitForBit) {
    const struct {
        int width, height;
        float radius;
        bool include;
    } cases[] = {{45, 19, 3.0f, true}, {45, 19, 2.5f, false}, {61, 7, 9.0f, true},
                 {5, 4, 4.0f, true},   {22, 22, 1.0f, true},  {40, 30, 3.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " radius " << c.radius << " centre " << c.include);
        const Image src = randomImage(c.width, c.height, 111);
        const Image start = randomImage(c.width, c.height, 112);
        Image expected = start;
        literalChiu(src, expected, c.radius, c.include);
        forThreadCounts([&] {
            Image dst = start;
            chiuFilter(src, dst, c.radius, c.include);
            EXPECT_TRUE(bitIdentical(dst, expected));
        });
    }
}

TEST(ChiuFilter, KernelWithoutAnyWeightLeavesTheImageAlone) {
    // Radius 1 without the centre: every entry is (1 - 1/1)^4 = 0 or outside the radius, so
    // normalising would divide by zero; nothing is added instead of NaN everywhere.
    const Image src = randomImage(9, 8, 121);
    Image dst = src;
    chiuFilter(src, dst, 1.0f, false);
    EXPECT_TRUE(bitIdentical(dst, src));
}

// ---- Median ------------------------------------------------------------------------------

TEST(MedianFilter, RemovesALoneBrightPixelAndKeepsTheBorder) {
    Image src = uniformImage(7, 6, Colour3f(1.0f, 2.0f, 3.0f));
    src.setPixel(3, 3, Colour3f(100.0f, 100.0f, 100.0f));
    // The window of (1, 1) still includes this 50; one outlier among nine ones leaves a median of
    // 1.
    src.setPixel(0, 0, Colour3f(50.0f, 50.0f, 50.0f));  // border: never visited
    Image dst = uniformImage(7, 6, Colour3f(-1.0f, -1.0f, -1.0f));
    medianFilter(src, dst, 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const Colour3f p = dst.getPixel(x, y);
            const bool border = x == 0 || y == 0 || x == 6 || y == 5;
            EXPECT_EQ(p.r, border ? -1.0f : 1.0f) << x << ", " << y;
            EXPECT_EQ(p.b, border ? -1.0f : 3.0f) << x << ", " << y;
        }
}

TEST(MedianFilter, MatchesTheLiteralSortBitForBit) {
    const struct {
        int width, height, kernel;
    } cases[] = {{70, 13, 3}, {70, 13, 4}, {19, 17, 5}, {19, 17, 6}, {12, 11, 9}, {4, 9, 3}, {9, 9, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " kernel " << c.kernel);
        // Few distinct values, so windows hold ties.
        Image src = randomImage(c.width, c.height, 131, 0.0f, 4.0f);
        // Red set to 1 and green floored on every third column of every other row, so many windows
        // hold equal values.
        for (int y = 0; y < c.height; y += 2)
            for (int x = 0; x < c.width; x += 3)
                src.setPixel(x, y, Colour3f(1.0f, std::floor(src.getPixel(x, y).g), 0.0f));
        const Image start = randomImage(c.width, c.height, 132);
        Image expected = start;
        literalMedian(src, expected, c.kernel);
        forThreadCounts([&] {
            Image dst = start;
            medianFilter(src, dst, c.kernel);
            EXPECT_TRUE(bitIdentical(dst, expected));
        });
    }
}

TEST(MedianFilter, KernelSizesThreeAndFourAgree) {
    const Image src = randomImage(33, 21, 141);
    // Both sizes give h = 1, so the results must match exactly.
    Image three = src, four = src;
    medianFilter(src, three, 3);
    medianFilter(src, four, 4);
    EXPECT_TRUE(bitIdentical(three, four));
}

TEST(MedianFilter, ImageSmallerThanTheWindowIsUnchanged) {
    const Image src = randomImage(4, 9, 151);
    Image dst = src;
    // Width 4 is under 5, so no pixel has a full window.
    medianFilter(src, dst, 5);  // 5 x 5 window
    EXPECT_TRUE(bitIdentical(dst, src));
}

TEST(MedianFilter, NotANumberInAWindowSortsAboveEverything) {
    // Comparison sorts are undefined with NaN; the filter orders NaN above infinity, so one
    // NaN among nine values leaves a finite median.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Windows of 9 or 25 values hold one NaN in red and one 2 in green, so the middle value is 1
    // in both channels.
    for (int kernel : {3, 5}) {
        Image src = uniformImage(7, 7, Colour3f(1.0f, 1.0f, 1.0f));
        src.setPixel(3, 3, Colour3f(nan, 2.0f, nan));
        Image dst = src;
        medianFilter(src, dst, kernel);
        EXPECT_EQ(dst.getPixel(3, 3).r, 1.0f);
        EXPECT_EQ(dst.getPixel(3, 3).g, 1.0f);
    }
}

// ---- OOG ---------------------------------------------------------------------------------

TEST(OogFilter, ReplacesOnlyPixelsThatStandOutByTheThreshold) {
    const struct {
        float centre, around;
        bool replaced;
    } cases[] = {{10.0f, 1.0f, true}, {1.0f, 10.0f, false}, {2.0f, 1.0f, true}, {1.9f, 1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.centre << " among " << c.around);
        Image src = uniformImage(3, 3, Colour3f(c.around, c.around, c.around));
        src.setPixel(1, 1, Colour3f(c.centre, c.centre, c.centre));
        Image dst = uniformImage(3, 3, BLACK);
        oogFilter(src, dst, 1.5f);
        const float expected = c.replaced ? c.around : c.centre;
        EXPECT_EQ(dst.getPixel(1, 1).r, expected);
        // In a 3 x 3 image only (1, 1) is visited.
        EXPECT_EQ(dst.getPixel(0, 0).r, 0.0f);  // the border is not visited
        EXPECT_EQ(dst.getPixel(2, 1).r, 0.0f);
    }
}

TEST(OogFilter, MatchesTheLiteralLoopBitForBit) {
    const Image src = randomImage(38, 17, 161);
    const Image start = randomImage(38, 17, 162);
    // Thresholds either side of 1 make both branches occur on random data.
    for (float threshold : {0.9f, 1.1f}) {
        Image expected = start;
        literalOog(src, expected, threshold);
        forThreadCounts([&] {
            Image dst = start;
            oogFilter(src, dst, threshold);
            EXPECT_TRUE(bitIdentical(dst, expected));
        });
    }
}

TEST(OogFilter, ImageWithFewerThanThreeRowsOrColumnsIsUnchanged) {
    for (const auto& size : {std::pair<int, int>{2, 9}, {9, 2}, {1, 1}}) {
        const Image src = randomImage(size.first, size.second, 171, 0.0f, 100.0f);
        Image dst = src;
        // Threshold 0 would replace every visited pixel, since ratios of non-negative values are
        // never below 0, so any change would show.
        oogFilter(src, dst, 0.0f);
        EXPECT_TRUE(bitIdentical(dst, src));
    }
}

}  // namespace
