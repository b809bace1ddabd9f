/*
 * Checks reduceSupersamples, which shrinks an image in place by an integer factor and fills an
 * ImageHistogram, against a slow serial rebuild of the same work. literalBin recomputes a bin
 * straight from the axis formula, and serialReduction recomputes the clamped block means and the
 * counts of the unclamped means. extremeImage supplies values from below the axis to far above
 * one, plus NaN, infinity and negatives. ThreadCount fixes the OpenMP team size, so that races in
 * the shared counting have a chance to show. The histogram is filled only after reset has given it
 * a bin count.
 */
#include <omp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/test_images.h"
#include "core/image.h"
#include "display/histogram.h"
#include "reference_forms.h"

using namespace pellax;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Bin of a value, straight from the axis definition (axis exponent 1).
int literalBin(double v, int n) {
    // The axis starts at 1/1024, q bins lie below that start, and 1 lands at 0.75 * (n - 1). For n
    // = 256, q = 64 and bins_per_log is about 18.36, so 1/1024 goes to bin 64, 1 to bin 191 and 3
    // to bin 211.
    const double log_min = std::log(std::pow(1.0 / 1024.0, 1.0));
    const int q = n / 4;
    const double bins_per_log = (0.75 * (n - 1) - q) / (-log_min);
    // The 1e-20 keeps the log finite at zero, which gives a large negative t and so bin 0. A
    // negative or NaN value makes the log NaN and also goes to bin 0, and infinity goes to the
    // last bin.
    const double t = std::trunc((std::log(v + 1e-20) - log_min) * bins_per_log + q);
    if (std::isnan(t) || t < 0.0)
        return 0;
    if (t >= n - 1)
        return n - 1;
    return static_cast<int>(t);
}

// The expected output of one reduction: the shrunk image and one count vector of n entries per
// channel.
struct Reference {
    Image image;
    std::vector<int> red, green, blue;
};

// The reduction as a slow serial loop: for every output pixel two single-precision sums
// over the block (rows j outer, columns i inner), the clamped one averaged into the image
// and the raw one counted.
Reference serialReduction(const Image& src, int f, int n) {
    Reference ref;
    // Integer division drops the trailing rows and columns that do not fill a whole block; a width
    // of 5 with f = 2 gives 2.
    const int w_out = src.getWidth() / f;
    const int h_out = src.getHeight() / f;
    // The weight 1 / f² is formed in double and rounded once to float (0.25 for f = 2), and each
    // mean is a float sum times this float.
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * f));
    ref.image = Image(w_out, h_out);
    ref.red.assign(static_cast<std::size_t>(n), 0);
    ref.green = ref.red;
    ref.blue = ref.red;
    // This caps values only above 1. Negatives pass through, and so does NaN, because its
    // comparison is false.
    auto clamp = [](float v) {
        return v > 1.0f ? 1.0f : v;
    };
    for (int y = 0; y < h_out; ++y)
        for (int x = 0; x < w_out; ++x) {
            float cr = 0.0f, cg = 0.0f, cb = 0.0f, rr = 0.0f, rg = 0.0f, rb = 0.0f;
            // Float addition is not associative, so this summation order is part of what the
            // bit-for-bit comparison checks.
            for (int j = 0; j < f; ++j)
                for (int i = 0; i < f; ++i) {
                    const Colour3f& p = src.getPixel(f * x + i, f * y + j);
                    cr += clamp(p.r);
                    cg += clamp(p.g);
                    cb += clamp(p.b);
                    rr += p.r;
                    rg += p.g;
                    rb += p.b;
                }
            ref.image.setPixel(x, y, Colour3f(cr * w, cg * w, cb * w));
            // The counts use the unclamped mean, so a block of 3.0 is counted in bin 211 of 256
            // while its pixel shows 1.0.
            ++ref.red[static_cast<std::size_t>(literalBin(rr * w, n))];
            ++ref.green[static_cast<std::size_t>(literalBin(rg * w, n))];
            ++ref.blue[static_cast<std::size_t>(literalBin(rb * w, n))];
        }
    return ref;
}

// Values from far below the axis to far above 1, with some negatives, infinities and NaNs.
Image extremeImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    // Exponents from -14 to 6 give magnitudes from about 6e-5, below the axis start, up to 64.
    // Each channel is NaN, +infinity or negative with a chance of 1 in 200 each.
    std::uniform_real_distribution<float> exponent(-14.0f, 6.0f);
    std::uniform_int_distribution<int> kind(0, 199);
    Image im(w, h);
    for (std::size_t k = 0; k < im.numPixels(); ++k) {
        float c[3];
        for (float& v : c) {
            const int which = kind(rng);
            v = which == 0 ? NaN : which == 1 ? INF : which == 2 ? -exp2f(exponent(rng)) : exp2f(exponent(rng));
        }
        im.data()[k] = Colour3f(c[0], c[1], c[2]);
    }
    return im;
}

// Sets the OpenMP team size for one scope.
class ThreadCount {
public:
    // The constructor saves the current maximum and the destructor restores it, so a case's team
    // size does not leak into later tests. Copying is deleted, so the restore runs only once.
    explicit ThreadCount(int n) : previous_(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(previous_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int previous_;
};

}  // namespace

// Sixteen pixels of (3, 0.5, 0) reduced by 2 give four pixels with red clamped to 1. Their red
// counts still go to the bin of 3, beyond the bin of one, and blue 0 is counted in bin 0.
TEST(SupersampleReduction, ClampsTheImageButCountsTheUnclampedMean) {
    Image im(4, 4);
    for (std::size_t k = 0; k < 16; ++k)
        im.data()[k] = Colour3f(3.0f, 0.5f, 0.0f);
    ImageHistogram h;
    h.reset(256, 1.0);
    reduceSupersamples(im, 2, h);
    ASSERT_EQ(im.getWidth(), 2);
    ASSERT_EQ(im.getHeight(), 2);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(im.data()[k].r, 1.0f);
        EXPECT_EQ(im.data()[k].g, 0.5f);
        EXPECT_EQ(im.data()[k].b, 0.0f);
    }
    EXPECT_EQ(h.red_counts[static_cast<std::size_t>(literalBin(3.0, 256))], 4);
    EXPECT_EQ(h.green_counts[static_cast<std::size_t>(literalBin(0.5, 256))], 4);
    EXPECT_EQ(h.blue_counts[0], 4);
    EXPECT_GT(literalBin(3.0, 256), h.bin_of_one);
}

// Column 4 and row 4 hold NaN and infinities. With factor 2 they fall outside every block, so
// exact means show that they were never read.
TEST(SupersampleReduction, DropsTrailingRowsAndColumns) {
    Image im(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            im.setPixel(x, y, (x == 4 || y == 4) ? Colour3f(NaN, INF, -INF) : Colour3f(0.25f, 0.5f, 0.125f));
    ImageHistogram h;
    h.reset(100, 1.0);
    reduceSupersamples(im, 2, h);
    ASSERT_EQ(im.getWidth(), 2);
    ASSERT_EQ(im.getHeight(), 2);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(im.data()[k].r, 0.25f);
        EXPECT_EQ(im.data()[k].g, 0.5f);
        EXPECT_EQ(im.data()[k].b, 0.125f);
    }
    EXPECT_EQ(h.red_counts[static_cast<std::size_t>(literalBin(0.25, 100))], 4);
}

// Red averages three 0.5s and a NaN. The clamp lets the NaN through, so the pixel is NaN and its
// count goes to bin 0. Green's 2.0 shows as 1 but is counted at the bin of 2.
TEST(SupersampleReduction, NaNSubSamplePoisonsItsPixelAndCountsInBinZero) {
    Image im(2, 2);
    for (std::size_t k = 0; k < 4; ++k)
        im.data()[k] = Colour3f(0.5f, 2.0f, 0.5f);
    im.data()[3].r = NaN;
    ImageHistogram h;
    h.reset(256, 1.0);
    reduceSupersamples(im, 2, h);
    EXPECT_TRUE(std::isnan(im.data()[0].r));
    EXPECT_EQ(im.data()[0].g, 1.0f);
    EXPECT_EQ(h.red_counts[0], 1);
    EXPECT_EQ(h.green_counts[static_cast<std::size_t>(literalBin(2.0, 256))], 1);
}

// A larger random image, several factors and thread counts: the image must match the
// serial loop bit for bit, and the counts exactly (a lost parallel increment shows here).
TEST(SupersampleReduction, MatchesASerialReferenceIncludingExactCounts) {
    struct Case {
        int factor, width, height, bins, threads;
    };
    // Sizes one to three past a multiple of the factor test the dropped edges. Seven bins test a
    // tiny axis, factor 1 tests a plain copy, and threads 0 keeps the default team size.
    const Case cases[] = {
        {2, 2 * 211 + 1, 2 * 173, 256, 0},
        {2, 2 * 211, 2 * 173 + 1, 100, 4},
        {3, 3 * 97 + 2, 3 * 61, 256, 3},
        {4, 4 * 50, 4 * 41 + 3, 1000, 4},
        {5, 5 * 33, 5 * 29, 7, 2},
        {1, 97, 65, 256, 4},
        {2, 3, 41, 256, 2},            // one output column
        {2, 2 * 700, 2 * 23, 256, 0},  // long rows
    };
    const int default_threads = omp_get_max_threads();
    // Each case gets its own seed, so every case uses a different image.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", " << c.width << " x " << c.height << ", "
                                        << c.bins << " bins, " << c.threads << " threads");
        // This is built inside the loop, so each case's team size is undone before the next case.
        const ThreadCount threads(c.threads > 0 ? c.threads : default_threads);
        Image im = extremeImage(c.width, c.height, seed++);
        const Reference ref = serialReduction(im, c.factor, c.bins);
        ImageHistogram h;
        h.reset(c.bins, 1.0);
        reduceSupersamples(im, c.factor, h);
        EXPECT_TRUE(sameBits(im, ref.image));
        EXPECT_EQ(h.red_counts, ref.red);
        EXPECT_EQ(h.green_counts, ref.green);
        EXPECT_EQ(h.blue_counts, ref.blue);
    }
}

TEST(SupersampleReduction, SameBinValueFromEveryThreadLosesNoIncrement) {
    // Every output pixel lands in the same three bins, so all threads count into the same
    // places at once. Lost increments depend on timing, so the pass is repeated to give
    // them many chances to show.
    const ThreadCount threads(4);
    const Image source = [] {
        Image im(2 * 2048, 2 * 128);
        for (std::size_t k = 0; k < im.numPixels(); ++k)
            im.data()[k] = Colour3f(0.5f, 0.5f, 0.5f);
        return im;
    }();
    // 4096 x 256 pixels of 0.5 reduce to 2048 x 128 = 262144 outputs, all counted into this one
    // bin per channel.
    const std::size_t bin = static_cast<std::size_t>(literalBin(0.5, 256));
    for (int pass = 0; pass < 12; ++pass) {
        Image im = source;
        ImageHistogram h;
        h.reset(256, 1.0);
        reduceSupersamples(im, 2, h);
        ASSERT_EQ(h.red_counts[bin], 2048 * 128) << "pass " << pass;
        ASSERT_EQ(h.green_counts[bin], 2048 * 128) << "pass " << pass;
        ASSERT_EQ(h.blue_counts[bin], 2048 * 128) << "pass " << pass;
    }
}

TEST(SupersampleReduction, FactorBelowOneActsAsOne) {
    const Image src = extremeImage(6, 4, 99);
    Image a = src, b = src;
    ImageHistogram ha, hb;
    ha.reset(64, 1.0);
    hb.reset(64, 1.0);
    // A factor of 0 must give the same bits and the same counts as factor 1.
    reduceSupersamples(a, 0, ha);
    reduceSupersamples(b, 1, hb);
    EXPECT_TRUE(sameBits(a, b));
    EXPECT_EQ(ha.red_counts, hb.red_counts);
}

TEST(SupersampleReduction, HistogramThatWasNeverResetStillReducesTheImage) {
    Image im(4, 2);
    for (std::size_t k = 0; k < 8; ++k)
        im.data()[k] = Colour3f(0.5f, 0.5f, 0.5f);
    // A default histogram has no bins. The image is still reduced to 2 x 1, and no count is
    // written.
    ImageHistogram h;
    reduceSupersamples(im, 2, h);
    EXPECT_EQ(im.getWidth(), 2);
    EXPECT_EQ(im.getPixel(1, 0).r, 0.5f);
    EXPECT_TRUE(h.red_counts.empty());
}
