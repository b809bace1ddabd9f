// pellax-cli with the HDR kinds other than .omi: one scene stored as OpenEXR, PFM and TIFF
// renders to one picture; a 16-bit PNG is the 8-bit picture with more precision; an OpenEXR
// output holds the scene-linear result.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "io/image_file.h"
#include "pipeline/processing_session.h"
#include "unit/image_file_fixtures.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

// The pixels of a picture file as OpenImageIO reads them (unsigned 8- or 16-bit values).
template <typename T>
std::vector<T> pixelsOf(const std::string& path, OIIO::TypeDesc type, int& width, int& height) {
    // Failing to open records a non-fatal test failure and returns an empty vector, leaving
    // `width` and `height` as the caller set them, so the size checks that follow still run and
    // fail.
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    const OIIO::ImageSpec& spec = in->spec();
    width = spec.width;
    height = spec.height;
    // The buffer holds every channel of every pixel, interleaved; casting the width to size_t
    // before multiplying keeps the product out of int arithmetic.
    std::vector<T> values(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
    // OpenImageIO converts whatever the file stores to `type` as it reads, so `type` must match
    // `T` (UINT8 with unsigned char, UINT16 with unsigned short, FLOAT with float).
    EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, type, values.data())) << path;
    return values;
}

class CliFormatsTest : public CliFixture {};

TEST_F(CliFormatsTest, OneSceneInEveryFloatFormatRendersToOnePicture) {
    // The same pixels are stored in three float formats, so any difference between the renders
    // comes from reading, not from the scene.
    const RgbPixels scene = testScene();
    writeExr(path("scene.exr"), scene);
    writeFileBytes(path("scene.pfm"), pfmBytes(scene, false, false));
    writeWithOiio(path("scene.tif"), scene, OIIO::TypeDesc::FLOAT);
    std::vector<unsigned char> first;
    // The first kind's pixels become the reference, and each later kind must match it byte for
    // byte.
    for (const char* kind : {"exr", "pfm", "tif"}) {
        SCOPED_TRACE(kind);
        const std::string input = path(std::string("scene.") + kind);
        const RunResult run = cli("render '" + input + "' -o '" + input + ".png' --glare");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        int width = 0, height = 0;
        const std::vector<unsigned char> pixels =
            pixelsOf<unsigned char>(input + ".png", OIIO::TypeDesc::UINT8, width, height);
        EXPECT_EQ(width, scene.width);
        EXPECT_EQ(height, scene.height);
        if (first.empty())
            first = pixels;
        else
            EXPECT_EQ(pixels, first);
    }
    const RunResult info = cli("info '" + path("scene.pfm") + "'");
    // The PFM report is compared whole, so a changed field name, order or value fails here.
    EXPECT_EQ(info.out, "kind: PFM\nwidth: 8\nheight: 2\nchannels: R, G, B\nchannel_type: float\ncompression: none\n");
}

TEST_F(CliFormatsTest, ASixteenBitPictureIsTheEightBitOneWithMorePrecision) {
    writeExr(path("scene.exr"), testScene());
    ASSERT_EQ(cli("render '" + path("scene.exr") + "' -o '" + path("8.png") + "'").exit_code, 0);
    ASSERT_EQ(cli("render '" + path("scene.exr") + "' -o '" + path("16.png") + "' --bit-depth 16").exit_code, 0);
    int w8 = 0, h8 = 0, w16 = 0, h16 = 0;
    const auto bytes = pixelsOf<unsigned char>(path("8.png"), OIIO::TypeDesc::UINT8, w8, h8);
    const auto deep = pixelsOf<unsigned short>(path("16.png"), OIIO::TypeDesc::UINT16, w16, h16);
    ASSERT_EQ(deep.size(), bytes.size());
    int finer = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A 16-bit value v maps to v * 255 / 65535 = v / 257 on the 8-bit scale; for example,
        // 32896 gives 128.0. A tolerance of 1.0 allows the two depths to round apart by one step.
        const double scaled = deep[i] * 255.0 / 65535.0;
        EXPECT_LE(std::abs(scaled - bytes[i]), 1.0) << i;
        finer += deep[i] % 257 != 0;  // a value no 8-bit picture can hold
    }
    // At least one value must fall between 8-bit steps, or the 16-bit picture would only be the
    // 8-bit one widened.
    EXPECT_GT(finer, 0);
    // JPEG has no 16-bit form here, so asking for one is refused with status 2, not rendered at a
    // lower depth.
    EXPECT_EQ(cli("render '" + path("scene.exr") + "' -o '" + path("16.jpg") + "' --bit-depth 16").exit_code, 2);
}

TEST_F(CliFormatsTest, AnOpenExrOutputHoldsTheSceneLinearResult) {
    writeExr(path("scene.exr"), testScene());
    const RunResult run = cli("render '" + path("scene.exr") + "' -o '" + path("linear.exr") + "' --glare --ca");
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The core's scene-linear pass for the same file and settings (the picture's own white).
    LoadedImage loaded = loadImageFile(path("scene.exr"));
    PassRequest request;
    ProcessingSettings& settings = request.settings;
    settings.whitepoint_x = loaded.info.default_white_x;
    settings.whitepoint_y = loaded.info.default_white_y;
    settings.glare_enabled = true;
    settings.ca_enabled = true;
    // The reference pass runs the same way as the CLI: a single pass over the file's XYZ pixels,
    // with glare and CA on.
    ProcessingSession session(ProcessingSession::Mode::SinglePass);
    session.setSource(std::move(loaded.xyz));
    TaskProgress progress;
    // The message callback discards whatever the pass reports; only its success and result are
    // checked.
    ASSERT_TRUE(session.runSceneLinearPass(request, progress, [](const std::string&) {}));
    const Image& expected = session.result();

    int width = 0, height = 0;
    const std::vector<float> stored = pixelsOf<float>(path("linear.exr"), OIIO::TypeDesc::FLOAT, width, height);
    ASSERT_EQ(width, expected.getWidth());
    ASSERT_EQ(height, expected.getHeight());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f e = expected.getPixel(x, y);
            const float want[3] = {e.r, e.g, e.b};
            for (int c = 0; c < 3; ++c) {
                // Half precision: 11 significant bits.
                const float got = stored[(static_cast<std::size_t>(y) * width + x) * 3 + c];
                // The tolerance is relative, with a small absolute floor for values near zero; for
                // example, want 2.0 allows ±0.00195.
                EXPECT_NEAR(got, want[c], std::abs(want[c]) / 1024.0f + 1e-7f) << x << ", " << y << " channel " << c;
            }
        }
    // It says how it was made.
    EXPECT_NE(cli("info '" + path("linear.exr") + "'").out.find("source: scene.exr"), std::string::npos);

    // It has no histogram to write: asking for one is refused before anything is written.
    const RunResult histogram =
        cli("render '" + path("scene.exr") + "' -o '" + path("h.exr") + "' --histogram '" + path("h.json") + "'");
    EXPECT_EQ(histogram.exit_code, 2) << histogram.err;
    EXPECT_NE(histogram.err.find("--histogram"), std::string::npos) << histogram.err;
    // Neither the picture nor the histogram may exist, which shows the refusal came before any
    // write.
    EXPECT_FALSE(std::filesystem::exists(path("h.exr")));
    EXPECT_FALSE(std::filesystem::exists(path("h.json")));
}

// A PQ AVIF renders and its colour shows in `info`; a PNG given as input is named as one.
TEST_F(CliFormatsTest, AnHdrPhotographRendersAndAPngIsNamed) {
    // The test runs `command -v` through the shell; a non-zero status means avifenc cannot be
    // found.
    if (std::system("command -v avifenc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "avifenc is not installed (scripts/setup)";
    const RgbPixels scene = testScene();
    std::vector<std::uint16_t> samples;
    for (const float v : scene.rgb)
        samples.push_back(static_cast<std::uint16_t>(std::lround(std::min(1.0f, v / 4.0f) * 65535.0f)));
    writeWithOiio(path("scene.tif"), scene, OIIO::TypeDesc::FLOAT);
    {
        auto out = OIIO::ImageOutput::create(path("scene.png"));
        ASSERT_TRUE(
            out && out->open(path("scene.png"), OIIO::ImageSpec(scene.width, scene.height, 3, OIIO::TypeDesc::UINT16)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, samples.data()));
        out->close();
    }
    // Under ITU-T H.273, CICP 9/16/9 means BT.2020 primaries, the PQ transfer and the BT.2020
    // non-constant-luminance matrix; `-d 12` asks for 12 bits. These are the values `info` must
    // report.
    ASSERT_EQ(std::system(
                  ("avifenc -d 12 --cicp 9/16/9 '" + path("scene.png") + "' '" + path("pq.avif") + "' >/dev/null 2>&1")
                      .c_str()),
              0);
    const RunResult render = cli("render '" + path("pq.avif") + "' -o '" + path("pq.png") + "'");
    ASSERT_EQ(render.exit_code, 0) << render.err;
    EXPECT_TRUE(std::filesystem::exists(path("pq.png")));
    const RunResult info = cli("info '" + path("pq.avif") + "'");
    EXPECT_NE(info.out.find("transfer: PQ\nprimaries: BT.2020\nbit_depth: 12\n"), std::string::npos) << info.out;

    const RunResult png = cli("render '" + path("scene.png") + "' -o '" + path("out.png") + "'");
    // A PNG input fails at load time with status 1, and the message names the format the file
    // really is, along with the kinds that are read.
    EXPECT_EQ(png.exit_code, 1);
    EXPECT_NE(png.err.find("the file is a PNG file, which Pellax does not read: it reads .omi, .exr"),
              std::string::npos)
        << png.err;
}

}  // namespace
