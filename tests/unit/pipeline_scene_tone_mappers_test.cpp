// The local, adaptive and filmic tone mappers: each against an independent form (a literal
// gather form of the bilateral grid, a double-precision histogram adjustment, the filmic
// formula), and the properties all of them keep in a real pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/image.h"
#include "pipeline/log_luminance.h"
#include "pipeline/processing_session.h"
#include "pipeline/tone_mapper_adaptive.h"
#include "pipeline/tone_mapper_filmic.h"
#include "pipeline/tone_mapper_local.h"
#include "pipeline/tone_math.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// A textured picture over `stops` stops of luminance, grey or tinted.
Image texturedImage(int w, int h, double stops, std::uint32_t seed, bool grey = false) {
    Image image(w, h);
    std::uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const double noise = static_cast<double>(s >> 8) / 16777216.0;
            const double l = std::exp2(stops * (0.7 * x / w + 0.3 * noise) - stops / 2);
            const float v = static_cast<float>(l);
            image.setPixel(x, y, grey ? Colour3f(v, v, v) : Colour3f(v * 1.2f, v, v * 0.7f));
        }
    return image;
}

Image mapWith(const ToneCurve& curve, Image image) {
    applyToneCurve(curve, image);
    return image;
}

std::vector<ToneCurve> newMappersAtDefaults(const Image& image) {
    const LogLuminanceHistogram statistics = measureLogLuminance(image);
    return {LocalToneMapper(0.0f, 6.0f, 1.8f, 1.0f)
                .prepare(std::make_shared<const BilateralGrid>(image, nullptr, statistics), statistics),
            AdaptiveToneMapper(DisplayModel()).prepare(statistics),
            FilmicToneMapper(0.0f, 2.0f, -10.0f, 6.5f).prepare(statistics)};
}

const char* const MAPPER_NAMES[] = {"local", "adaptive", "filmic"};

// ---- Arithmetic ------------------------------------------------------------------------

TEST(ToneMath, LogarithmPowerAndTableFollowTheLibrary) {
    for (double v = 1e-20; v < 1e20; v *= 1.37) {
        EXPECT_NEAR(fastLog2(static_cast<float>(v)), std::log2(static_cast<float>(v)), 2e-5) << v;
        const float tiny = static_cast<float>(v * 1e-25);  // down to subnormals
        EXPECT_NEAR(fastLog2(tiny), std::log2(static_cast<double>(tiny)), 2e-5) << tiny;
        const float y = static_cast<float>(std::log2(v) / 3.0);
        EXPECT_NEAR(fastExp2(y) / std::exp2(static_cast<double>(y)), 1.0, 2e-6) << y;
    }
    const OctaveTable root([](double v) { return std::sqrt(v); });
    for (double v = 1e-9; v < 1e9; v *= 1.9)
        EXPECT_NEAR(root(static_cast<float>(v)) / std::sqrt(v), 1.0, 1e-5) << v;
    EXPECT_EQ(root(0.0f), 0.0f);
    EXPECT_EQ(root(NaN), 0.0f);
    EXPECT_EQ(root(-1.0f), 0.0f);
    EXPECT_EQ(root(INF), root(1e30f));
}

TEST(ToneMath, FourLanesGiveTheScalarBits) {
    std::vector<float> values = {0.0f,     -0.0f,  -1.0f,  NaN,    INF,   -INF,   1e-38f,  7.88860905e-31f,
                                 1.4e-45f, 3e-41f, 1.0f,   2.0f,   3.0f,  0.5f,   -126.0f, -125.9f,
                                 -126.1f,  127.0f, 127.5f, -0.25f, -1.0f, -7.75f, 12.5f,   1e30f};
    std::uint32_t s = 3;
    for (int i = 0; i < 4000; ++i) {
        s = s * 1664525u + 1013904223u;
        values.push_back(bitsFloat(s));                                              // any float
        values.push_back(static_cast<float>(static_cast<std::int32_t>(s)) * 1e-7f);  // around the exponents' range
    }
    while (values.size() % 4)
        values.push_back(1.0f);
    auto same = [](float a, float b) {
        return floatBits(a) == floatBits(b) || (a != a && b != b);
    };
    const OctaveTable root([](double v) { return std::sqrt(v); });
    for (std::size_t i = 0; i < values.size(); i += 4) {
        const Vec4 v = load4(values.data() + i);
        const Vec4 logs = fastLog2(v), powers = fastExp2(v), roots = root(v);
        for (int lane = 0; lane < 4; ++lane) {
            const float x = values[i + static_cast<std::size_t>(lane)];
            ASSERT_TRUE(same(logs[lane], fastLog2(x))) << x;
            ASSERT_TRUE(same(powers[lane], fastExp2(x))) << x;
            ASSERT_TRUE(same(roots[lane], root(x))) << x;
        }
    }
}

TEST(LogLuminance, PercentilesAndLogAverageIgnoreWhatHasNoLogarithm) {
    Image image(100, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) {
            const float v = std::exp2(static_cast<float>(x % 10));  // stops 0 .. 9, 100 pixels each
            image.setPixel(x, y, Colour3f(v, v, v));
        }
    const LogLuminanceHistogram clean = measureLogLuminance(image);
    image.setPixel(3, 3, Colour3f(NaN, NaN, NaN));
    image.setPixel(4, 3, Colour3f(INF, 0, 0));
    image.setPixel(5, 3, Colour3f(0, 0, 0));
    const LogLuminanceHistogram spoilt = measureLogLuminance(image);
    EXPECT_EQ(spoilt.total, clean.total - 3);
    // Luminance weights add to 1.001: log2(1.001) over every stop.
    EXPECT_NEAR(clean.logAverage(), 4.5 + std::log2(1.001), 1e-4);
    EXPECT_NEAR(clean.percentile(0.55), 5.0, 1.0 / 16 + 1e-3);
    EXPECT_NEAR(clean.percentile(0.05), 0.0, 1.0 / 16 + 1e-3);
    EXPECT_NEAR(spoilt.logAverage(), clean.logAverage(), 0.01);
}

// ---- Local -------------------------------------------------------------------------------

// The base at one pixel as a literal sum over every pixel and every cell: each pixel's
// splat (nearest cell in space, linear in range), the [1 4 6 4 1] / 16 blur between cells and
// the trilinear read at the pixel, gathered per pixel instead of scattered into a grid.
double literalBase(const Image& image, const BilateralGrid& grid, int px, int py) {
    const double cell = grid.cellSize();
    const double range_cell = BilateralGrid::RANGE_CELL;
    const double start = grid.rangeStart();
    auto logOf = [&](int x, int y) {
        return static_cast<double>(fastLog2(luminance(image.getPixel(x, y))));
    };
    auto kernel = [](int d) {
        static const double k[5] = {1, 4, 6, 4, 1};
        return d >= -2 && d <= 2 ? k[d + 2] / 16.0 : 0.0;
    };
    auto hat = [](double d) {
        return std::max(0.0, 1.0 - std::abs(d));
    };
    const double lp = logOf(px, py);
    const double fx = px / cell, fy = py / cell;
    double sum = 0.0, weight = 0.0;
    for (int qy = 0; qy < image.getHeight(); ++qy)
        for (int qx = 0; qx < image.getWidth(); ++qx) {
            const double lq = logOf(qx, qy);
            // Columns halfway between two cells go where float arithmetic puts them.
            const float inverse = 1.0f / grid.cellSize();
            const int cx = static_cast<int>(std::floor(static_cast<float>(qx) * inverse + 0.5f));
            const int cy = static_cast<int>(std::floor(static_cast<float>(qy) * inverse + 0.5f));
            const double rq = std::max(0.0, (lq - start) / range_cell);
            const double rp = std::max(0.0, (lp - start) / range_cell);
            const int r0 = static_cast<int>(std::floor(rq));
            double k = 0.0;  // the weight q's splat gives the read at p
            for (int splat = 0; splat <= 1; ++splat) {
                const double share = splat == 0 ? 1.0 - (rq - r0) : rq - r0;
                for (int ny = static_cast<int>(std::floor(fy)) - 1; ny <= static_cast<int>(std::floor(fy)) + 2; ++ny)
                    for (int nx = static_cast<int>(std::floor(fx)) - 1; nx <= static_cast<int>(std::floor(fx)) + 2;
                         ++nx)
                        for (int nr = static_cast<int>(std::floor(rp)) - 1; nr <= static_cast<int>(std::floor(rp)) + 2;
                             ++nr)
                            k += share * hat(fx - nx) * hat(fy - ny) * hat(rp - nr) * kernel(nx - cx) *
                                 kernel(ny - cy) * kernel(nr - (r0 + splat));
            }
            sum += k * lq;
            weight += k;
        }
    return sum / weight;
}

TEST(LocalToneMapper, GridBaseMatchesTheLiteralSumOverPixelsAndCells) {
    const Image image = texturedImage(48, 30, 10.0, 7);
    const LogLuminanceHistogram statistics = measureLogLuminance(image);
    const BilateralGrid grid(image, nullptr, statistics);
    ASSERT_GT(grid.cellSize(), 1.0f);  // several pixels share a cell
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {5, 7}, {23, 14}, {47, 29}, {31, 2}}) {
        const float l = fastLog2(luminance(image.getPixel(x, y)));
        if (l < grid.rangeStart())
            continue;  // the grid clamps the range below its start; the literal form does not
        EXPECT_NEAR(grid.base(x, y, l), literalBase(image, grid, x, y), 2e-4) << x << "," << y;
    }
}

TEST(LocalToneMapper, APixelMapsTheSameWhereverItsRowEnds) {
    // Rows are mapped four pixels at a time in pieces: a row cut anywhere maps the pixels it
    // keeps to the bits of the whole row's.
    const Image image = texturedImage(150, 3, 12.0, 5);
    const ToneCurve curve = newMappersAtDefaults(image)[0];
    std::vector<Colour3f> whole(150), cut(150);
    curve.applyRow(image.row(1), whole.data(), 150, 1);
    for (const std::size_t n : {1, 2, 3, 5, 63, 64, 65, 70, 149}) {
        curve.applyRow(image.row(1), cut.data(), n, 1);
        for (std::size_t x = 0; x < n; ++x)
            ASSERT_TRUE(floatBits(cut[x].r) == floatBits(whole[x].r) && floatBits(cut[x].g) == floatBits(whole[x].g) &&
                        floatBits(cut[x].b) == floatBits(whole[x].b))
                << n << ": " << x;
    }
}

TEST(LocalToneMapper, ACancelledPassStopsMakingTheBaseLayer) {
    const Image image = texturedImage(64, 40, 8.0, 9);
    TaskProgress progress;
    progress.requestCancel();
    EXPECT_THROW(BilateralGrid(image, nullptr, measureLogLuminance(image), &progress), PassCancelled);
    // Through a pass: the local mapper's measuring stops it, and no result is left.
    ProcessingSession session(ProcessingSession::Mode::KeepCache);
    session.setSource(image);
    PassRequest pass;
    pass.settings.tone_mapper = ToneMapperKind::Local;
    EXPECT_THROW(session.runPass(pass, progress, [](const std::string&) {}), PassCancelled);
    EXPECT_EQ(session.result().getWidth(), 0);
    progress.clearCancel();
    EXPECT_TRUE(session.runPass(pass, progress, [](const std::string&) {}));
    EXPECT_EQ(session.result().getWidth(), 64);
}

TEST(LocalToneMapper, StepEdgeBetweenLampAndWallHasNoHalo) {
    // A dark wall and a bright region 14 stops apart, with fine texture on both.
    const int w = 200, h = 40;
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = 1.0f + 0.1f * static_cast<float>((x * 7 + y * 13) % 5) / 4.0f;
            const float v = (x < w / 2 ? 0.01f : 160.0f) * t;
            image.setPixel(x, y, Colour3f(v, v, v));
        }
    const Image out = mapWith(newMappersAtDefaults(image)[0], image);
    // Away from the edge each side's mapped texture sets its range; near the edge no pixel
    // may leave it by more than a few percent (a halo brightens the dark side next to the
    // light, or darkens the bright side).
    auto rangeOf = [&](int x0, int x1) {
        float lo = INF, hi = 0.0f;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) {
                lo = std::min(lo, out.getPixel(x, y).g);
                hi = std::max(hi, out.getPixel(x, y).g);
            }
        return std::make_pair(lo, hi);
    };
    const auto far_dark = rangeOf(0, 20), near_dark = rangeOf(w / 2 - 10, w / 2);
    const auto far_bright = rangeOf(w - 20, w), near_bright = rangeOf(w / 2, w / 2 + 10);
    EXPECT_LE(near_dark.second, far_dark.second * 1.05f);
    EXPECT_GE(near_bright.first, far_bright.first * 0.95f);
    EXPECT_LT(far_dark.second, far_bright.first);  // no reversal across the edge
}

// ---- Adaptive ----------------------------------------------------------------------------

// Histogram adjustment written out in double over the exact sorted log luminances: 1/4-stop
// bins from the 0.05th to the 99.95th percentile, trimmed to the linear ceiling until less
// than 2.5% is cut, the display's log luminance following the cumulative count.
struct ReferenceAdjustment {
    double lo, hi;
    std::vector<double> edges;  // display log2 at each bin edge
    ReferenceAdjustment(std::vector<double> logs, double low, double high) {
        std::sort(logs.begin(), logs.end());
        const auto quantile = [&](double p) {
            return logs[static_cast<std::size_t>(p * (logs.size() - 1))];
        };
        lo = quantile(0.0005);
        hi = quantile(0.9995);
        const int bins = static_cast<int>(std::ceil((hi - lo) / 0.25));
        std::vector<double> counts(static_cast<std::size_t>(bins), 0.0);
        for (const double l : logs)
            counts[static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor((l - lo) / 0.25)), 0, bins - 1))] +=
                1;
        for (;;) {
            double total = 0, cut = 0;
            for (const double c : counts)
                total += c;
            const double ceiling = total * 0.25 / (high - low);
            for (double& c : counts)
                if (c > ceiling) {
                    cut += c - ceiling;
                    c = ceiling;
                }
            if (cut < 0.025 * total)
                break;
        }
        double total = 0;
        for (const double c : counts)
            total += c;
        double below = 0;
        for (const double c : counts) {
            edges.push_back(low + (high - low) * below / total);
            below += c;
        }
        edges.push_back(high);
    }
    double operator()(double l) const {
        const double p = std::clamp((l - lo) / 0.25, 0.0, static_cast<double>(edges.size() - 1) - 1e-9);
        const std::size_t k = static_cast<std::size_t>(p);
        return edges[k] + (edges[k + 1] - edges[k]) * (p - static_cast<double>(k));
    }
};

TEST(AdaptiveToneMapper, CurveMatchesADoublePrecisionHistogramAdjustment) {
    // Half the pixels in a narrow band of shade, the rest spread over 14 stops: the band's
    // bins are over the ceiling and get trimmed.
    Image image(200, 100);
    std::vector<double> logs;
    std::uint32_t s = 3;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            s = s * 1664525u + 1013904223u;
            const double u = static_cast<double>(s >> 8) / 16777216.0;
            const double l = x < 100 ? -6.0 + 0.5 * u : -4.0 + 14.0 * u;
            const float v = static_cast<float>(std::exp2(l) / 1.001);  // luminance weights add to 1.001
            image.setPixel(x, y, Colour3f(v, v, v));
            logs.push_back(static_cast<double>(fastLog2(luminance(image.getPixel(x, y)))));
        }
    const DisplayModel display;
    const AdaptiveCurve curve(measureLogLuminance(image), display);
    const ReferenceAdjustment reference(logs, display.lowestLog2(), display.highestLog2());
    double previous = -INFINITY;
    for (double l = -7.0; l <= 11.0; l += 0.05) {
        SCOPED_TRACE(l);
        const double shown = curve.displayLog2(l);
        // Bins are placed from percentiles read off a 1/16-stop histogram: a fraction of a
        // bin's shift in the curve.
        EXPECT_NEAR(shown, reference(l), 0.15);
        EXPECT_GE(shown, previous);  // monotone
        previous = shown;
    }
    // The mapped pixel is the drive level for its luminance, from the table.
    const Image out = mapWith(AdaptiveToneMapper(display).prepare(measureLogLuminance(image)), image);
    for (int x = 0; x < 200; x += 17) {
        const double l = luminance(image.getPixel(x, 50));
        EXPECT_NEAR(out.getPixel(x, 50).g / image.getPixel(x, 50).g * l, curve.driveLevel(l),
                    1e-4 + 1e-4 * curve.driveLevel(l));
    }
}

TEST(AdaptiveToneMapper, NeverSteeperThanTheSceneAndASceneThatFitsIsShownAsItIs) {
    const DisplayModel display;
    for (const double stops : {4.0, 20.0}) {
        SCOPED_TRACE(stops);
        const Image image = texturedImage(128, 64, stops, 5, true);
        const AdaptiveCurve curve(measureLogLuminance(image), display);
        for (double l = -stops; l < stops; l += 0.125) {
            const double slope = (curve.displayLog2(l + 0.125) - curve.displayLog2(l)) / 0.125;
            EXPECT_GE(slope, 0.0);
            EXPECT_LE(slope, 1.0 + 0.03);  // the ceiling's tolerance
        }
        if (stops < display.highestLog2() - display.lowestLog2()) {
            EXPECT_NEAR(curve.displayLog2(0.0) - curve.displayLog2(-1.0), 1.0, 1e-9);
            EXPECT_NEAR(curve.driveLevel(1e9), 1.0, 1e-9);  // its top at white
        }
    }
}

// ---- Filmic ------------------------------------------------------------------------------

// The side of the sigmoid from the pivot (x0, y0) to (end, y_end), slope s at the pivot:
// y0 + (y_end - y0) g(k t) / g(k span), k found by bisection so the slope is s.
double referenceSide(double t, double span, double height, double s, double p) {
    auto g = [p](double u) {
        return u / std::pow(1 + std::pow(u, p), 1 / p);
    };
    double lo = 1e-9, hi = 1e6;
    for (int i = 0; i < 200; ++i) {
        const double k = std::sqrt(lo * hi);
        // slope at the pivot = height * k / g(k span): grows with k
        (height * k / g(k * span) > s ? hi : lo) = k;
    }
    return height * g(lo * t) / g(lo * span);
}

TEST(FilmicCurve, MatchesItsFormulaAtChosenPoints) {
    const double contrast = 2.0, black = -10.0, white = 6.5;
    const FilmicCurve curve(contrast, black, white);
    const double x0 = 10.0 / 16.5, y0 = std::pow(0.18, 1 / 2.2);
    EXPECT_NEAR(curve.pivotX(), x0, 1e-12);
    EXPECT_NEAR(curve.pivotY(), y0, 1e-6);
    EXPECT_NEAR(curve(0.0), 0.0, 1e-12);
    EXPECT_NEAR(curve(1.0), 1.0, 1e-12);
    EXPECT_NEAR(curve.encode(0.18), x0, 1e-12);
    EXPECT_NEAR(curve.encode(0.18 * std::exp2(6.5)), 1.0, 1e-12);
    EXPECT_EQ(curve.encode(0.0), 0.0);
    for (const double x : {0.05, 0.3, 0.55, 0.65, 0.8, 0.95}) {
        SCOPED_TRACE(x);
        const double expected = x >= x0 ? y0 + referenceSide(x - x0, 1 - x0, 1 - y0, contrast, 1.6)
                                        : y0 - referenceSide(x0 - x, x0, y0, contrast, 1.6);
        EXPECT_NEAR(curve(x), expected, 1e-6);
    }
    // Smooth through the pivot: the slope is the contrast from both sides.
    EXPECT_NEAR((curve(x0 + 1e-6) - curve(x0)) / 1e-6, contrast, 1e-4);
    EXPECT_NEAR((curve(x0) - curve(x0 - 1e-6)) / 1e-6, contrast, 1e-4);
}

TEST(FilmicToneMapper, BrightSaturatedLightsGoToWhiteAndGreyToMiddleGrey) {
    Image image = texturedImage(64, 64, 8.0, 9, true);
    const LogLuminanceHistogram statistics = measureLogLuminance(image);
    const float grey = static_cast<float>(std::exp2(statistics.logAverage()) / 1.001);
    image.setPixel(0, 0, Colour3f(grey, grey, grey));
    image.setPixel(1, 0, Colour3f(grey * 1e4f, 0.0f, 0.0f));  // a pure red light
    image.setPixel(2, 0, Colour3f(0.0f, 0.0f, grey * 1e5f));  // a pure blue one
    const Image out = mapWith(FilmicToneMapper(0.0f, 2.0f, -10.0f, 6.5f).prepare(statistics), image);
    EXPECT_NEAR(out.getPixel(0, 0).r, 0.18f, 1e-3f);
    for (int x = 1; x <= 2; ++x) {
        const Colour3f c = out.getPixel(x, 0);
        EXPECT_GT(std::min({c.r, c.g, c.b}), 0.9f) << x;
    }
}

// A uniform grey at any level float holds, from the smallest subnormal to the brightest value
// a picture is read with, is keyed to middle grey: it shows neutral middle grey, in the
// mapper alone and through a pass from an .omi source (X = Y = Z at the equal-energy white).
TEST(FilmicToneMapper, AUniformGreyIsNeutralMiddleGreyAtEveryLevel) {
    const float levels[] = {1.4e-45f, 3e-41f, 1e-38f, 1e-30f, 1e-20f, 1e-5f, 0.18f, 3e4f, 1e12f, 1e19f, 0x1p64f};
    const double middle_grey = 0.18;
    for (const float level : levels) {
        SCOPED_TRACE(testing::Message() << "grey " << level);
        Image grey(8, 8);
        for (std::size_t i = 0; i < grey.numPixels(); ++i)
            grey.data()[i] = Colour3f(level, level, level);
        const Image out = mapWith(FilmicToneMapper(0.0f, 2.0f, -10.0f, 6.5f).prepare(measureLogLuminance(grey)), grey);
        const Colour3f c = out.getPixel(3, 3);
        EXPECT_NEAR(c.g, middle_grey, 1e-3);
        EXPECT_NEAR(c.r, c.g, 1e-4);
        EXPECT_NEAR(c.b, c.g, 1e-4);

        ProcessingSession session(ProcessingSession::Mode::SinglePass);
        session.setSource(grey);
        PassRequest pass;
        pass.settings.tone_mapper = ToneMapperKind::Filmic;
        TaskProgress progress;
        ASSERT_TRUE(session.runPass(pass, progress, [](const std::string&) {}));
        const Colour3f shown = session.result().getPixel(3, 3);
        const double expected = std::pow(middle_grey, 1.0 / 2.2);
        EXPECT_NEAR(shown.g, expected, 2e-3);
        EXPECT_NEAR(shown.r, shown.g, 2e-3);
        EXPECT_NEAR(shown.b, shown.g, 2e-3);
    }
}

// ---- All three -----------------------------------------------------------------------------

// Within a light, brighter never shows darker: from the centre of a bright disc on a glow, and
// of a flame (a core of about 200 in a halo of 0.25 on a dark textured surround), outwards
// along a row every pixel of the light maps no brighter than the one before it.
TEST(SceneToneMappers, ALightKeepsItsOrderFromItsCoreOutwards) {
    struct Light {
        const char* name;
        double core, core_radius, halo, halo_radius, surround;
    };
    const Light lights[] = {{"disc on a glow", 1000.0, 10.0, 1.0, 50.0, 0.01},
                            {"flame", 200.0, 6.0, 0.25, 40.0, 0.002},
                            {"small flame in the dark", 200.0, 3.0, 0.25, 20.0, 1e-5}};
    const int w = 320, h = 180, cx = 160, cy = 90;
    for (const Light& light : lights) {
        SCOPED_TRACE(light.name);
        Image image(w, h);
        const auto luminanceAt = [&](int x, int y) {
            const double r = std::hypot(x - cx, y - cy);
            const double texture = 1.0 + 0.5 * std::sin(x * 0.3) * std::sin(y * 0.2);
            return light.surround * texture + light.halo * std::exp(-std::pow(r / light.halo_radius, 2)) +
                   light.core * std::exp(-std::pow(r / light.core_radius, 4));
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = static_cast<float>(luminanceAt(x, y));
                image.setPixel(x, y, Colour3f(v, v, v));
            }
        const std::vector<ToneCurve> curves = newMappersAtDefaults(image);
        for (std::size_t m = 0; m < 2; ++m) {  // local and adaptive
            SCOPED_TRACE(MAPPER_NAMES[m]);
            const Image out = mapWith(curves[m], image);
            float previous = out.getPixel(cx, cy).g;
            for (int x = cx + 1; x < w && luminanceAt(x, cy) > 10.0 * light.surround; ++x) {
                const float v = out.getPixel(x, cy).g;
                // A thousandth: a quarter of an 8-bit level.
                ASSERT_LE(v, previous + 1e-3f) << "x " << x << ", input " << luminanceAt(x, cy);
                previous = v;
            }
        }
    }
}

TEST(SceneToneMappers, GreyStaysGreyBlackStaysBlackAndCurvesRiseWithLight) {
    Image image = texturedImage(96, 48, 12.0, 11, true);
    image.setPixel(10, 10, Colour3f(0, 0, 0));
    const std::vector<ToneCurve> curves = newMappersAtDefaults(image);
    for (std::size_t m = 0; m < curves.size(); ++m) {
        SCOPED_TRACE(MAPPER_NAMES[m]);
        const Image out = mapWith(curves[m], image);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 96; ++x) {
                const Colour3f c = out.getPixel(x, y);
                ASSERT_FLOAT_EQ(c.r, c.g) << x << "," << y;
                ASSERT_FLOAT_EQ(c.b, c.g) << x << "," << y;
                ASSERT_TRUE(std::isfinite(c.g));
            }
        EXPECT_EQ(out.getPixel(10, 10).g, 0.0f);
        if (m == 0)
            continue;  // the local mapper is not one curve
        // The global curves on a ramp of 40 stops: never falling.
        Image ramp(4000, 1);
        for (int x = 0; x < 4000; ++x) {
            const float v = std::exp2(static_cast<float>(x) / 100.0f - 20.0f);
            ramp.setPixel(x, 0, Colour3f(v, v, v));
        }
        const Image mapped = mapWith(curves[m], ramp);
        for (int x = 1; x < 4000; ++x)
            ASSERT_GE(mapped.getPixel(x, 0).g, mapped.getPixel(x - 1, 0).g * (1.0f - 1e-5f)) << x;
    }
}

// A real pass (supersample factor 2, so mapping meets the reduction) with each new mapper.
Image passResult(const Image& source, ToneMapperKind kind) {
    ProcessingSession session(ProcessingSession::Mode::KeepCache);
    session.setSource(source);
    PassRequest pass;
    pass.settings.tone_mapper = kind;
    pass.supersample_factor = 2;
    TaskProgress progress;
    EXPECT_TRUE(session.runPass(pass, progress, [](const std::string&) {}));
    return session.result();
}

TEST(SceneToneMappers, AnUnreadablePixelStaysOnePixelAndAFewExtremeOnesSetNoExposure) {
    const Image clean = texturedImage(128, 96, 10.0, 13);
    const ToneMapperKind kinds[] = {ToneMapperKind::Local, ToneMapperKind::Adaptive, ToneMapperKind::Filmic};
    for (std::size_t m = 0; m < 3; ++m) {
        SCOPED_TRACE(MAPPER_NAMES[m]);
        const Image expected = passResult(clean, kinds[m]);
        for (const Colour3f bad : {Colour3f(NaN, NaN, NaN), Colour3f(INF, INF, INF), Colour3f(-INF, 1, 1)}) {
            Image spoilt = clean;
            spoilt.setPixel(41, 31, bad);  // output pixel (20, 15)
            const Image out = passResult(spoilt, kinds[m]);
            for (int y = 0; y < out.getHeight(); ++y)
                for (int x = 0; x < out.getWidth(); ++x) {
                    const Colour3f a = out.getPixel(x, y), b = expected.getPixel(x, y);
                    ASSERT_TRUE(std::isfinite(a.r) && std::isfinite(a.g) && std::isfinite(a.b)) << x << "," << y;
                    // One pixel fewer in the statistics moves the rest by a rounding at most.
                    if (x != 20 || y != 15) {
                        ASSERT_NEAR(a.g, b.g, 1e-3f) << x << "," << y;
                    }
                }
        }
        // Three pixels of the largest half float barely move the rest.
        Image hot = clean;
        for (int k = 0; k < 3; ++k)
            hot.setPixel(10 + 30 * k, 50, Colour3f(65504.0f, 65504.0f, 65504.0f));
        const Image out = passResult(hot, kinds[m]);
        double moved = 0.0;
        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x)
                if (y != 25)
                    moved = std::max(moved,
                                     std::abs(static_cast<double>(out.getPixel(x, y).g) - expected.getPixel(x, y).g));
        EXPECT_LT(moved, 0.03);
    }
}

}  // namespace
