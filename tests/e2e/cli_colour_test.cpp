// pellax-cli with colour management: renders through an OpenColorIO view against
// OpenColorIO's own ocioconvert applied to Pellax's scene-linear result, the input spaces a
// config gives RGB files, pictures in wide output spaces read back through their ICC
// profiles with LittleCMS, and the messages for a bad config or name.
#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/imageio.h>
#include <lcms2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "common/exr_test_files.h"
#include "common/ocio_test_config.h"
#include "unit/image_file_fixtures.h"

namespace OCIO = OCIO_NAMESPACE;
using namespace pellax;

namespace {

const char* const DISPLAY = "Test Monitor";

// A picture file as OpenImageIO reads it: its values and the attributes its header holds.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> values;  // 0 to 1 for integer files
    std::vector<unsigned char> icc;
    std::vector<float> chromaticities;
};

Picture readPicture(const std::string& path) {
    Picture picture;
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return picture;
    }
    const OIIO::ImageSpec& spec = in->spec();
    picture.width = spec.width;
    picture.height = spec.height;
    picture.values.resize(static_cast<std::size_t>(spec.width) * spec.height * 3);
    EXPECT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, picture.values.data())) << path;
    if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile")) {
        const unsigned char* bytes = static_cast<const unsigned char*>(icc->data());
        picture.icc.assign(bytes, bytes + icc->type().size());
    }
    if (const OIIO::ParamValue* c = spec.find_attribute("chromaticities")) {
        const float* values = static_cast<const float*>(c->data());
        picture.chromaticities.assign(values, values + 8);
    }
    return picture;
}

// The 8-bit level Pellax writes for a display value (truncation, see quantise.h).
int level(float v) {
    const float c = std::min(std::max(v * 255.0f, 0.0f), 255.0f);
    return static_cast<int>(c);
}

// A small HDR scene in linear Rec. 709 whose colours are in the sRGB gamut and whose mean is
// neutral: each patch has its complement about the grey background, so the linear tone
// mapper's key is the same in every output space.
RgbPixels neutralMeanScene() {
    RgbPixels scene;
    scene.width = 16;
    scene.height = 8;
    const float grey = 0.18f;
    const float patches[][3] = {{0.30f, 0.12f, 0.08f}, {0.10f, 0.26f, 0.12f}, {0.08f, 0.14f, 0.32f},
                                {0.40f, 0.30f, 0.05f}, {0.70f, 0.60f, 0.55f}, {0.05f, 0.05f, 0.06f}};
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x) {
            float rgb[3] = {grey, grey, grey};
            const int patch = x / 2;
            if (y < 4 && patch < 6) {
                for (int k = 0; k < 3; ++k)
                    rgb[k] = y < 2 ? patches[patch][k] : 2.0f * grey - patches[patch][k];
            }
            scene.rgb.insert(scene.rgb.end(), rgb, rgb + 3);
        }
    }
    return scene;
}

class CliColourTest : public CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        if (IsSkipped())
            return;
        config_ = writeTestOcioConfig(path("plain"));
        xyz_config_ = writeTestOcioConfig(path("xyz"), true);
        writeFileBytes(path("scene.pfm"), pfmBytes(testScene(), false, false));
        ASSERT_EQ(cli("sample '" + path("sample.omi") + "' --width 48 --height 32 --supersample 2").exit_code, 0);
    }

    // OpenColorIO's own tool: the display/view transform of a file from `space`.
    void ocioconvertView(const std::string& config, const std::string& in, const std::string& space,
                         const std::string& out, const std::string& view) const {
        const std::string command = "OCIO='" + config + "' ocioconvert --view '" + in + "' '" + space + "' '" + out +
                                    "' '" + DISPLAY + "' '" + view + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string config_;
    std::string xyz_config_;
};

// Every byte of a render through a view is within a level of ocioconvert's view of the
// scene-linear result Pellax writes for the same file and settings: the supersamples are
// averaged in scene-linear light before the view. With the interchange role the working RGB
// is Rec. 709 placed through CIE XYZ, which this config's reference space also is.
TEST_F(CliColourTest, AViewEqualsOcioconvertOnTheSceneLinearResult) {
    struct Case {
        const char* input;
        bool xyz;
        const char* view;
    };
    for (const Case& c :
         {Case{"sample.omi", false, "Standard"}, Case{"sample.omi", false, "Film"}, Case{"scene.pfm", false, "Film"},
          Case{"sample.omi", true, "Film"}, Case{"scene.pfm", true, "Standard"}}) {
        SCOPED_TRACE(std::string(c.input) + (c.xyz ? " through XYZ, " : ", ") + c.view);
        const std::string config = c.xyz ? xyz_config_ : config_;
        const std::string common = "'" + path(c.input) + "' --ocio-config '" + config + "' --glare";
        const RunResult view =
            cli("render " + common + " -o '" + path("view.png") + "' --display '" + DISPLAY + "' --view " + c.view);
        ASSERT_EQ(view.exit_code, 0) << view.err;
        const RunResult linear = cli("render " + common + " -o '" + path("linear.exr") + "'");
        ASSERT_EQ(linear.exit_code, 0) << linear.err;
        ocioconvertView(config, path("linear.exr"), "linear", path("reference.exr"), c.view);

        const Picture ours = readPicture(path("view.png"));
        const Picture reference = readPicture(path("reference.exr"));
        ASSERT_EQ(ours.values.size(), reference.values.size());
        int worst = 0;
        for (std::size_t i = 0; i < ours.values.size(); ++i)
            worst = std::max(worst, std::abs(level(ours.values[i]) - level(reference.values[i])));
        EXPECT_LE(worst, 1);
    }
}

// A look goes before the view, as OpenColorIO's viewing pipeline applies it: compared with a
// processor built here from a LookTransform and a DisplayViewTransform.
TEST_F(CliColourTest, ALookIsAppliedBeforeTheView) {
    const std::string common = "'" + path("scene.pfm") + "' --ocio-config '" + config_ + "'";
    ASSERT_EQ(cli("render " + common + " -o '" + path("look.png") + "' --view Standard --ocio-look Warm").exit_code, 0);
    ASSERT_EQ(cli("render " + common + " -o '" + path("linear.exr") + "'").exit_code, 0);

    Picture linear = readPicture(path("linear.exr"));
    OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(config_.c_str());
    OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
    OCIO::LookTransformRcPtr look = OCIO::LookTransform::Create();
    look->setSrc("linear");
    look->setDst("linear");
    look->setLooks("Warm");
    group->appendTransform(look);
    OCIO::DisplayViewTransformRcPtr view = OCIO::DisplayViewTransform::Create();
    view->setSrc("linear");
    view->setDisplay(DISPLAY);
    view->setView("Standard");
    group->appendTransform(view);
    OCIO::PackedImageDesc desc(linear.values.data(), linear.width, linear.height, 3);
    config->getProcessor(group)->getDefaultCPUProcessor()->apply(desc);

    const Picture ours = readPicture(path("look.png"));
    ASSERT_EQ(ours.values.size(), linear.values.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.values.size(); ++i)
        worst = std::max(worst, std::abs(level(ours.values[i]) - level(linear.values[i])));
    EXPECT_LE(worst, 1);
}

// An RGB file without chromaticities is in the space the config's file rules give it, else
// in scene_linear, unless --input-space says otherwise; the scene-linear result shows the
// conversion, computed here from the config's own numbers.
TEST_F(CliColourTest, InputSpacesComeFromFileRulesOrTheOption) {
    const RgbPixels scene = testScene();
    writeFileBytes(path("scene_encoded.pfm"), pfmBytes(scene, false, false));
    const double wide[3][3] = {{1.25, -0.15, -0.1}, {-0.05, 1.1, -0.05}, {-0.02, -0.08, 1.1}};
    struct Case {
        const char* input;
        const char* option;
        const char* expected;  // "same", "power" or "matrix"
    };
    for (const Case& c : {Case{"scene.pfm", "", "same"}, Case{"scene_encoded.pfm", "", "power"},
                          Case{"scene.pfm", "--input-space wide_linear", "matrix"}}) {
        SCOPED_TRACE(std::string(c.input) + " " + c.option);
        const RunResult run = cli("render '" + path(c.input) + "' -o '" + path("linear.exr") + "' --ocio-config '" +
                                  config_ + "' " + c.option);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Picture linear = readPicture(path("linear.exr"));
        ASSERT_EQ(linear.values.size(), scene.rgb.size());
        for (std::size_t p = 0; p < scene.rgb.size() / 3; ++p) {
            for (int k = 0; k < 3; ++k) {
                const double v = scene.rgb[3 * p + k];
                double expected = v;
                if (std::string(c.expected) == "power")
                    expected = std::pow(v, 2.2);
                else if (std::string(c.expected) == "matrix")
                    expected = wide[k][0] * scene.rgb[3 * p] + wide[k][1] * scene.rgb[3 * p + 1] +
                               wide[k][2] * scene.rgb[3 * p + 2];
                // The white balance clips negatives; a half float holds at most 65504.
                expected = std::min(std::max(expected, 0.0), 65504.0);
                EXPECT_NEAR(linear.values[3 * p + k], expected, 2e-3 * std::max(1.0, expected)) << p << "." << k;
            }
        }
    }
}

// Pictures in the wide spaces, turned into sRGB by LittleCMS through the ICC profile they
// carry, are the sRGB picture within a level wherever that is neither black nor clipped; the
// tags are what each format holds (cICP only where a code point fits).
TEST_F(CliColourTest, WideOutputSpacesReadBackThroughTheirProfilesAsTheSrgbPicture) {
    writeFileBytes(path("neutral.pfm"), pfmBytes(neutralMeanScene(), false, false));
    const std::string common = "'" + path("neutral.pfm") + "' --tonemap linear";
    ASSERT_EQ(cli("render " + common + " -o '" + path("srgb.png") + "' --output-space srgb").exit_code, 0);
    const Picture srgb = readPicture(path("srgb.png"));
    ASSERT_FALSE(srgb.icc.empty());

    cmsHPROFILE target = cmsCreate_sRGBProfile();
    for (const char* space : {"display-p3", "rec2020"}) {
        SCOPED_TRACE(space);
        const RunResult run = cli("render " + common + " -o '" + path("wide.png") + "' --output-space " + space);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Picture wide = readPicture(path("wide.png"));
        ASSERT_FALSE(wide.icc.empty());
        cmsHPROFILE profile = cmsOpenProfileFromMem(wide.icc.data(), static_cast<cmsUInt32Number>(wide.icc.size()));
        ASSERT_NE(profile, nullptr);
        cmsHTRANSFORM transform =
            cmsCreateTransform(profile, TYPE_RGB_DBL, target, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(transform, nullptr);
        const std::size_t n = wide.values.size() / 3;
        // The 8-bit values at the middle of their level, as a display shows them.
        std::vector<double> in(wide.values.size()), out(wide.values.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (level(wide.values[i]) + 0.5) / 255.0;
        cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(n));
        int worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int expected = level(srgb.values[i]);
            if (expected > 0 && expected < 255)
                worst = std::max(worst, std::abs(static_cast<int>(std::floor(out[i] * 255.0)) - expected));
        }
        EXPECT_LE(worst, 1);
        cmsDeleteTransform(transform);
        cmsCloseProfile(profile);

        ASSERT_EQ(cli("render " + common + " -o '" + path("wide.jpg") + "' --output-space " + space).exit_code, 0);
        EXPECT_EQ(readPicture(path("wide.jpg")).icc, wide.icc);
    }
    cmsCloseProfile(target);

    // cICP: Display P3 primaries (12) and the sRGB transfer (13), RGB, full range.
    ASSERT_EQ(cli("render " + common + " -o '" + path("p3.png") + "' --output-space display-p3").exit_code, 0);
    const std::vector<unsigned char> bytes = readFileBytes(path("p3.png"));
    const std::string cicp = std::string("cICP") + std::string("\x0c\x0d\x00\x01", 4);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), cicp.begin(), cicp.end()), bytes.end());
    const std::vector<unsigned char> rec2020 = readFileBytes(path("wide.png"));
    const std::string chunk = "cICP";
    EXPECT_EQ(std::search(rec2020.begin(), rec2020.end(), chunk.begin(), chunk.end()), rec2020.end());

    // The scene-linear result names the space's primaries.
    ASSERT_EQ(cli("render " + common + " -o '" + path("p3.exr") + "' --output-space display-p3").exit_code, 0);
    const std::vector<float> expected = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    EXPECT_EQ(readPicture(path("p3.exr")).chromaticities, expected);
}

// The 8-bit values of a picture at the middle of their levels, as a display shows them, in
// CIE XYZ through an ICC profile by LittleCMS (relative colorimetric; the XYZ of the profile
// connection space).
std::vector<double> decodedToXyz(const Picture& picture, cmsHPROFILE profile) {
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> in(picture.values.size()), out(picture.values.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (level(picture.values[i]) + 0.5) / 255.0;
    if (transform)
        cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
    else
        ADD_FAILURE() << "LittleCMS cannot make the transform";
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    return out;
}

// Through a view, a tagged picture shows the colours the view's display shows: a view whose
// display states them (a display-referred sRGB display) gives pictures in every output space
// that, decoded through the profile they carry, are the view's own sRGB picture in XYZ; a view
// whose display states nothing is refused with an output space, saying why, and writes nothing.
TEST_F(CliColourTest, ATaggedPictureThroughAViewShowsTheDisplaysColours) {
    writeFileBytes(path("neutral.pfm"), pfmBytes(neutralMeanScene(), false, false));
    const std::string config = writeTestOcioConfig(path("display"), false, true);
    const std::string common = "render '" + path("neutral.pfm") + "' --ocio-config '" + config +
                               "' --tonemap ocio --display 'sRGB Monitor' --view Tone";
    ASSERT_EQ(cli(common + " -o '" + path("view.png") + "'").exit_code, 0);
    const Picture view = readPicture(path("view.png"));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::vector<double> expected = decodedToXyz(view, srgb);
    cmsCloseProfile(srgb);

    for (const char* space : {"srgb", "display-p3", "rec2020"}) {
        SCOPED_TRACE(space);
        const RunResult run = cli(common + " -o '" + path("tagged.png") + "' --output-space " + space);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Picture tagged = readPicture(path("tagged.png"));
        ASSERT_EQ(tagged.values.size(), view.values.size());
        cmsHPROFILE profile = cmsOpenProfileFromMem(tagged.icc.data(), static_cast<cmsUInt32Number>(tagged.icc.size()));
        ASSERT_NE(profile, nullptr);
        const std::vector<double> decoded = decodedToXyz(tagged, profile);
        cmsCloseProfile(profile);
        // Within rounding: a picture merely tagged is off by 0.017 (P3) and 0.06 (Rec. 2020).
        double worst = 0.0;
        for (std::size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::fabs(decoded[i] - expected[i]));
        EXPECT_LT(worst, 0.006);
    }

    const RunResult refused =
        cli("render '" + path("neutral.pfm") + "' -o '" + path("refused.png") + "' --ocio-config '" + config_ +
            "' --tonemap ocio --view Film --output-space display-p3");
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    for (const char* said : {"'Film'", "'Test Monitor'", "Display P3"})
        EXPECT_NE(refused.err.find(said), std::string::npos) << refused.err;
    EXPECT_FALSE(exists(path("refused.png")));
}

// A config or LUT that is not a regular file (a FIFO, a device, a folder) or is too large
// is refused before OpenColorIO reads it, at once, in one line naming the file and what it
// is, exit 1; nothing is written. (The library itself would wait on a FIFO and read a
// device forever: the runs are bounded so that such a fault fails rather than hangs.)
TEST_F(CliColourTest, SpecialOrHugeConfigsAndLutsAreRefusedBeforeTheLibraryReadsThem) {
    ASSERT_EQ(mkfifo(path("fifo.ocio").c_str(), 0600), 0);
    std::filesystem::create_directories(path("folder.ocio"));
    writeFileBytes(path("huge.ocio"), {'r', 'o', 'l', 'e', 's', ':', ' ', '"'});
    std::filesystem::resize_file(path("huge.ocio"), 50u << 20);  // a 50 MB scalar (sparse)
    const std::string fifo_lut = writeTestOcioConfig(path("fifo_lut"));
    std::filesystem::remove(path("fifo_lut/luts/film.spi1d"));
    ASSERT_EQ(mkfifo(path("fifo_lut/luts/film.spi1d").c_str(), 0600), 0);
    const std::string device_lut = writeTestOcioConfig(path("device_lut"));
    std::filesystem::remove(path("device_lut/luts/film.spi1d"));
    std::filesystem::create_symlink("/dev/zero", path("device_lut/luts/film.spi1d"));
    const std::string huge_lut = writeTestOcioConfig(path("huge_lut"));
    std::filesystem::resize_file(path("huge_lut/luts/film.spi1d"), 300u << 20);
    struct Case {
        std::string config;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {path("fifo.ocio"), {"fifo.ocio", "a named pipe"}},
        {"/dev/zero", {"/dev/zero", "a character device"}},
        {path("folder.ocio"), {"folder.ocio", "a folder"}},
        {path("huge.ocio"), {"huge.ocio", "52428800 bytes"}},
        {fifo_lut, {"film.spi1d", "a named pipe"}},
        {device_lut, {"film.spi1d", "a character device"}},
        {huge_lut, {"film.spi1d", "314572800 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const RunResult run = cli("render '" + path("scene.pfm") + "' -o '" + path("out.png") + "' --ocio-config '" +
                                      c.config + "' --tonemap ocio --view Film",
                                  "timeout 30 ");
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        EXPECT_FALSE(exists(path("out.png")));
    }
}

// A file's stated white is its neutral: sRGB primaries adapted to D50 (the sRGB ICC
// profile's published colorants) with a D50 white render as the same numbers in a file that
// states nothing, unless a preset names another white; a D65 white changes nothing.
TEST_F(CliColourTest, TheWhiteAFileStatesIsNeutral) {
    const RgbPixels scene = neutralMeanScene();
    writeFileBytes(path("plain.pfm"), pfmBytes(scene, false, false));
    const Imf::Chromaticities d50(Imath::V2f(0.6485f, 0.3308f), Imath::V2f(0.3212f, 0.5979f),
                                  Imath::V2f(0.1559f, 0.0660f), Imath::V2f(0.3457f, 0.3585f));
    const Imf::Chromaticities d65(Imath::V2f(0.64f, 0.33f), Imath::V2f(0.30f, 0.60f), Imath::V2f(0.15f, 0.06f),
                                  Imath::V2f(0.3127f, 0.3290f));
    ExrLayout layout;
    layout.chromaticities = d50;
    writeExr(path("d50.exr"), scene, layout);
    layout.chromaticities = d65;
    writeExr(path("d65.exr"), scene, layout);
    ASSERT_EQ(cli("render '" + path("plain.pfm") + "' -o '" + path("plain.png") + "' --tonemap linear").exit_code, 0);
    const Png plain = readPng(path("plain.png"));

    struct Case {
        const char* input;
        const char* options;
        int within;  // levels from the plain file's picture; -1: the grey is warm
    };
    for (const Case& c : {Case{"d50.exr", "", 1}, Case{"d65.exr", "", 0}, Case{"d50.exr", "--preset D65", -1}}) {
        SCOPED_TRACE(std::string(c.input) + " " + c.options);
        const RunResult run =
            cli("render '" + path(c.input) + "' -o '" + path("out.png") + "' --tonemap linear " + c.options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Png out = readPng(path("out.png"));
        ASSERT_EQ(out.rgb.size(), plain.rgb.size());
        const unsigned char* grey = out.pixel(15, 7);  // the background
        if (c.within < 0) {
            EXPECT_GT(grey[0] - grey[2], 10);
            continue;
        }
        EXPECT_LE(std::abs(grey[0] - grey[2]), 1);
        int worst = 0;
        for (std::size_t i = 0; i < out.rgb.size(); ++i)
            worst = std::max(worst, std::abs(out.rgb[i] - plain.rgb[i]));
        EXPECT_LE(worst, c.within);
    }
}

// A bad config or name: one line naming the file or the name and what the config offers,
// exit 1 for a config that cannot be used, 2 for a name, and no picture left behind.
TEST_F(CliColourTest, BadConfigsAndNamesAreRefusedWithWhatTheConfigOffers) {
    writeFileBytes(path("malformed.ocio"), {'r', 'o', 'l', 'e', 's', ':', ' ', '[', '\n'});
    const std::string broken = writeTestOcioConfig(path("broken"));
    std::filesystem::remove(path("broken/luts/film.spi1d"));
    struct Case {
        std::string arguments;
        int exit_code;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"--ocio-config '" + path("malformed.ocio") + "' --view Film", 1, {"malformed.ocio"}},
        {"--ocio-config '" + broken + "' --view Film", 1, {"film.spi1d"}},
        {"--ocio-config '" + config_ + "' --input-space nowhere",
         2,
         {"'nowhere'", "linear, wide_linear, encoded_22, display_22, film_display"}},
        {"--ocio-config '" + config_ + "' --display Cinema", 2, {"'Cinema'", "Test Monitor"}},
        // A name is echoed escaped: a control sequence never reaches the terminal.
        {"--ocio-config '" + config_ + "' --display '\x1b[2J'", 2, {"'\\x1b[2J'", "Test Monitor"}},
        {"--ocio-config '" + config_ + "' --view Raw", 2, {"'Raw'", "Standard, Film"}},
        {"--ocio-config '" + config_ + "' --view Film --ocio-look Cool", 2, {"'Cool'", "Warm"}},
        {"--view Film", 2, {"--ocio-config"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = cli("render '" + path("scene.pfm") + "' -o '" + path("out.png") + "' " + c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        EXPECT_FALSE(exists(path("out.png")));
    }
    // $OCIO is the config when no option names one.
    const RunResult from_environment =
        cli("render '" + path("scene.pfm") + "' -o '" + path("out.png") + "' --view Raw", "OCIO='" + config_ + "' ");
    EXPECT_EQ(from_environment.exit_code, 2);
    EXPECT_NE(from_environment.err.find(config_), std::string::npos) << from_environment.err;
}

// A picture says all it was made with: its look, the colour settings (the config by its
// path and SHA-256, as sha256sum gives it) and the layer. Rendering the same input with it as
// the look, and nothing else ($OCIO unset), makes the same bytes, with render and batch. A
// config that has moved is one line saying which and what to do; a config that changed, a
// note.
TEST_F(CliColourTest, APictureCarriesWhatMakesItAgain) {
    const int w = 24, h = 16;
    writeExrParts(path("layers.exr"), w, h,
                  {{"",
                    {{"R", testPlane(w, h, 1)},
                     {"G", testPlane(w, h, 2)},
                     {"B", testPlane(w, h, 3)},
                     {"Z", testPlane(w, h, 4)}}}});
    // A display that states its colours, so that the view can end in a wide output space.
    const std::string config = writeTestOcioConfig(path("own"), false, true);
    const std::string no_ocio = "unset OCIO; ";
    const std::string input = "render '" + path("layers.exr") + "' ";
    const RunResult first = cli(input + "-o '" + path("first.png") + "' --layer Z --ocio-config '" + config +
                                    "' --display 'sRGB Monitor' --view Tone --ocio-look Warm --output-space display-p3 "
                                    "--glare",
                                no_ocio);
    ASSERT_EQ(first.exit_code, 0) << first.err;

    const RunResult info = cli("info '" + path("first.png") + "'");
    ASSERT_EQ(info.exit_code, 0) << info.err;
    FILE* tool = popen(("sha256sum '" + config + "'").c_str(), "r");
    ASSERT_NE(tool, nullptr);
    char digest[65] = {};
    ASSERT_EQ(std::fscanf(tool, "%64s", digest), 1);
    pclose(tool);
    for (const std::string& said :
         {"\"ocio-config\": \"" + config + "\"", "\"ocio-config-sha256\": \"" + std::string(digest) + "\"",
          std::string("\"display\": \"sRGB Monitor\""), std::string("\"view\": \"Tone\""),
          std::string("\"ocio-look\": \"Warm\""), std::string("\"output-space\": \"display-p3\""),
          std::string("\"layer\": \"Z\"")})
        EXPECT_NE(info.out.find(said), std::string::npos) << said << " is not in:\n" << info.out;

    const RunResult again = cli(input + "-o '" + path("again.png") + "' --look '" + path("first.png") + "'", no_ocio);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(readFileBytes(path("again.png")) == readFileBytes(path("first.png")));
    const RunResult batch = cli(
        "batch '" + path("layers.exr") + "' -o '" + path("batch/{stem}.png") + "' --look '" + path("first.png") + "'",
        no_ocio);
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_TRUE(readFileBytes(path("batch/layers.png")) == readFileBytes(path("first.png")));
    // An option still overrides the look: another layer is another picture.
    ASSERT_EQ(cli(input + "-o '" + path("beauty.png") + "' --look '" + path("first.png") + "' --layer default", no_ocio)
                  .exit_code,
              0);
    EXPECT_FALSE(readFileBytes(path("beauty.png")) == readFileBytes(path("first.png")));

    // Changed: a note, and the picture is made.
    std::ofstream(config, std::ios::app) << "# edited\n";
    const RunResult changed = cli(input + "-o '" + path("changed.png") + "' --look '" + path("first.png") + "'");
    EXPECT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_NE(changed.err.find("SHA-256 differs"), std::string::npos) << changed.err;

    // Gone: exit status 1, one line naming the config and the way out, nothing written.
    std::filesystem::rename(path("own"), path("moved"));
    const RunResult missing = cli(input + "-o '" + path("missing.png") + "' --look '" + path("first.png") + "'");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    for (const std::string& said : {config, std::string("cannot be read"), std::string("--ocio-config")})
        EXPECT_NE(missing.err.find(said), std::string::npos) << missing.err;
    EXPECT_FALSE(exists(path("missing.png")));
    const RunResult elsewhere = cli(input + "-o '" + path("elsewhere.png") + "' --look '" + path("first.png") +
                                    "' --ocio-config '" + path("moved/config.ocio") + "'");
    EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
}

}  // namespace
