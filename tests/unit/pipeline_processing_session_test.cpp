#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "colour/output_space.h"
#include "colour/white_balance.h"
#include "common/test_images.h"
#include "core/image.h"
#include "display/histogram.h"
#include "filters/diffraction_bloom.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "filters/noise_filters.h"
#include "pipeline/effect_chain.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_session.h"
#include "pipeline/tone_mappers.h"
#include "reference_forms.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

// A small XYZ picture with smooth areas, a few very bright pixels and some speckle, so that
// every filter changes it.
Image testSource(int w, int h) {
    Image image(w, h);
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const float noise = static_cast<float>(s >> 8) / 16777216.0f;
            float v = 0.2f + 0.6f * static_cast<float>(x) / static_cast<float>(w) + 0.3f * noise;
            if ((x * 7 + y * 3) % 23 == 0)
                v *= 40.0f;
            image.setPixel(x, y, Colour3f(v * 0.95f, v, v * (0.6f + 0.4f * static_cast<float>(y) / h)));
        }
    return image;
}

// The user's settings with the facts of one pass, as these tests write them.
struct Pass : ProcessingSettings {
    bool tonemap_only = false;
    int supersample_factor = 1;
    int histogram_bins = 100;
    PassRequest request() const { return {*this, tonemap_only, supersample_factor, histogram_bins, nullptr}; }
};

// A session as the viewer keeps one, with its progress record and the log lines it wrote.
struct Viewer {
    ProcessingSession session;
    TaskProgress progress;
    std::vector<std::string> log;

    explicit Viewer(Image source) { session.setSource(std::move(source)); }

    bool run(const Pass& settings) {
        return session.runPass(settings.request(), progress, [this](const std::string& line) { log.push_back(line); });
    }
    const Image& source() const { return session.source(); }
    Image filtered() const { return session.effectResult(); }
    const Image& display() const { return session.result(); }
    const ImageHistogram& histogram() const { return session.histogram(); }
    const DiffractionBloom* bloom() const { return session.diffractionBloom(); }
};

Pass effectsOff(int factor = 1) {
    Pass s;
    s.supersample_factor = factor;
    s.histogram_bins = 64;
    return s;
}

Image whiteBalanced(const Image& source, const ProcessingSettings& s) {
    Image image = source;
    convertImage(WhiteBalance(s.whitepoint_x, s.whitepoint_y), image);
    return image;
}

// Same size and equal components, any NaN matching any NaN (the passes may differ in a
// NaN's sign or payload).
bool sameValues(const Image& a, const Image& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (std::size_t i = 0; i < a.numPixels(); ++i) {
        const Colour3f p = a.data()[i];
        const Colour3f q = b.data()[i];
        const float pv[3] = {p.r, p.g, p.b};
        const float qv[3] = {q.r, q.g, q.b};
        for (int c = 0; c < 3; ++c)
            if (!(pv[c] == qv[c] || (std::isnan(pv[c]) && std::isnan(qv[c]))))
                return false;
    }
    return true;
}

TEST(ProcessingSession, FullRunWithoutEffectsIsWhiteBalanceToneMapAndGamma) {
    Pass s = effectsOff();
    s.tone_mapper = ToneMapperKind::Linear;
    s.linear_exposure = 0.5f;
    s.whitepoint_x = 0.44757f;
    s.whitepoint_y = 0.40745f;
    Viewer viewer(testSource(12, 9));
    ASSERT_TRUE(viewer.run(s));

    const Image balanced = whiteBalanced(viewer.source(), s);
    EXPECT_TRUE(sameValues(viewer.filtered(), balanced));

    // Linear with contrast 1 is one multiply by k; then gamma.
    double total = 0.0;
    for (std::size_t i = 0; i < balanced.numPixels(); ++i)
        total += luminance(balanced.data()[i]);
    const double average = static_cast<float>(total / static_cast<double>(balanced.numPixels()));
    const float k = static_cast<float>(static_cast<double>(powf(2.0f, 0.5f)) / average * 0.10000000149011612);
    ASSERT_EQ(viewer.display().getWidth(), 12);
    for (std::size_t i = 0; i < balanced.numPixels(); ++i) {
        EXPECT_EQ(viewer.display().data()[i].g, powf(balanced.data()[i].g * k, 0.45454544f)) << i;
    }
    EXPECT_EQ(viewer.histogram().num_bins, 64);
    int counted = 0;
    for (const int c : viewer.histogram().red_counts)
        counted += c;
    EXPECT_EQ(counted, 12 * 9);
    EXPECT_TRUE(viewer.log.empty());
}

// The session says what its result holds: the values before the gamma only when they were
// asked for and nothing else encodes them (a tagged output space does), and the
// scene-linear values after a scene-linear pass.
TEST(ProcessingSession, TheResultSaysWhatItHolds) {
    Pass s = effectsOff();
    s.tone_mapper = ToneMapperKind::Linear;
    s.linear_exposure = 0.5f;
    Viewer viewer(testSource(12, 9));
    const Image balanced = whiteBalanced(viewer.source(), s);
    double total = 0.0;
    for (std::size_t i = 0; i < balanced.numPixels(); ++i)
        total += luminance(balanced.data()[i]);
    const double average = static_cast<float>(total / static_cast<double>(balanced.numPixels()));
    const float k = static_cast<float>(static_cast<double>(powf(2.0f, 0.5f)) / average * 0.10000000149011612);

    PassRequest request = s.request();
    EXPECT_EQ(request.values, ResultValues::GammaEncoded);  // unless asked otherwise
    request.values = ResultValues::ToneMapped;
    ASSERT_TRUE(viewer.session.runPass(request, viewer.progress, [](const std::string&) {}));
    EXPECT_EQ(viewer.session.resultValues(), ResultValues::ToneMapped);
    for (std::size_t i = 0; i < balanced.numPixels(); ++i)
        ASSERT_EQ(viewer.display().data()[i].g, balanced.data()[i].g * k) << i;

    request.settings.colour.output_space = OutputSpace::Srgb;
    ASSERT_TRUE(viewer.session.runPass(request, viewer.progress, [](const std::string&) {}));
    EXPECT_EQ(viewer.session.resultValues(), ResultValues::GammaEncoded);
    ASSERT_TRUE(viewer.session.runSceneLinearPass(request, viewer.progress, [](const std::string&) {}));
    EXPECT_EQ(viewer.session.resultValues(), ResultValues::SceneLinear);
}

TEST(ProcessingSession, ToneMapOnlyRunsStartFromTheCacheOrFromScratch) {
    Pass full = effectsOff(2);
    full.bloom = BloomKind::Gaussian;
    Pass tonemap_only = full;
    tonemap_only.tonemap_only = true;

    // With an empty cache a tone-map-only request does everything a full run does.
    Viewer fresh(testSource(16, 10));
    Viewer reference(testSource(16, 10));
    ASSERT_TRUE(fresh.run(tonemap_only));
    ASSERT_TRUE(reference.run(full));
    EXPECT_EQ(fresh.filtered().getWidth(), 16);
    EXPECT_TRUE(sameValues(fresh.filtered(), reference.filtered()));
    EXPECT_TRUE(sameValues(fresh.display(), reference.display()));
    EXPECT_EQ(fresh.log.size(), 1u);  // the Gaussian timing line: the effects did run

    // With a cache, the effects do not run again: the cache is tone-mapped and reduced.
    const Image cache = fresh.filtered();
    fresh.log.clear();
    tonemap_only.reinhard_burn = 3.0f;
    ASSERT_TRUE(fresh.run(tonemap_only));
    EXPECT_TRUE(fresh.log.empty());
    EXPECT_TRUE(sameValues(fresh.filtered(), cache));
    Image expected = cache;
    applyToneCurve(ReinhardToneMapper(1.0f, 1.0f, 3.0f).prepare(expected), expected);
    ImageHistogram expected_histogram;
    expected_histogram.reset(64, 1.0);
    reduceSupersamples(expected, 2, expected_histogram);
    raiseToPower(expected, 0.45454544f);
    EXPECT_TRUE(sameValues(fresh.display(), expected));
    EXPECT_EQ(fresh.histogram().green_counts, expected_histogram.green_counts);

    // A new source drops the cache: a tone-map-only request runs in full again.
    fresh.session.setSource(testSource(8, 6));
    EXPECT_EQ(fresh.filtered().numPixels(), 0u);
    ASSERT_TRUE(fresh.run(tonemap_only));
    EXPECT_EQ(fresh.log.size(), 1u);
    EXPECT_EQ(fresh.filtered().getWidth(), 8);
}

TEST(ProcessingSession, EveryParameterTheTableLeavesToToneMappingNeedsNoEffectChain) {
    // The viewer runs only a tone-map-only pass when such a parameter changes: over a cache of
    // the effect chain it must give exactly the picture of a full pass with the change.
    Pass base = effectsOff(2);
    base.bloom = BloomKind::Gaussian;
    base.glare_enabled = true;
    int checked = 0;
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.pass != ParameterPass::ToneMap)
            continue;
        SCOPED_TRACE(parameter.key);
        Pass before = base;
        // The tone mapper whose page holds the parameter is the one in use.
        const Parameter& tone_mapper = *findParameter("tonemap");
        for (std::size_t i = 0; i < tone_mapper.choices.size(); ++i) {
            if (tone_mapper.choices[i].page == parameter.page)
                tone_mapper.set(before, static_cast<double>(i));
        }
        Pass changed = before;
        double other = parameter.kind == ParameterKind::Real
                           ? 0.3 * parameter.min_value + 0.7 * parameter.max_value
                           : (parameter.get(before) == parameter.max_value ? parameter.min_value : parameter.max_value);
        // The OCIO view needs a config (its own tests have one): the mapper before it instead.
        if (parameter.kind == ParameterKind::Choice &&
            parameter.choices[static_cast<std::size_t>(other)].value == static_cast<int>(ToneMapperKind::OcioView))
            other -= 1.0;
        parameter.set(changed, other);
        ASSERT_NE(parameter.get(changed), parameter.get(before));

        Viewer viewer(testSource(16, 10));
        ASSERT_TRUE(viewer.run(before));
        const Image picture_before = viewer.display();
        changed.tonemap_only = true;
        viewer.log.clear();
        ASSERT_TRUE(viewer.run(changed));
        EXPECT_TRUE(viewer.log.empty()) << "the effect chain ran again";

        Viewer reference(testSource(16, 10));
        changed.tonemap_only = false;
        ASSERT_TRUE(reference.run(changed));
        EXPECT_FALSE(sameValues(reference.display(), picture_before)) << "the change must show";
        EXPECT_TRUE(sameValues(viewer.display(), reference.display()));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(ProcessingSession, ReductionMatchesToneMapThenReduceThenGamma) {
    // The pass maps and reduces row by row; the result must be the one of the step-by-step
    // form bit for bit, for any factor, with trailing rows and columns, and with values
    // above 1, infinite and NaN.
    const struct {
        int factor;
        bool linear;
    } cases[] = {{2, false}, {3, false}, {2, true}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << (c.linear ? " linear" : " reinhard"));
        Pass s = effectsOff(c.factor);
        s.tone_mapper = c.linear ? ToneMapperKind::Linear : ToneMapperKind::Reinhard;
        s.linear_contrast = 0.8f;
        s.reinhard_prescale = 2.0f;
        s.histogram_bins = 97;
        Image source = testSource(37 * c.factor + 1, 23 * c.factor + c.factor - 1);
        source.setPixel(5, 7, Colour3f(std::nanf(""), 1.0f, 1.0f));
        source.setPixel(9, 2, Colour3f(1e30f, 1e30f, 1e30f));
        Viewer viewer(source);
        ASSERT_TRUE(viewer.run(s));

        Image expected = viewer.filtered();
        if (c.linear)
            applyToneCurve(LinearToneMapper(0.0f, 0.8f).prepare(expected), expected);
        else
            applyToneCurve(ReinhardToneMapper(4.0f, 1.0f, 6.0f).prepare(expected), expected);
        ImageHistogram expected_histogram;
        expected_histogram.reset(97, 1.0);
        reduceSupersamples(expected, c.factor, expected_histogram);
        raiseToPower(expected, 0.45454544f);
        EXPECT_EQ(viewer.display().getWidth(), 37);
        EXPECT_EQ(viewer.display().getHeight(), 23);
        EXPECT_TRUE(sameValues(viewer.display(), expected));
        EXPECT_EQ(viewer.histogram().red_counts, expected_histogram.red_counts);
        EXPECT_EQ(viewer.histogram().green_counts, expected_histogram.green_counts);
        EXPECT_EQ(viewer.histogram().blue_counts, expected_histogram.blue_counts);
        EXPECT_EQ(viewer.histogram().markers, expected_histogram.markers);

        // A tone-map-only pass into the display buffer of the last pass gives the same.
        Pass again = s;
        again.tonemap_only = true;
        ASSERT_TRUE(viewer.run(again));
        EXPECT_TRUE(sameValues(viewer.display(), expected));
        EXPECT_EQ(viewer.histogram().green_counts, expected_histogram.green_counts);
    }
}

TEST(ProcessingSession, CollapsedCacheIsAtOutputResolution) {
    Pass s = effectsOff(2);
    s.bloom = BloomKind::Diffraction;
    s.diffraction_radius = 0.8f;
    Viewer viewer(testSource(20, 14));
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.filtered().getWidth(), 10);
    EXPECT_EQ(viewer.filtered().getHeight(), 7);
    EXPECT_EQ(viewer.display().getWidth(), 10);
    ASSERT_NE(viewer.bloom(), nullptr);
    EXPECT_EQ(viewer.bloom()->getRadius(), 0.8f);  // not scaled: the image was collapsed first

    // A later tone-map-only pass knows the cache is collapsed: no second reduction, and the
    // histogram counts the tone-mapped cache pixel by pixel.
    Pass again = s;
    again.tonemap_only = true;
    again.reinhard_prescale = 1.0f;
    ASSERT_TRUE(viewer.run(again));
    EXPECT_EQ(viewer.display().getWidth(), 10);
    EXPECT_EQ(viewer.display().getHeight(), 7);
    Image mapped = viewer.filtered();
    applyToneCurve(ReinhardToneMapper(2.0f, 1.0f, 6.0f).prepare(mapped), mapped);
    ImageHistogram expected;
    expected.accumulate(mapped, 64, 1.0);
    EXPECT_EQ(viewer.histogram().red_counts, expected.red_counts);
    EXPECT_EQ(viewer.histogram().blue_counts, expected.blue_counts);
    raiseToPower(mapped, 0.45454544f);
    EXPECT_TRUE(sameValues(viewer.display(), mapped));
}

TEST(ProcessingSession, DiffractionWithoutCollapseConvolvesAtFullResolution) {
    Pass s = effectsOff(2);
    s.bloom = BloomKind::Diffraction;
    s.collapse_supersamples = false;
    s.diffraction_radius = 0.7f;
    Viewer viewer(testSource(20, 14));
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.filtered().getWidth(), 20);
    EXPECT_EQ(viewer.display().getWidth(), 10);
    EXPECT_EQ(viewer.bloom()->getRadius(), 0.7f * 2.0f);
    EXPECT_EQ(viewer.bloom()->kernelWidth(), 21);  // clamped to the image, rounded to odd

    // Switching the bloom off releases the kernel; factor 1 never collapses.
    s.bloom = BloomKind::None;
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.bloom()->kernelWidth(), 0);
    Pass one = effectsOff(1);
    one.bloom = BloomKind::Diffraction;
    Viewer single(testSource(20, 14));
    ASSERT_TRUE(single.run(one));
    EXPECT_EQ(single.filtered().getWidth(), 20);
    EXPECT_EQ(single.display().getWidth(), 20);
    EXPECT_EQ(single.bloom()->getRadius(), 0.8f);
}

TEST(ProcessingSession, BlendWeightsZeroAndOne) {
    const Image source = testSource(40, 20);
    Pass off = effectsOff();
    Viewer plain(source);
    ASSERT_TRUE(plain.run(off));
    const Image balanced = whiteBalanced(source, off);

    for (const bool glare : {true, false}) {
        SCOPED_TRACE(glare ? "glare" : "gaussian");
        Pass s = off;
        s.glare_enabled = glare;
        s.bloom = glare ? BloomKind::None : BloomKind::Gaussian;
        s.glare_radius = 0.1f;      // 4 pixels of the larger side 40
        s.gaussian_radius = 0.05f;  // 2 pixels
        s.glare_directions = 3;

        s.glare_weight = s.gaussian_weight = 0.0f;
        Viewer weight_zero(source);
        ASSERT_TRUE(weight_zero.run(s));
        EXPECT_TRUE(sameValues(weight_zero.filtered(), plain.filtered()));
        EXPECT_TRUE(sameValues(weight_zero.display(), plain.display()));

        s.glare_weight = s.gaussian_weight = 1.0f;
        Viewer weight_one(source);
        ASSERT_TRUE(weight_one.run(s));
        Image effect = balanced;
        if (glare) {
            cameraGlare(balanced, effect, 3, 4.0f);
        } else {
            effect.zero();
            gaussianBlur(balanced, effect, 2.0f);
        }
        EXPECT_TRUE(sameValues(weight_one.filtered(), effect));
        EXPECT_FALSE(sameValues(weight_one.filtered(), balanced));
    }
}

TEST(ProcessingSession, EachNoiseFilterRunsAloneOnTheBalancedImage) {
    const Image source = testSource(24, 18);
    auto chiu = [](const Image& in) {
        Image out = in;
        chiuFilter(in, out, 3.0f, true);
        return out;
    };
    auto median = [](const Image& in) {
        Image out = in;
        medianFilter(in, out, 5);
        return out;
    };
    auto oog = [](const Image& in) {
        Image out = in;
        oogFilter(in, out, 1.3f);
        return out;
    };
    struct Case {
        NoiseFilterKind kind;
        std::function<Image(const Image&)> filter;
    };
    const Case cases[] = {{NoiseFilterKind::None,
                           [](const Image& in) {
                               return in;
                           }},
                          {NoiseFilterKind::Median, median},
                          {NoiseFilterKind::Chiu, chiu},
                          {NoiseFilterKind::Oog, oog}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Pass s = effectsOff();
        s.noise_filter = c.kind;
        s.chiu_radius = 3.0f;
        s.chiu_include_centre = true;
        s.median_kernel_size = 5;
        s.oog_threshold = 1.3f;
        Viewer viewer(source);
        ASSERT_TRUE(viewer.run(s));
        const Image balanced = whiteBalanced(source, s);
        EXPECT_TRUE(sameValues(viewer.filtered(), c.filter(balanced)));
        if (c.kind != NoiseFilterKind::None) {
            EXPECT_FALSE(sameValues(viewer.filtered(), balanced)) << "the filter changes this picture";
        }
    }
}

// prefix + digits + "." + five digits + " seconds."
bool isTimingLine(const std::string& line, const std::string& prefix) {
    const std::string suffix = " seconds.";
    if (line.size() < prefix.size() + suffix.size() + 7 || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos || dot == 0 || number.size() - dot - 1 != 5)
        return false;
    for (std::size_t i = 0; i < number.size(); ++i)
        if (i != dot && (number[i] < '0' || number[i] > '9'))
            return false;
    return true;
}

TEST(ProcessingSession, TimingLinesForTheBlooms) {
    EXPECT_TRUE(isTimingLine("Gaussian filter took 0.01234 seconds.", "Gaussian filter took "));
    EXPECT_FALSE(isTimingLine("Gaussian filter took 0.0123 seconds.", "Gaussian filter took "));
    Pass s = effectsOff();
    s.bloom = BloomKind::Gaussian;
    Viewer viewer(testSource(10, 8));
    ASSERT_TRUE(viewer.run(s));
    ASSERT_EQ(viewer.log.size(), 1u);
    EXPECT_TRUE(isTimingLine(viewer.log[0], "Gaussian filter took ")) << viewer.log[0];

    s.bloom = BloomKind::Diffraction;
    viewer.log.clear();
    ASSERT_TRUE(viewer.run(s));
    ASSERT_EQ(viewer.log.size(), 1u);
    EXPECT_TRUE(isTimingLine(viewer.log[0], "Diffraction filter took ")) << viewer.log[0];
    EXPECT_TRUE(viewer.progress.getProgress().message.empty());
}

TEST(ProcessingSession, OutOfMemoryFailsThePassWithAMessage) {
    // A picture with no columns (a valid file may hold one) does not limit the width of the
    // diffraction kernel, and an absurd radius asks for a kernel of more than 2^31 columns:
    // the bloom's allocation fails at once with std::bad_alloc.
    Pass s = effectsOff();
    s.bloom = BloomKind::Diffraction;
    s.diffraction_radius = 1e9f;
    Viewer viewer(Image(0, 4));
    EXPECT_FALSE(viewer.run(s));
    ASSERT_EQ(viewer.log.size(), 1u);
    EXPECT_NE(viewer.log[0].find("memory"), std::string::npos) << viewer.log[0];
    // Nothing that looks like a finished result, no stale cache, no progress left showing.
    EXPECT_EQ(viewer.display().numPixels(), 0u);
    EXPECT_EQ(viewer.filtered().numPixels(), 0u);
    EXPECT_TRUE(viewer.progress.getProgress().message.empty());

    // The next pass works again.
    viewer.session.setSource(testSource(6, 4));
    s.diffraction_radius = 0.8f;
    EXPECT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.display().getWidth(), 6);
}

TEST(ProcessingSession, ASinglePassGivesTheViewersPictureWithoutKeepingACache) {
    // pellax-cli's one pass, worked in the source's own buffer, must make exactly the picture
    // the viewer makes, with each kind of bloom and with the supersamples kept or collapsed.
    // The single pass reduces in its own buffer, in bands: a factor of 3 and heights that
    // leave partial bands and rows check the bands' bounds.
    for (const int factor : {2, 3}) {
        for (const BloomKind bloom : {BloomKind::None, BloomKind::Gaussian, BloomKind::Diffraction}) {
            for (const bool collapse : {true, false}) {
                SCOPED_TRACE(factor * 10 + static_cast<int>(bloom) * 2 + collapse);
                Pass s = effectsOff(factor);
                s.bloom = bloom;
                s.collapse_supersamples = collapse;
                s.glare_enabled = true;
                Viewer viewer(testSource(61, 47));
                ASSERT_TRUE(viewer.run(s));

                ProcessingSession single(ProcessingSession::Mode::SinglePass);
                single.setSource(testSource(61, 47));
                TaskProgress progress;
                ASSERT_TRUE(single.runPass(s.request(), progress, [](const std::string&) {}));
                EXPECT_TRUE(sameValues(single.result(), viewer.display()));
                EXPECT_EQ(single.histogram().red_counts, viewer.histogram().red_counts);
                EXPECT_EQ(single.effectResult().numPixels(), 0u);
                EXPECT_FALSE(single.hasSource()) << "the source buffer became the result";
            }
        }
    }
}

TEST(ProcessingSession, TheSceneLinearResultIsTheEffectChainAveragedToOutputResolution) {
    // Glare on a supersampled source: the balanced picture blended with its glare, then every
    // 2 x 2 block averaged (computed here in double), with no tone mapping and no gamma.
    Pass s = effectsOff(2);
    s.glare_enabled = true;
    s.glare_weight = 0.25f;
    s.glare_radius = 0.1f;
    s.collapse_supersamples = false;
    const Image source = testSource(20, 14);
    const Image balanced = whiteBalanced(source, s);
    Image glare = balanced;
    cameraGlare(balanced, glare, s.glare_directions, 20.0f * s.glare_radius);

    ProcessingSession single(ProcessingSession::Mode::SinglePass);
    single.setSource(source);
    TaskProgress progress;
    ASSERT_TRUE(single.runSceneLinearPass(s.request(), progress, [](const std::string&) {}));
    const Image& linear = single.result();
    ASSERT_EQ(linear.getWidth(), 10);
    ASSERT_EQ(linear.getHeight(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const Colour3f b = balanced.getPixel(2 * x + i, 2 * y + j);
                    const Colour3f g = glare.getPixel(2 * x + i, 2 * y + j);
                    const double w = 0.25;
                    sum[0] += (1.0 - w) * b.r + w * g.r;
                    sum[1] += (1.0 - w) * b.g + w * g.g;
                    sum[2] += (1.0 - w) * b.b + w * g.b;
                }
            const Colour3f p = linear.getPixel(x, y);
            const double got[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], sum[c] / 4.0, 1e-5 * (1.0 + sum[c])) << x << ", " << y << " channel " << c;
        }

    // The viewer's cache gives the same scene-linear picture, bit for bit.
    Viewer viewer(source);
    ASSERT_TRUE(viewer.run(s));
    EXPECT_TRUE(sameValues(viewer.session.sceneLinearCache(), linear));
}

TEST(ProcessingSession, WithoutEffectsTheViewerKeepsNoCacheButMakesTheSamePictures) {
    // With the white balance as the whole chain the viewer's session balances the source as
    // it reads it instead of keeping a balanced copy: every pass, full or tone-map-only, must
    // still give the bits of a pass that works on a balanced copy.
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        const Image source = testSource(34, 22);
        Pass s = effectsOff(factor);
        s.whitepoint_x = 0.4f;
        Viewer viewer(source);
        ASSERT_TRUE(viewer.run(s));
        auto expectLikeASinglePass = [&](const Pass& settings) {
            ProcessingSession single(ProcessingSession::Mode::SinglePass);
            single.setSource(source);
            TaskProgress progress;
            ASSERT_TRUE(single.runPass(settings.request(), progress, [](const std::string&) {}));
            EXPECT_TRUE(sameValues(viewer.display(), single.result()));
            EXPECT_EQ(viewer.histogram().green_counts, single.histogram().green_counts);
        };
        expectLikeASinglePass(s);
        EXPECT_TRUE(sameValues(viewer.filtered(), whiteBalanced(source, s)));

        Pass tonemap_only = s;
        tonemap_only.tonemap_only = true;
        tonemap_only.reinhard_burn = 2.5f;
        ASSERT_TRUE(viewer.run(tonemap_only));
        Pass full = tonemap_only;
        full.tonemap_only = false;
        expectLikeASinglePass(full);
        tonemap_only.tone_mapper = ToneMapperKind::Linear;
        tonemap_only.linear_contrast = 0.7f;
        ASSERT_TRUE(viewer.run(tonemap_only));
        full = tonemap_only;
        full.tonemap_only = false;
        expectLikeASinglePass(full);
        EXPECT_TRUE(viewer.log.empty());
    }
}

}  // namespace

namespace {

// The picture a new session makes for these settings in one full pass.
Image freshPicture(const Image& source, const Pass& s) {
    Viewer fresh(source);
    EXPECT_TRUE(fresh.run(s));
    return fresh.display();
}

using Stages = std::vector<PassStage>;
constexpr PassStage NF = PassStage::NoiseFilter;
constexpr PassStage GL = PassStage::Glare;
constexpr PassStage CA = PassStage::ChromaticAberration;
constexpr PassStage BL = PassStage::Bloom;
constexpr PassStage WB = PassStage::WhiteBalance;

}  // namespace

// Each change reruns the stages from its own on, from what the session kept, and makes the
// picture a new session makes. Two stage results are kept at most (two images of the
// source's size), the latest: with four stages the one after the noise filter goes.
TEST(ProcessingSession, AChangeRerunsOnlyTheStagesFromItsOwnOn) {
    const Image source = testSource(40, 28);
    Pass s = effectsOff();
    s.noise_filter = NoiseFilterKind::Median;
    s.median_kernel_size = 5;
    s.glare_enabled = true;
    s.bloom = BloomKind::Diffraction;
    Viewer viewer(source);
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.session.stagesRun(), (Stages{WB, NF, GL, BL}));
    EXPECT_EQ(viewer.session.stageCacheBytes(), 2 * source.numPixels() * sizeof(Colour3f));

    struct Step {
        const char* what;
        std::function<void(Pass&)> change;
        Stages expected;
    };
    const Step steps[] = {
        {"diffraction radius", [](Pass& p) { p.diffraction_radius = 1.3f; }, {BL}},
        {"glare weight", [](Pass& p) { p.glare_weight = 0.2f; }, {GL, BL}},
        {"tone mapping in a full pass", [](Pass& p) { p.reinhard_burn = 3.0f; }, {}},
        {"chromatic aberration on", [](Pass& p) { p.ca_enabled = true; }, {CA, BL}},
        // Kept now: after the glare and after the aberration; the noise filter's went.
        {"bloom", [](Pass& p) { p.bloom = BloomKind::Gaussian; }, {BL}},
        {"glare directions", [](Pass& p) { p.glare_directions = 7; }, {WB, NF, GL, CA, BL}},
        {"white point", [](Pass& p) { p.whitepoint_x = 0.3f; }, {WB, NF, GL, CA, BL}},
        {"median size", [](Pass& p) { p.median_kernel_size = 3; }, {WB, NF, GL, CA, BL}},
    };
    for (const Step& step : steps) {
        step.change(s);
        ASSERT_TRUE(viewer.run(s)) << step.what;
        EXPECT_EQ(viewer.session.stagesRun(), step.expected) << step.what;
        EXPECT_TRUE(sameBits(viewer.display(), freshPicture(source, s))) << step.what;
    }
}

// A cancelled pass throws, shows nothing and leaves no half-made stage behind: the next pass
// makes a new session's picture, from the stages kept before the cancelled one.
TEST(ProcessingSession, ACancelledPassThrowsAndTheNextOneStartsFromWholeStages) {
    const Image source = testSource(36, 24);
    Pass s = effectsOff();
    s.noise_filter = NoiseFilterKind::Chiu;
    s.glare_enabled = true;
    s.bloom = BloomKind::Gaussian;
    Viewer viewer(source);
    ASSERT_TRUE(viewer.run(s));

    s.glare_weight = 0.25f;
    viewer.progress.requestCancel();
    EXPECT_THROW(viewer.run(s), PassCancelled);
    EXPECT_EQ(viewer.display().numPixels(), 0u);
    EXPECT_EQ(viewer.filtered().numPixels(), 0u);
    EXPECT_TRUE(viewer.progress.getProgress().message.empty());

    viewer.progress.clearCancel();
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.session.stagesRun(), (Stages{GL, BL}));
    EXPECT_TRUE(sameBits(viewer.display(), freshPicture(source, s)));

    // A tone-map-only pass after a cancelled full one has no cache to start from: it runs in
    // full, and still makes the same picture.
    s.gaussian_weight = 0.5f;
    viewer.progress.requestCancel();
    EXPECT_THROW(viewer.run(s), PassCancelled);
    viewer.progress.clearCancel();
    s.tonemap_only = true;
    ASSERT_TRUE(viewer.run(s));
    EXPECT_EQ(viewer.session.stagesRun(), (Stages{BL}));
    s.tonemap_only = false;
    EXPECT_TRUE(sameBits(viewer.display(), freshPicture(source, s)));
}

// Every slow stage stops at its first band when the pass is already cancelled, and reports
// under a message of its own while it runs.
TEST(ProcessingSession, EverySlowStageCanBeCancelled) {
    const Image source = testSource(24, 16);
    const std::function<void(Pass&)> stages[] = {
        [](Pass& p) {
            p.noise_filter = NoiseFilterKind::Median;
            p.median_kernel_size = 5;
        },
        [](Pass& p) {
            p.noise_filter = NoiseFilterKind::Median;
            p.median_kernel_size = 3;
        },
        [](Pass& p) { p.noise_filter = NoiseFilterKind::Chiu; },
        [](Pass& p) { p.noise_filter = NoiseFilterKind::Oog; },
        [](Pass& p) { p.glare_enabled = true; },
        [](Pass& p) { p.ca_enabled = true; },
        [](Pass& p) { p.bloom = BloomKind::Gaussian; },
        [](Pass& p) { p.bloom = BloomKind::Diffraction; },
    };
    int index = 0;
    for (const auto& turn_on : stages) {
        Pass s = effectsOff();
        turn_on(s);
        ProcessingSession session(ProcessingSession::Mode::SinglePass);
        session.setSource(source);
        TaskProgress progress;
        progress.requestCancel();
        EXPECT_THROW(session.runPass(s.request(), progress, [](const std::string&) {}), PassCancelled) << index;
        EXPECT_EQ(progress.done(), 0) << index;
        ++index;
    }
}

// The table's stage of every effect parameter is the one whose work a change of it needs: a
// stage named too late would let the session reuse an image the change alters, and the
// picture would differ from a new session's.
TEST(ProcessingSession, EveryEffectParameterRerunsFromItsOwnStage) {
    const Image source = testSource(30, 20);
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.stage == PassStage::ToneMap)
            continue;
        // The filter and bloom whose page the parameter is on, the glare, and the aberration
        // from its own stage on: of the three stage results before the bloom only the last
        // two are kept, and the one before the parameter's stage must be at hand.
        Pass s = effectsOff();
        s.glare_enabled = true;
        s.ca_enabled = parameter.stage >= PassStage::ChromaticAberration;
        s.noise_filter = parameter.page == ParameterPage::Chiu  ? NoiseFilterKind::Chiu
                         : parameter.page == ParameterPage::Oog ? NoiseFilterKind::Oog
                                                                : NoiseFilterKind::Median;
        s.bloom = parameter.page == ParameterPage::Gaussian ? BloomKind::Gaussian : BloomKind::Diffraction;
        s.supersample_factor = 2;  // so that collapsing the supersamples or not matters
        Viewer viewer(source);
        ASSERT_TRUE(viewer.run(s)) << parameter.key;

        const double now = parameter.get(s);
        double other = 0.0;
        switch (parameter.kind) {
        case ParameterKind::Switch:
            other = now != 0.0 ? 0.0 : 1.0;
            break;
        case ParameterKind::Choice:
            other = now + 1.0 < parameter.max_value + 1.0 ? now + 1.0 : 0.0;
            break;
        case ParameterKind::Integer:
        case ParameterKind::Real:
            other = now != parameter.max_value ? parameter.max_value : parameter.min_value;
            break;
        }
        parameter.set(s, other);
        ASSERT_TRUE(viewer.run(s)) << parameter.key;
        const std::vector<PassStage>& ran = viewer.session.stagesRun();
        ASSERT_FALSE(ran.empty()) << parameter.key;
        // Switching glare or the aberration off leaves the stages after it to run; the noise
        // filter starts from the white balance, whose result is not kept.
        const bool turned_off = (parameter.stage == PassStage::Glare && !s.glare_enabled) ||
                                (parameter.stage == PassStage::ChromaticAberration && !s.ca_enabled);
        if (turned_off)
            EXPECT_GT(ran.front(), parameter.stage) << parameter.key;
        else if (parameter.stage == PassStage::NoiseFilter)
            EXPECT_EQ(ran, (Stages{WB, NF, GL, BL})) << parameter.key;
        else
            EXPECT_EQ(ran.front(), parameter.stage) << parameter.key;
        EXPECT_TRUE(sameBits(viewer.display(), freshPicture(source, s))) << parameter.key;
    }
}

// Zoomed in, the viewer maps the part in view before the rest: the part is the very pixels
// of the whole tone-map-only pass, for every mapper (the local one reads its grid where the
// part lies), with and without supersamples, from the balanced source (no effects), from the
// cache, and from a cache collapsed to output resolution for the bloom.
TEST(ProcessingSession, ARegionPassMakesThePixelsOfTheWholePassThere) {
    const Image source = testSource(48, 32);
    struct Mapper {
        ToneMapperKind kind;
        std::function<void(Pass&)> change;
    };
    const Mapper mappers[] = {
        {ToneMapperKind::Reinhard,
         [](Pass& p) {
             p.reinhard_burn = 3.0f;
         }},
        {ToneMapperKind::Linear,
         [](Pass& p) {
             p.linear_contrast = 0.7f;
         }},
        {ToneMapperKind::Local,
         [](Pass& p) {
             p.local_detail = 1.6f;
         }},
        {ToneMapperKind::Adaptive,
         [](Pass& p) {
             p.adaptive_peak = 300.0f;
         }},
        {ToneMapperKind::Filmic,
         [](Pass& p) {
             p.filmic_contrast = 1.3f;
         }},
        {ToneMapperKind::Display,
         [](Pass& p) {
             p.display_exposure = -1.5f;
         }},
    };
    const std::function<void(Pass&)> effects[] = {
        [](Pass&) {},
        [](Pass& p) { p.glare_enabled = true; },
        [](Pass& p) {
            p.bloom = BloomKind::Gaussian;
            p.collapse_supersamples = true;
        },
    };
    for (const int factor : {1, 2}) {
        for (std::size_t e = 0; e < std::size(effects); ++e) {
            for (const Mapper& mapper : mappers) {
                const std::string what = "factor " + std::to_string(factor) + ", effects " + std::to_string(e) +
                                         ", mapper " + std::to_string(static_cast<int>(mapper.kind));
                Pass s = effectsOff(factor);
                effects[e](s);
                s.tone_mapper = mapper.kind;
                Viewer viewer(source);
                ASSERT_TRUE(viewer.run(s)) << what;
                mapper.change(s);
                s.tonemap_only = true;
                // Past the right edge: cut to the picture.
                const PixelRegion region{7, 5, 60, 9};
                const PixelRegion cut{7, 5, 48 / factor - 7, 9};
                Image part;
                ASSERT_TRUE(viewer.session.runRegionPass(s.request(), region, part, viewer.progress)) << what;
                ASSERT_TRUE(viewer.run(s)) << what;
                const Image whole = croppedImage(viewer.display(), cut);
                ASSERT_EQ(part.getWidth(), whole.getWidth()) << what;
                EXPECT_TRUE(sameBits(part, whole)) << what;
            }
        }
    }
}

// The display view in double precision: each sample's white-balanced value times
// 2^exposure, a positive one raised to 1 / gamma and clamped to 1, their factor x factor mean, then
// the sRGB curve (untagged or sRGB output) or Rec. 2020's 2.4 power. No statistics: twice the
// light is twice the value.
TEST(ProcessingSession, TheDisplayViewIsTheScaledLightThroughTheOutputsTransfer) {
    const struct {
        float exposure, gamma, light;
        OutputSpace space;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, OutputSpace::Untagged},  {0.0f, 1.0f, 2.0f, OutputSpace::Untagged},
        {-3.5f, 1.0f, 1.0f, OutputSpace::Untagged}, {1.0f, 2.2f, 1.0f, OutputSpace::Untagged},
        {-4.0f, 0.5f, 1.0f, OutputSpace::Srgb},     {-2.0f, 1.0f, 1.0f, OutputSpace::Rec2020},
    };
    const auto srgb = [](double v) {
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "exposure " << c.exposure << " gamma " << c.gamma << " light x" << c.light
                                        << " space " << static_cast<int>(c.space));
        Image source = testSource(24, 16);
        for (std::size_t i = 0; i < source.numPixels(); ++i) {
            Colour3f& p = source.data()[i];
            p = Colour3f(p.r * c.light, p.g * c.light, p.b * c.light);
        }
        Pass s = effectsOff(2);
        s.tone_mapper = ToneMapperKind::Display;
        s.display_exposure = c.exposure;
        s.display_gamma = c.gamma;
        s.colour.output_space = c.space;
        Viewer viewer(source);
        ASSERT_TRUE(viewer.run(s));
        Image balanced = source;
        convertImage(whiteBalanceOf(s), balanced);
        const Image& shown = viewer.display();
        ASSERT_EQ(shown.getWidth(), 12);
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    double sum = 0.0;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            const Colour3f p = balanced.getPixel(2 * x + i, 2 * y + j);
                            double v = static_cast<double>(channel == 0   ? p.r
                                                           : channel == 1 ? p.g
                                                                          : p.b) *
                                       std::exp2(static_cast<double>(c.exposure));
                            if (v > 0.0)
                                v = std::pow(v, 1.0 / static_cast<double>(c.gamma));
                            sum += std::min(1.0, v);
                        }
                    const double mean = std::max(0.0, sum / 4.0);
                    const double expected = c.space == OutputSpace::Rec2020 ? std::pow(mean, 1.0 / 2.4) : srgb(mean);
                    const Colour3f p = shown.getPixel(x, y);
                    ASSERT_NEAR(channel == 0 ? p.r : channel == 1 ? p.g : p.b, expected, 2e-5) << x << ", " << y;
                }
    }
}

// A region pass never runs the effect chain: a change of an effect, or no cache, makes
// nothing and leaves the session as it was. And a tone-map-only pass can be stopped; the
// cache it read stays for the next one.
TEST(ProcessingSession, ARegionPassNeedsTheCacheAndTheToneMappingCanBeStopped) {
    const Image source = testSource(30, 20);
    Pass s = effectsOff();
    s.glare_enabled = true;
    s.tone_mapper = ToneMapperKind::Local;
    Viewer viewer(source);
    Image part;
    const PixelRegion region{2, 2, 8, 8};
    EXPECT_FALSE(viewer.session.runRegionPass(s.request(), region, part, viewer.progress)) << "no cache yet";
    ASSERT_TRUE(viewer.run(s));
    const Image before = viewer.display();
    Pass effect = s;
    effect.glare_weight = 0.3f;
    EXPECT_FALSE(viewer.session.runRegionPass(effect.request(), region, part, viewer.progress));
    EXPECT_FALSE(viewer.session.runRegionPass(s.request(), PixelRegion{40, 0, 5, 5}, part, viewer.progress))
        << "outside the picture";
    EXPECT_EQ(part.numPixels(), 0u);
    EXPECT_TRUE(sameBits(viewer.display(), before));

    s.local_detail = 0.5f;
    s.tonemap_only = true;
    viewer.progress.requestCancel();
    EXPECT_THROW(viewer.session.runRegionPass(s.request(), region, part, viewer.progress), PassCancelled);
    EXPECT_THROW(viewer.run(s), PassCancelled);
    EXPECT_EQ(viewer.display().numPixels(), 0u);
    viewer.progress.clearCancel();
    ASSERT_TRUE(viewer.run(s));
    s.tonemap_only = false;
    EXPECT_TRUE(sameBits(viewer.display(), freshPicture(source, s)));
}
