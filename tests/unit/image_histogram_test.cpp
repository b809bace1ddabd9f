#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/image.h"
#include "display/histogram.h"

using namespace pellax;

namespace {

// The bin of a value written out literally from the axis definition, with axis exponent 1:
// the axis minimum 2^-10 sits at bin n/4 and 1.0 at bin 0.75 (n - 1).
struct LiteralAxis {
    int n;
    double log_min = std::log(std::pow(1.0 / 1024.0, 1.0));
    int q = n / 4;
    double bins_per_log = (0.75 * (n - 1) - q) / (-log_min);

    explicit LiteralAxis(int bins) : n(bins) {}

    int binOfLog(double l) const {
        const double t = std::trunc((l - log_min) * bins_per_log + q);
        if (std::isnan(t) || t < 0.0)
            return 0;
        if (t >= n - 1)
            return n - 1;
        return static_cast<int>(t);
    }
    int bin(double v) const { return binOfLog(std::log(v + 1e-20)); }
};

float floatFromBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ImageHistogram, AxisOf256Bins) {
    ImageHistogram h;
    h.reset(256, 1.0);
    EXPECT_EQ(h.num_bins, 256);
    EXPECT_EQ(h.bin_of_minimum, 64);
    EXPECT_EQ(h.bin_offset, 64.0);
    EXPECT_NEAR(h.log_min, -10.0 * std::log(2.0), 1e-12);
    EXPECT_NEAR(h.bins_per_log, (191.25 - 64.0) / (10.0 * std::log(2.0)), 1e-12);
    EXPECT_NEAR(h.bins_per_log, 18.36, 0.01);
    EXPECT_EQ(h.bin_of_one, 191);
    EXPECT_EQ(h.markers, (std::vector<int>{191, 178, 165, 153, 140, 127, 114, 102, 89, 76}));
    for (const std::vector<int>* counts : {&h.red_counts, &h.green_counts, &h.blue_counts})
        EXPECT_EQ(*counts, std::vector<int>(256, 0));

    EXPECT_EQ(h.binOf(1.0), 191);
    EXPECT_EQ(h.binOf(1.0 / 1024.0), 64);
    EXPECT_EQ(h.binOf(0.0), 0);
    EXPECT_EQ(h.binOf(1000.0), 255);
    EXPECT_EQ(h.binOf(std::numeric_limits<double>::infinity()), 255);
    EXPECT_EQ(h.binOf(std::nan("")), 0);
    EXPECT_EQ(h.binOf(-1.0), 0);
    // Bin 0 ends near 3.2e-5 and the last bin begins near 32.2.
    EXPECT_EQ(h.binOf(3.0e-5), 0);
    EXPECT_EQ(h.binOf(3.3e-5), 1);
    EXPECT_EQ(h.binOf(32.0), 254);
    EXPECT_EQ(h.binOf(32.5), 255);
}

TEST(ImageHistogram, AxisOf100Bins) {
    ImageHistogram h;
    h.reset(100, 1.0);
    EXPECT_EQ(h.bin_of_minimum, 25);
    EXPECT_EQ(h.bin_of_one, 74);
    EXPECT_EQ(h.markers, (std::vector<int>{74, 69, 64, 59, 54, 49, 44, 39, 34, 29}));
    EXPECT_EQ(h.red_counts.size(), 100u);
}

TEST(ImageHistogram, ResetToNoBinsKeepsOneBinForEverything) {
    for (int n : {0, -3}) {
        ImageHistogram h;
        h.reset(n, 1.0);
        EXPECT_EQ(h.num_bins, 1);
        EXPECT_EQ(h.bin_of_one, 0);
        EXPECT_EQ(h.markers, std::vector<int>(10, 0));
        h.addColour(Colour3f(1000.0f, NaN, 1e-9f));
        h.addColour(Colour3f(INF, -1.0f, 0.5f));
        EXPECT_EQ(h.red_counts, std::vector<int>{2});
        EXPECT_EQ(h.green_counts, std::vector<int>{2});
        EXPECT_EQ(h.blue_counts, std::vector<int>{2});
    }
}

TEST(ImageHistogram, AddColourCountsEachChannelInItsOwnList) {
    ImageHistogram h;
    h.reset(256, 1.0);
    h.addColour(Colour3f(1.0f, 1.0f / 1024.0f, NaN));
    h.addColour(Colour3f(INF, -2.0f, 1.0f));
    EXPECT_EQ(h.red_counts[191], 1);
    EXPECT_EQ(h.red_counts[255], 1);
    EXPECT_EQ(h.green_counts[64], 1);
    EXPECT_EQ(h.green_counts[0], 1);
    EXPECT_EQ(h.blue_counts[0], 1);
    EXPECT_EQ(h.blue_counts[191], 1);
    int total = 0;
    for (int c : h.red_counts)
        total += c;
    EXPECT_EQ(total, 2);

    h.reset(256, 1.0);
    EXPECT_EQ(h.red_counts, std::vector<int>(256, 0));
}

TEST(ImageHistogram, UnresetHistogramCountsNothingAndDoesNotCrash) {
    ImageHistogram h;
    h.addColour(Colour3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(h.red_counts.empty());
}

TEST(ImageHistogram, AccumulateCountsEveryPixelAndLeavesTheImage) {
    // Rows longer than any internal batch, with values across and beyond the axis and the
    // special values, for bin counts with narrow and wide bins; a picture counted on one
    // thread and one large enough to be counted by all of them.
    for (const int height : {3, 120}) {
        SCOPED_TRACE(testing::Message() << height << " rows");
        Image im(601, height);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> exponent(-20.0f, 8.0f);
        std::uniform_int_distribution<int> kind(0, 49);
        for (std::size_t k = 0; k < im.numPixels(); ++k) {
            float c[3];
            for (float& v : c) {
                const int which = kind(rng);
                v = which == 0 ? NaN : which == 1 ? INF : which == 2 ? -exp2f(exponent(rng)) : exp2f(exponent(rng));
            }
            im.data()[k] = Colour3f(c[0], c[1], c[2]);
        }
        const Image before = im;

        for (int n : {256, 3000, 7}) {
            SCOPED_TRACE(testing::Message() << n << " bins");
            const LiteralAxis axis(n);
            ImageHistogram h;
            h.reset(17, 1.0);
            h.addColour(Colour3f(1.0f, 1.0f, 1.0f));  // discarded by accumulate's reset
            h.accumulate(im, n, 1.0);
            std::vector<int> red(static_cast<std::size_t>(n), 0), green = red, blue = red;
            for (std::size_t k = 0; k < im.numPixels(); ++k) {
                ++red[static_cast<std::size_t>(axis.bin(im.data()[k].r))];
                ++green[static_cast<std::size_t>(axis.bin(im.data()[k].g))];
                ++blue[static_cast<std::size_t>(axis.bin(im.data()[k].b))];
            }
            EXPECT_EQ(h.red_counts, red);
            EXPECT_EQ(h.green_counts, green);
            EXPECT_EQ(h.blue_counts, blue);
        }
        EXPECT_EQ(std::memcmp(im.data(), before.data(), im.numPixels() * sizeof(Colour3f)), 0);
    }
}

// The binning that avoids a logarithm per value must agree with the logarithm for every
// float: checked on every float near each bin edge, on special values, on random bit
// patterns and on a dense sweep of the axis, for several bin counts.
TEST(ImageHistogram, FastBinningEqualsTheLogarithmFormula) {
    std::mt19937 rng(12345);
    for (int n : {1, 2, 3, 4, 5, 7, 100, 256, 1000, 3000}) {
        SCOPED_TRACE(testing::Message() << n << " bins");
        const LiteralAxis axis(n);
        ImageHistogram h;
        h.reset(n, 1.0);
        std::size_t mismatches = 0;
        auto check = [&](float v) {
            const int expected = axis.bin(static_cast<double>(v));
            if (h.binOfFloat(v) != expected || h.binOf(static_cast<double>(v)) != expected) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "value " << v << " (bits " << std::hex << bitsOf(v) << std::dec << "): fast "
                                  << h.binOfFloat(v) << ", binOf " << h.binOf(static_cast<double>(v)) << ", formula "
                                  << expected;
            }
        };

        // Every float within 64 steps of each edge, located from the inverse of the axis.
        for (int k = 1; k < n; ++k) {
            const double edge = std::exp((k - axis.q) / axis.bins_per_log + axis.log_min) - 1e-20;
            const float centre = static_cast<float>(edge);
            if (!(centre > 0.0f) || !std::isfinite(centre))
                continue;
            const std::uint32_t bits = bitsOf(centre);
            for (std::uint32_t d = 0; d <= 128; ++d)
                check(floatFromBits(bits - 64 + d));
        }
        for (float v : {0.0f, -0.0f, INF, -INF, NaN, -NaN, 1.0f, 1.0f / 1024.0f, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), 1e-20f,
                        -1e-20f, std::numeric_limits<float>::min()})
            check(v);
        std::uniform_int_distribution<std::uint32_t> any_bits;
        for (int k = 0; k < 20000; ++k)
            check(floatFromBits(any_bits(rng)));
        // Every 997th float from 1e-6 to 1e3 (the part of the axis pictures use).
        for (std::uint32_t bits = bitsOf(1e-6f); bits < bitsOf(1e3f); bits += 997)
            check(floatFromBits(bits));
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(ImageHistogram, CopiesBinAndCountIndependently) {
    ImageHistogram h;
    h.reset(64, 1.0);
    ImageHistogram copy = h;
    copy.addColour(Colour3f(0.5f, 0.5f, 0.5f));
    const int bin = LiteralAxis(64).bin(0.5);
    EXPECT_EQ(copy.red_counts[static_cast<std::size_t>(bin)], 1);
    EXPECT_EQ(h.red_counts[static_cast<std::size_t>(bin)], 0);
    EXPECT_EQ(copy.binOfFloat(0.5f), bin);
}

TEST(ImageHistogram, BinningFollowsAxisFieldsChangedAfterReset) {
    // The axis fields are public; whoever changes them gets bins of the changed axis.
    ImageHistogram h;
    h.reset(256, 1.0);
    h.bins_per_log *= 0.5;
    const int expected = static_cast<int>((std::log(2.0 + 1e-20) - h.log_min) * h.bins_per_log + h.bin_offset);
    EXPECT_EQ(h.binOfFloat(2.0f), expected);
    h.addColour(Colour3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(h.red_counts[static_cast<std::size_t>(expected)], 1);
}
