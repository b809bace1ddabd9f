// Values at the edges of float in a file: NaN, +/-infinity, and greys near float's limit,
// taken through the reader and every stage of the pass. A grey stays grey, nothing becomes
// infinite or NaN, NaN shows black, +infinity the brightest value and negatives no light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "colour/white_balance.h"
#include "core/image.h"
#include "core/pixel_value_limits.h"
#include "io/image_file.h"
#include "io/image_file_info.h"
#include "io/omi/omi_file.h"
#include "pipeline/processing_session.h"
#include "unit/image_file_fixtures.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr int SIDE = 24;

// Where the special greys lie in a grey 0.18 picture, apart from each other.
struct Special {
    const char* what;
    int x, y;
    float value;
};
const Special SPECIALS[] = {
    {"3.0e38", 3, 3, 3.0e38f}, {"largest float", 12, 3, FLT_MAX}, {"+inf", 20, 3, INF}, {"NaN", 3, 12, NOT_A_NUMBER},
    {"-inf", 12, 12, -INF},    {"-1.7e38", 20, 12, -1.7e38f},
};

RgbPixels edgePicture() {
    RgbPixels pixels{SIDE, SIDE, std::vector<float>(3 * SIDE * SIDE, 0.18f)};
    for (const Special& s : SPECIALS)
        for (int c = 0; c < 3; ++c)
            pixels.rgb[3 * (static_cast<std::size_t>(s.y) * SIDE + s.x) + c] = s.value;
    return pixels;
}

// The same greys as an .omi file holds them: X = Y = Z, grey at the equal-energy white
// .omi pictures start from.
Image edgeOmiPicture() {
    const RgbPixels rgb = edgePicture();
    Image xyz(SIDE, SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const float v = rgb.at(x, y).r;
            xyz.setPixel(x, y, Colour3f(v, v, v));
        }
    return xyz;
}

struct Effect {
    const char* name;
    void (*set)(ProcessingSettings&);
    bool keeps_grey;  // chromatic aberration and the diffraction bloom colour by design
};
const Effect EFFECTS[] = {
    {"none", [](ProcessingSettings&) {}, true},
    {"median", [](ProcessingSettings& s) { s.noise_filter = NoiseFilterKind::Median; }, true},
    {"chiu", [](ProcessingSettings& s) { s.noise_filter = NoiseFilterKind::Chiu; }, true},
    {"oog", [](ProcessingSettings& s) { s.noise_filter = NoiseFilterKind::Oog; }, true},
    {"glare", [](ProcessingSettings& s) { s.glare_enabled = true; }, true},
    {"gaussian bloom", [](ProcessingSettings& s) { s.bloom = BloomKind::Gaussian; }, true},
    {"chromatic aberration", [](ProcessingSettings& s) { s.ca_enabled = true; }, false},
    {"diffraction bloom", [](ProcessingSettings& s) { s.bloom = BloomKind::Diffraction; }, false},
};

void expectFiniteAndGrey(const Image& image, bool grey, const std::string& what) {
    double sums[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const Colour3f p = image.getPixel(x, y);
            ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b))
                << what << " at (" << x << ", " << y << "): " << p.r << " " << p.g << " " << p.b;
            sums[0] += p.r;
            sums[1] += p.g;
            sums[2] += p.b;
            if (!grey)
                continue;
            const double scale = std::max({std::fabs(p.r), std::fabs(p.g), std::fabs(p.b)});
            ASSERT_NEAR(p.g, p.r, 1e-3 * scale + 1e-6) << what << " at (" << x << ", " << y << ")";
            ASSERT_NEAR(p.b, p.r, 1e-3 * scale + 1e-6) << what << " at (" << x << ", " << y << ")";
        }
    // Colouring effects still leave the whole frame about neutral (not turned red).
    const double mean = (sums[0] + sums[1] + sums[2]) / 3.0;
    for (const double sum : sums)
        EXPECT_NEAR(sum, mean, 0.2 * std::fabs(mean))
            << what << ": channel sums " << sums[0] << " " << sums[1] << " " << sums[2];
}

class FloatEdgesTest : public testing::Test {
protected:
    // The file kinds that can hold each value: float OpenEXR (RGB), and .omi (XYZ), each
    // with the white point it starts from.
    std::vector<std::pair<std::string, LoadedImage>> loadedSources() {
        writeExr(folder_.file("edges.exr"), edgePicture());
        writeOmiFile(folder_.file("edges.omi"), edgeOmiPicture(), 1, 1.0);
        return {{"OpenEXR", loadImageFile(folder_.file("edges.exr"))},
                {".omi", loadImageFile(folder_.file("edges.omi"))}};
    }

    TemporaryFolder folder_{"pellax-float-edges"};
};

TEST_F(FloatEdgesTest, TheReadersTurnNanBlackAndInfinityAndHugeGreysIntoTheBrightestGrey) {
    for (auto& [kind, loaded] : loadedSources()) {
        Image rgb = loaded.xyz;
        convertImage(WhiteBalance(loaded.info.default_white_x, loaded.info.default_white_y), rgb);
        expectFiniteAndGrey(rgb, true, kind);
        for (const Special& s : SPECIALS) {
            const Colour3f p = rgb.getPixel(s.x, s.y);
            if (std::isnan(s.value) || s.value < 0.0f)
                EXPECT_EQ(p.r, 0.0f) << kind << " " << s.what;  // no light below black
            else
                // The brightest value, through two matrices that are the identity to 1e-4.
                EXPECT_NEAR(p.g, MAX_PIXEL_VALUE, 1e-4 * MAX_PIXEL_VALUE) << kind << " " << s.what;
        }
    }
}

TEST_F(FloatEdgesTest, AOneChannelRampOverFloatsWholeRangeIsGrey) {
    // Luminance only, from -1.7e38 to 1.7e38, as OpenEXR's wide-range sample holds it.
    constexpr int WIDTH = 64;
    std::vector<float> ramp(WIDTH);
    for (int x = 0; x < WIDTH; ++x)
        ramp[static_cast<std::size_t>(x)] = -1.7e38f + 3.4e38f * static_cast<float>(x) / (WIDTH - 1);
    Imf::Header header(WIDTH, 1);
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    Imf::FrameBuffer frame;
    frame.insert("Y",
                 Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(ramp.data()), sizeof(float), sizeof ramp[0] * WIDTH));
    {
        Imf::OutputFile out(folder_.file("ramp.exr").c_str(), header);
        out.setFrameBuffer(frame);
        out.writePixels(1);
    }
    const Image rgb = whiteBalancedD65(loadImageFile(folder_.file("ramp.exr")).xyz);
    expectFiniteAndGrey(rgb, true, "ramp");
}

const std::pair<ToneMapperKind, const char*> MAPPERS[] = {{ToneMapperKind::Reinhard, "Reinhard"},
                                                          {ToneMapperKind::Linear, "linear"},
                                                          {ToneMapperKind::Local, "local"},
                                                          {ToneMapperKind::Adaptive, "adaptive"},
                                                          {ToneMapperKind::Filmic, "filmic"}};

TEST_F(FloatEdgesTest, EveryEffectAndToneMapperKeepsTheValuesFiniteAndTheGreysGrey) {
    for (auto& [kind, loaded] : loadedSources()) {
        const Image& xyz = loaded.xyz;
        for (const Effect& effect : EFFECTS) {
            for (const auto& [mapper, mapper_name] : MAPPERS) {
                PassRequest pass;
                pass.histogram_bins = 64;
                ProcessingSettings& settings = pass.settings;
                settings.tone_mapper = mapper;
                settings.whitepoint_x = loaded.info.default_white_x;
                settings.whitepoint_y = loaded.info.default_white_y;
                effect.set(settings);
                const std::string what = kind + ", " + effect.name + ", " + mapper_name;
                TaskProgress progress;
                std::vector<std::string> log;
                ProcessingSession session(ProcessingSession::Mode::SinglePass);
                session.setSource(xyz);
                ASSERT_TRUE(session.runPass(pass, progress, [&](const std::string& l) { log.push_back(l); })) << what;
                expectFiniteAndGrey(session.result(), effect.keeps_grey, what);
                // The local mapper's neighbourhoods may set equal values apart; the global
                // curves may not.
                if (effect.keeps_grey && effect.set == EFFECTS[0].set && mapper != ToneMapperKind::Local) {
                    // Without effects: NaN black; +inf and the huge greys as bright as anything.
                    const Image& shown = session.result();
                    for (const Special& s : SPECIALS) {
                        const float v = shown.getPixel(s.x, s.y).g;
                        if (std::isnan(s.value) || s.value < 0.0f)
                            EXPECT_LE(v, 0.0f) << what << " " << s.what;
                        else
                            EXPECT_EQ(v, shown.getPixel(SPECIALS[2].x, SPECIALS[2].y).g) << what << " " << s.what;
                    }
                }
                ProcessingSession linear(ProcessingSession::Mode::SinglePass);
                linear.setSource(xyz);
                ASSERT_TRUE(linear.runSceneLinearPass(pass, progress, [](const std::string&) {})) << what;
                expectFiniteAndGrey(linear.result(), effect.keeps_grey, what + ", scene-linear");
            }
        }
    }
}

// A renderer's stray infinite pixel in a grey picture: read as the brightest value the
// picture holds (not 2^64), counted with the NaN pixel in the file's facts, and the rest of
// the picture shows as it does without them under every mapper that keys to the mean.
TEST_F(FloatEdgesTest, AnInfinitePixelIsTheBrightestValueOfThePictureAndIsCounted) {
    const int side = 64;
    RgbPixels grey{side, side, std::vector<float>(3 * side * side, 0.18f)};
    RgbPixels spoilt = grey;
    spoilt.rgb[3 * (10 * side + 20)] = INF;               // (inf, 0.18, 0.18)
    spoilt.rgb[3 * (30 * side + 40) + 1] = NOT_A_NUMBER;  // (0.18, NaN, 0.18)
    spoilt.rgb[3 * (50 * side + 5) + 2] = -INF;           // (0.18, 0.18, -inf)
    writeExr(folder_.file("grey.exr"), grey);
    writeExr(folder_.file("spoilt.exr"), spoilt);
    const LoadedImage clean = loadImageFile(folder_.file("grey.exr"));
    const LoadedImage loaded = loadImageFile(folder_.file("spoilt.exr"));
    EXPECT_EQ(clean.info.non_finite_pixels, 0u);
    EXPECT_EQ(loaded.info.non_finite_pixels, 3u);
    EXPECT_EQ(loadStoredImage(folder_.file("spoilt.exr")).info.non_finite_pixels, 3u);
    const std::vector<std::string> lines = imageFileInfoLines(loaded.info);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "warning: 3 pixels were NaN or infinite (NaN is shown black, infinity as the brightest value)"),
              lines.end());
    const Colour3f infinite = loaded.xyz.getPixel(20, 10), ordinary = loaded.xyz.getPixel(0, 0);
    EXPECT_NEAR(infinite.g, ordinary.g, 1e-6f) << "the brightest value of a grey 0.18 picture is 0.18";

    for (const ToneMapperKind mapper : {ToneMapperKind::Reinhard, ToneMapperKind::Linear}) {
        Image shown[2];
        for (int k = 0; k < 2; ++k) {
            PassRequest pass;
            pass.settings.tone_mapper = mapper;
            TaskProgress progress;
            ProcessingSession session(ProcessingSession::Mode::SinglePass);
            session.setSource(k == 0 ? clean.xyz : loaded.xyz);
            ASSERT_TRUE(session.runPass(pass, progress, [](const std::string&) {}));
            shown[k] = session.result();
        }
        const float expected = shown[0].getPixel(0, 0).g;
        EXPECT_GT(expected, 0.3f);
        EXPECT_NEAR(shown[1].getPixel(0, 0).g, expected, 1e-3f * expected);
        EXPECT_NEAR(shown[1].getPixel(20, 10).g, expected, 1e-3f * expected);
    }
}

}  // namespace
