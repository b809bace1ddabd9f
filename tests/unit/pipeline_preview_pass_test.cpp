// The viewer's preview: the picture made at the shown size from a reduced source must look
// like the exact pass shown at that size, and the pieces it is made of (the area average,
// the scaled lengths) match their plain forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/pixel_region.h"
#include "core/rgb_image.h"
#include "display/area_average.h"
#include "display/bilinear_region.h"
#include "display/display_bytes.h"
#include "display/scaled_display_bytes.h"
#include "pipeline/preview_pass.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

// XYZ samples with gradients, texture, a few small lights and a dark corner: what a render
// holds, at a size where every effect reaches across several pixels.
Image sceneSamples(int w, int h) {
    Image image(w, h);
    std::uint32_t s = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const float noise = static_cast<float>(s >> 8) / 16777216.0f;
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            const float fy = static_cast<float>(y) / static_cast<float>(h);
            float v = 0.05f + 0.8f * fx * fy + 0.15f * std::sin(fx * 40.0f) * std::sin(fy * 30.0f) + 0.05f * noise;
            if (fx > 0.7f && fy < 0.3f)
                v *= 0.05f;  // a dark corner
            image.setPixel(x, y, Colour3f(0.95f * v, v, (0.7f + 0.3f * fy) * v));
        }
    const int lights[][2] = {{w / 4, h / 3}, {w / 2, h / 2}, {3 * w / 4, 2 * h / 3}};
    for (const auto& light : lights)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                image.setPixel(light[0] + dx, light[1] + dy, Colour3f(30.0f, 32.0f, 28.0f));
    return image;
}

double meanAbsoluteDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

TEST(PreviewPass, LooksLikeTheExactPassShownAtTheSameSize) {
    const int factor = 2;
    const Image samples = sceneSamples(640, 400);  // 320 x 200 output pixels
    struct Case {
        const char* what;
        void (*set)(ProcessingSettings&);
        double bound;  // mean levels
    };
    const Case cases[] = {
        {"reinhard", [](ProcessingSettings&) {}, 2.0},
        {"reinhard burn", [](ProcessingSettings& s) { s.reinhard_burn = 3.0f; }, 2.0},
        {"linear", [](ProcessingSettings& s) { s.tone_mapper = ToneMapperKind::Linear; }, 2.0},
        {"local", [](ProcessingSettings& s) { s.tone_mapper = ToneMapperKind::Local; }, 2.0},
        {"adaptive", [](ProcessingSettings& s) { s.tone_mapper = ToneMapperKind::Adaptive; }, 2.0},
        {"filmic", [](ProcessingSettings& s) { s.tone_mapper = ToneMapperKind::Filmic; }, 2.0},
        {"gaussian bloom",
         [](ProcessingSettings& s) {
             s.bloom = BloomKind::Gaussian;
             s.gaussian_weight = 0.3f;
         },
         4.0},
        {"diffraction bloom", [](ProcessingSettings& s) { s.bloom = BloomKind::Diffraction; }, 4.0},
        {"glare",
         [](ProcessingSettings& s) {
             s.glare_enabled = true;
             s.glare_weight = 0.2f;
         },
         4.0},
        {"chromatic aberration",
         [](ProcessingSettings& s) {
             s.ca_enabled = true;
             s.ca_amount = 0.05f;
         },
         4.0},
        {"median",
         [](ProcessingSettings& s) {
             s.noise_filter = NoiseFilterKind::Median;
             s.median_kernel_size = 9;
         },
         4.0},
        {"chiu",
         [](ProcessingSettings& s) {
             s.noise_filter = NoiseFilterKind::Chiu;
             s.chiu_radius = 6;
         },
         4.0},
        {"oog", [](ProcessingSettings& s) { s.noise_filter = NoiseFilterKind::Oog; }, 4.0},
    };
    // Fit's sizes: a whole factor and one that is not.
    const int views[][2] = {{160, 100}, {211, 132}};
    PreviewPass preview;
    preview.setSource(samples, factor);
    ASSERT_EQ(preview.outputWidth(), 320);
    ASSERT_EQ(preview.outputHeight(), 200);
    for (const Case& c : cases) {
        PassRequest request;
        c.set(request.settings);
        request.supersample_factor = factor;
        ProcessingSession session;
        session.setSource(samples);
        TaskProgress progress;
        const LogSink quiet = [](const std::string&) {
        };
        ASSERT_TRUE(session.runPass(request, progress, quiet));
        for (const auto& view : views) {
            RgbImage exact;
            toScaledDisplayImage(session.result(), view[0], view[1], exact);
            ASSERT_TRUE(preview.run(request, view[0], view[1], progress, quiet));
            ASSERT_EQ(preview.result().getWidth(), view[0]);
            ASSERT_EQ(preview.result().getHeight(), view[1]);
            RgbImage quick;
            toDisplayImage(preview.result(), quick, 1.0f);
            EXPECT_LE(meanAbsoluteDifference(quick.bytes, exact.bytes), c.bound) << c.what << " at " << view[0];
        }
    }
}

TEST(PreviewPass, AToneMapOnlyRunReusesTheReducedEffectsOfTheLastRun) {
    const Image samples = sceneSamples(300, 200);
    PreviewPass preview;
    preview.setSource(samples, 1);
    PassRequest request;
    request.settings.bloom = BloomKind::Gaussian;
    request.settings.gaussian_weight = 0.3f;
    TaskProgress progress;
    const LogSink quiet = [](const std::string&) {
    };
    ASSERT_TRUE(preview.run(request, 150, 100, progress, quiet));
    // The bloom changes but only a tone-map-only pass is asked for: the cached bloom stays,
    // as in the exact pass; a full one takes the change.
    PassRequest changed = request;
    changed.settings.gaussian_weight = 0.0f;
    changed.tonemap_only = true;
    ASSERT_TRUE(preview.run(changed, 150, 100, progress, quiet));
    const Image kept = preview.result();
    ASSERT_TRUE(preview.run(request, 150, 100, progress, quiet));
    RgbImage a, b;
    toDisplayImage(kept, a, 1.0f);
    toDisplayImage(preview.result(), b, 1.0f);
    EXPECT_EQ(a.bytes, b.bytes);
    preview.forgetEffects();
    ASSERT_TRUE(preview.run(changed, 150, 100, progress, quiet));
    toDisplayImage(preview.result(), b, 1.0f);
    EXPECT_NE(a.bytes, b.bytes) << "after forgetEffects the run is a full one";
}

TEST(PreviewPass, AreaAverageMatchesTheMeanOverCoveredRectangles) {
    // Independent form: each source pixel repeated out_w x out_h times, then plain block
    // means of in_w x in_h, in double precision.
    const int sizes[][4] = {{7, 5, 3, 2}, {10, 6, 5, 3}, {9, 9, 4, 7}, {5, 4, 5, 4}};
    for (const auto& size : sizes) {
        const int in_w = size[0], in_h = size[1], out_w = size[2], out_h = size[3];
        Image image(in_w, in_h);
        for (int y = 0; y < in_h; ++y)
            for (int x = 0; x < in_w; ++x)
                image.setPixel(x, y,
                               Colour3f(static_cast<float>(x * 3 + y), static_cast<float>((x * y) % 5),
                                        static_cast<float>(y * y) * 0.5f));
        const Image out = areaAverage(image, out_w, out_h);
        ASSERT_EQ(out.getWidth(), out_w);
        ASSERT_EQ(out.getHeight(), out_h);
        for (int oy = 0; oy < out_h; ++oy)
            for (int ox = 0; ox < out_w; ++ox) {
                double sum[3] = {0.0, 0.0, 0.0};
                for (int fy = oy * in_h; fy < (oy + 1) * in_h; ++fy)
                    for (int fx = ox * in_w; fx < (ox + 1) * in_w; ++fx) {
                        const Colour3f& c = image.getPixel(fx / out_w, fy / out_h);
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                    }
                const double n = static_cast<double>(in_w) * in_h;
                EXPECT_NEAR(out.getPixel(ox, oy).r, sum[0] / n, 1e-4)
                    << in_w << "x" << in_h << " at " << ox << "," << oy;
                EXPECT_NEAR(out.getPixel(ox, oy).g, sum[1] / n, 1e-4);
                EXPECT_NEAR(out.getPixel(ox, oy).b, sum[2] / n, 1e-4);
            }
    }
}

TEST(PreviewPass, LengthsInPixelsScaleWithThePictureAndFractionsStay) {
    ProcessingSettings s;
    s.median_kernel_size = 9;
    s.chiu_radius = 3;
    s.diffraction_radius = 0.8f;
    s.gaussian_radius = 0.05f;
    s.glare_radius = 0.03f;
    s.ca_amount = 0.05f;
    // A quarter of the output's pixels per side from a source of 2 samples per output pixel:
    // samples shrink by 8, output pixels by 4.
    const ProcessingSettings p = previewSettings(s, 0.25, 2);
    EXPECT_EQ(p.median_kernel_size, 2);  // 9 / 8 rounds up
    EXPECT_EQ(p.chiu_radius, 1);         // 3 / 8 likewise
    EXPECT_FLOAT_EQ(p.diffraction_radius, 0.2f);
    EXPECT_EQ(p.gaussian_radius, 0.05f);
    EXPECT_EQ(p.glare_radius, 0.03f);
    EXPECT_EQ(p.ca_amount, 0.05f);
    const ProcessingSettings half = previewSettings(s, 0.5, 1);
    EXPECT_EQ(half.median_kernel_size, 5);  // 4.5
    EXPECT_EQ(half.chiu_radius, 2);         // 1.5
    EXPECT_EQ(previewSettings(s, 1.0, 3).median_kernel_size, 3) << "exactly 3 stays 3";
}

}  // namespace

namespace {

Image rowOf(std::initializer_list<float> values, int height = 1) {
    Image image(static_cast<int>(values.size()), height);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (const float v : values)
            image.setPixel(x++, y, Colour3f(v, 2.0f * v, 0.0f));
    }
    return image;
}

}  // namespace

// Pixel centres matched, the edges held: hand-computed values.
TEST(PreviewPass, BilinearRegionSamplesTheSmallPictureAtTheCentresOfThePart) {
    // 2 pixels stand for 4: centres at -0.25, 0.25, 0.75, 1.25 of the small picture.
    const Image part = bilinearRegion(rowOf({0.0f, 1.0f}), 4, 1, PixelRegion{1, 0, 3, 1});
    ASSERT_EQ(part.getWidth(), 3);
    const float expected[] = {0.25f, 0.75f, 1.0f};
    for (int x = 0; x < 3; ++x) {
        EXPECT_FLOAT_EQ(part.getPixel(x, 0).r, expected[x]) << x;
        EXPECT_FLOAT_EQ(part.getPixel(x, 0).g, 2.0f * expected[x]) << x;
    }
    // 2 x 2 for 4 x 4: pixel (1, 1) lies a quarter of the way from the first to the second
    // along both axes.
    Image square = rowOf({0.0f, 1.0f}, 2);
    square.setPixel(0, 1, Colour3f(2.0f, 0.0f, 0.0f));
    square.setPixel(1, 1, Colour3f(3.0f, 0.0f, 0.0f));
    const Image corner = bilinearRegion(square, 4, 4, PixelRegion{1, 1, 1, 1});
    EXPECT_FLOAT_EQ(corner.getPixel(0, 0).r, 0.25f * 0.75f * 1.0f + 0.75f * 0.25f * 2.0f + 0.25f * 0.25f * 3.0f);
}

// Zoomed into a part, an effect change shows the part of the whole picture made at Fit's
// size, sampled up: softer than the exact picture, but the same picture in the same place.
// With the exact picture shown before the change, the part is that picture plus what the
// change does to the quick picture: closer still, since the detail is the exact one.
TEST(PreviewPass, AZoomedInPartLooksLikeThatPartOfTheExactPicture) {
    const int factor = 2;
    const Image samples = sceneSamples(640, 400);  // 320 x 200 output pixels
    const PixelRegion region{150, 80, 90, 60};
    const LogSink quiet = [](const std::string&) {
    };
    TaskProgress progress;
    PassRequest before;
    before.supersample_factor = factor;
    ProcessingSession session;
    session.setSource(samples);
    ASSERT_TRUE(session.runPass(before, progress, quiet));
    const Image shown_picture = session.result();
    const PreviewPass::ShownPicture shown{before, shown_picture};

    PreviewPass preview;
    preview.setSource(samples, factor);
    for (const BloomKind bloom : {BloomKind::Gaussian, BloomKind::Diffraction}) {
        PassRequest request;
        request.settings.bloom = bloom;
        request.settings.gaussian_weight = 0.3f;
        request.supersample_factor = factor;
        ASSERT_TRUE(session.runPass(request, progress, quiet));
        RgbImage exact;
        toDisplayImage(croppedImage(session.result(), region), exact, 1.0f);
        const auto levelsFromExact = [&](const Image& part) {
            EXPECT_EQ(part.getWidth(), region.width);
            EXPECT_EQ(part.getHeight(), region.height);
            RgbImage bytes;
            toDisplayImage(part, bytes, 1.0f);
            return meanAbsoluteDifference(bytes.bytes, exact.bytes);
        };

        Image plain, transferred, misplaced;
        ASSERT_TRUE(preview.runRegion(request, 160, 100, region, plain, progress, quiet));
        ASSERT_TRUE(preview.runRegion(request, 160, 100, region, transferred, progress, quiet, &shown));
        // The part one part's width over is far off: the bounds tell a part in its place
        // from a misplaced one.
        ASSERT_TRUE(preview.runRegion(request, 160, 100,
                                      PixelRegion{region.x - 60, region.y, region.width, region.height}, misplaced,
                                      progress, quiet));
        const double near = levelsFromExact(plain);
        EXPECT_LE(near, 4.0) << static_cast<int>(bloom);
        EXPECT_LT(levelsFromExact(transferred), near) << static_cast<int>(bloom);
        EXPECT_GT(levelsFromExact(misplaced), 2.0 * near) << static_cast<int>(bloom);
    }
    Image none;
    PassRequest request;
    request.supersample_factor = factor;
    EXPECT_FALSE(preview.runRegion(request, 160, 100, PixelRegion{300, 0, 40, 10}, none, progress, quiet))
        << "beyond the picture";
}
