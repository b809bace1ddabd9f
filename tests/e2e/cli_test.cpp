// Drives the pellax-cli binary: renders small fixture files and checks the pictures against
// an independent computation, the error exits, `info` and `sample`.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "common/image_file_bytes.h"
#include "core/image.h"
#include "io/omi/omi_file.h"
#include "pipeline/parameters.h"

using namespace pellax;

namespace {

class CliTest : public CliFixture {};

// ---- the independent computation: double precision, written from the formulas ----------

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Plain row-by-column product, c = a·b, so in whiteBalanceMatrix the right-hand factor is the one
// applied to a colour first.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Matrix times column vector, r = m·v; no normalisation or clamping.
Vec3 apply(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

// XYZ -> linear sRGB with a Bradford adaptation from the white (xs, ys) to D65.
Mat3 whiteBalanceMatrix(double xs, double ys) {
    // The Bradford cone-response matrix; `inverse` below is its inverse, used to come back from
    // cone space to XYZ after the per-cone gains.
    const Mat3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Mat3 inverse = {
        {{0.986993, -0.147054, 0.159963}, {0.432305, 0.51836, 0.049291}, {-0.008529, 0.040043, 0.968487}}};
    const Mat3 srgb = {
        {{3.24071, -1.53726, -0.498571}, {-0.969258, 1.87599, 0.0415557}, {0.0556352, -0.203996, 1.05707}}};
    // The chromaticity of D65, the destination white of the adaptation.
    const double xd = 0.31273, yd = 0.32902;
    // The source white as XYZ with Y = 1 (X = x/y, Z = (1 - x - y)/y), taken into cone space; for
    // white E (1/3, 1/3) this is Bradford applied to (1, 1, 1).
    const Vec3 source_cone = apply(bradford, {xs / ys, 1.0, (1.0 - xs - ys) / ys});
    const Vec3 dest_cone = apply(bradford, {xd / yd, 1.0, (1.0 - xd - yd) / yd});
    // A diagonal von Kries scaling: each cone response of the source white is scaled to the
    // destination's, so gain[i][i] is 1 when source and destination whites coincide.
    Mat3 gain{};
    for (int i = 0; i < 3; ++i)
        gain[i][i] = dest_cone[i] / source_cone[i];
    // Read right to left: XYZ into cones, scale, back to XYZ, then into linear sRGB.
    return multiply(srgb, multiply(multiply(inverse, gain), bradford));
}

// The bytes a linear tone-mapped (contrast 1) render of `xyz` shows, as doubles before
// truncation, for white (xs, ys) and supersample factor f.
std::vector<Vec3> expectedLinearRender(const Image& xyz, int f, double exposure, double xs, double ys) {
    // The whole expected pipeline in double: white balance, clamp negatives, scale by mean
    // brightness, clip at 1, box-average f by f blocks, gamma 1/2.2, times 255.
    const Mat3 m = whiteBalanceMatrix(xs, ys);
    const int w = xyz.getWidth(), h = xyz.getHeight();
    // Full-resolution linear RGB, row-major with stride w, kept so the scale factor can be
    // computed before any clipping.
    std::vector<Vec3> rgb(static_cast<std::size_t>(w) * h);
    double total = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour3f p = xyz.getPixel(x, y);
            Vec3 c = apply(m, {p.r, p.g, p.b});
            for (double& v : c)
                v = std::max(v, 0.0);
            rgb[static_cast<std::size_t>(y) * w + x] = c;
            // The brightness used for the scale weights R, G and B by 0.3, 0.587 and 0.114 and is
            // summed over every input pixel, the supersamples included.
            total += 0.3 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        }
    // The mean brightness is mapped to 0.1 times 2^exposure; with exposure 1.5 the mean lands at
    // about 0.283 before clipping, and a scene with total 0 would divide by zero here.
    const double k = std::pow(2.0, exposure) / (total / (w * h)) * 0.1;
    std::vector<Vec3> out;
    // Integer division drops any partial block at the right or bottom edge; a 12 by 8 input at f =
    // 2 gives 6 by 4 values, matching the PNG size checked by the supersampled test.
    for (int oy = 0; oy < h / f; ++oy)
        for (int ox = 0; ox < w / f; ++ox) {
            Vec3 sum{};
            for (int j = 0; j < f; ++j)
                for (int i = 0; i < f; ++i)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += std::min(rgb[static_cast<std::size_t>(oy * f + j) * w + ox * f + i][c] * k, 1.0);
            Vec3 bytes;
            for (int c = 0; c < 3; ++c)
                bytes[c] = std::pow(sum[c] / (f * f), 1.0 / 2.2) * 255.0;
            out.push_back(bytes);
        }
    return out;
}

// A smooth ramp with t = (x + 2y)/(w + 2h), which stays below 1 (for 8 by 6 it reaches 17/20 =
// 0.85 at the last pixel), so every channel stays positive and different across the picture.
Image fixture(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = static_cast<float>(x + 2 * y) / static_cast<float>(w + 2 * h);
            image.setPixel(x, y, Colour3f(0.1f + 0.8f * t, 0.2f + 0.5f * t * t, 0.9f - 0.6f * t));
        }
    // Pixel (1,1) is overwritten after the ramp so the clipping path of the tone mapper is
    // exercised at a known place.
    image.setPixel(1, 1, Colour3f(30.0f, 32.0f, 28.0f));  // far above white after scaling
    return image;
}

void expectPixelsMatch(const Png& png, const std::vector<Vec3>& expected) {
    // The PNG must hold exactly three bytes per expected pixel; a size mismatch stops the
    // comparison before any indexing.
    ASSERT_EQ(png.rgb.size(), expected.size() * 3);
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // The expectation is computed in double; the pipeline works in single precision,
            // so a value near a byte boundary may truncate one step lower or higher.
            const double want = std::min(expected[i][c], 255.0);
            // The byte is compared with the truncated expectation, clamped to 255 first, with one
            // step of slack either way.
            EXPECT_NEAR(static_cast<double>(png.rgb[i * 3 + c]), std::floor(want), 1.0)
                << "pixel " << i << " channel " << c;
        }
}

TEST_F(CliTest, RenderLinearMatchesAnIndependentComputation) {
    const Image xyz = fixture(8, 6);
    // Supersample factor 1 and 16 samples, so output and input sizes match.
    writeOmiFile(path("plain.omi"), xyz, 1, 16.0);
    const RunResult run =
        cli("render '" + path("plain.omi") + "' -o '" + path("out.png") + "' --tonemap linear --linear-exposure 1.5");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Png png = readPng(path("out.png"));
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.height, 6);
    // Default white point E (1/3, 1/3).
    expectPixelsMatch(png, expectedLinearRender(xyz, 1, 1.5, 1.0 / 3.0, 1.0 / 3.0));
    // The bright pixel clips to full red at output (1,1), since factor 1 maps it there unchanged.
    EXPECT_EQ(png.pixel(1, 1)[0], 255);
}

TEST_F(CliTest, EachSceneToneMapperAndItsOptionsChangeThePicture) {
    // A 16 by 12 image at factor 2 renders to 8 by 6.
    writeOmiFile(path("in.omi"), fixture(16, 12), 2, 4.0);
    // Each render must succeed and keep the collapsed size; returning the bytes lets pictures be
    // compared as whole vectors.
    auto render = [&](const std::string& name, const std::string& options) {
        const RunResult run = cli("render '" + path("in.omi") + "' -o '" + path(name) + "' " + options);
        EXPECT_EQ(run.exit_code, 0) << options << ": " << run.err;
        const Png png = readPng(path(name));
        EXPECT_EQ(png.width, 8) << options;
        EXPECT_EQ(png.height, 6) << options;
        return png.rgb;
    };
    // The render with no options, kept as the default picture every other mapper must differ from.
    const std::vector<unsigned char> reinhard = render("default.png", "");
    const struct {
        const char* mapper;
        const char* option;
    } cases[] = {
        {"local", "--local-detail 0.5"},
        {"adaptive", "--adaptive-peak 400"},
        {"filmic", "--filmic-contrast 3.5"},
    };
    // Two checks per mapper: its picture differs from the default one, and its own option changes
    // its picture again, so an option that is parsed but ignored would fail.
    for (const auto& c : cases) {
        const std::string mapper = std::string("--tonemap ") + c.mapper;
        const std::vector<unsigned char> plain = render(std::string(c.mapper) + ".png", mapper);
        EXPECT_NE(plain, reinhard) << c.mapper;
        EXPECT_NE(render(std::string(c.mapper) + "-option.png", mapper + " " + c.option), plain) << c.option;
    }
}

TEST_F(CliTest, RenderSupersampledWithPresetAndHistogram) {
    const Image xyz = fixture(12, 8);
    // Factor 2 and 4 samples; the expectation below uses preset A's white (0.44757, 0.40745) and
    // exposure 0.
    writeOmiFile(path("ss.omi"), xyz, 2, 4.0);
    const RunResult run = cli("render '" + path("ss.omi") + "' -o '" + path("out.png") +
                              "' --tonemap linear --preset A --histogram '" + path("h.json") + "'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Png png = readPng(path("out.png"));
    EXPECT_EQ(png.width, 6);
    EXPECT_EQ(png.height, 4);
    // Collapse here is by factor 2, so each output value averages four clipped supersamples.
    expectPixelsMatch(png, expectedLinearRender(xyz, 2, 0.0, 0.44757, 0.40745));

    const nlohmann::json histogram = nlohmann::json::parse(readFileText(path("h.json")));
    // The histogram JSON fields are checked against the values the program writes for 256 bins.
    EXPECT_EQ(histogram["numBins"], 256);
    EXPECT_EQ(histogram["binOfOne"], 191);
    EXPECT_EQ(histogram["binOfMinimum"], 64);
    EXPECT_EQ(histogram["markers"].size(), 10u);
    for (const char* channel : {"redCounts", "greenCounts", "blueCounts"}) {
        ASSERT_EQ(histogram[channel].size(), 256u) << channel;
        int total = 0;
        for (const auto& count : histogram[channel])
            total += count.get<int>();
        // Each channel's counts sum to the number of output pixels, not to the 12 by 8
        // supersamples.
        EXPECT_EQ(total, 6 * 4) << channel;  // one count per output pixel
    }
}

TEST_F(CliTest, RenderJpegAndEffects) {
    writeOmiFile(path("in.omi"), fixture(16, 12), 2, 4.0);
    // Every effect at once: both bloom and glare, median noise reduction, chromatic aberration and
    // the D65 preset.
    const RunResult run = cli("render '" + path("in.omi") + "' -o '" + path("out.jpg") +
                              "' --bloom diffraction --glare --noise median --ca --preset D65");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string jpeg = readFileText(path("out.jpg"));
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG starts with the bytes FF D8; this is all the check asks of the file's contents.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    EXPECT_EQ(run.err, "");                  // the timing lines only with --verbose
    // The capture files are hidden by listFolder, so exactly two entries means no leftover file
    // from the render.
    EXPECT_EQ(listFolder(dir_).size(), 2u);  // in.omi and out.jpg, no temporary left
}

TEST_F(CliTest, MissingInputExitsOneWithTheLoadMessage) {
    const std::string missing = path("missing.omi");
    const RunResult run = cli("render '" + missing + "' -o '" + path("out.png") + "'");
    // Load failures exit with 1, not with the 2 used for bad options.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("Error while trying to load image '" + missing + "': Failed to open file '" + missing +
                           "' for reading. (No such file or directory)"),
              std::string::npos)
        << run.err;
    // A failed load writes no output and leaves no temporary file.
    EXPECT_TRUE(listFolder(dir_).empty());

    // A broken file: same form, the reader's message.
    std::ofstream(path("bad.omi")) << "not an image";
    // The same wording holds for `info`, with the reader's own message after the path.
    const RunResult bad = cli("info '" + path("bad.omi") + "'");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("Error while trying to load image '" + path("bad.omi") +
                           "': Invalid Image File: magic number invalid"),
              std::string::npos)
        << bad.err;
}

TEST_F(CliTest, InfoThatFailsPrintsNothingOnStdout) {
    // A small sample scene to render from, so the EXR below is a real one.
    ASSERT_EQ(cli("sample '" + path("in.omi") + "' --width 32 --height 24").exit_code, 0);
    ASSERT_EQ(cli("render '" + path("in.omi") + "' -o '" + path("whole.exr") + "'").exit_code, 0);
    std::vector<unsigned char> exr = readFileBytes(path("whole.exr"));
    // The first 100 bytes keep the EXR magic but end inside the header.
    exr.resize(100);  // cut inside its header
    writeFileBytes(path("cut.exr"), exr);
    // A TIFF whose header claims 13000 by 13000 pixels while carrying 12 bytes of data.
    writeFileBytes(path("lie.tif"), floatTiffBytes(13000, 13000, 1, std::vector<unsigned char>(12)));
    std::ofstream(path("bad.omi")) << "not an image";
    // A folder with a picture's extension, so opening succeeds as a path but reading does not.
    ASSERT_EQ(mkdir(path("folder.exr").c_str(), 0755), 0);
    for (const char* name : {"missing.omi", "bad.omi", "folder.exr", "cut.exr", "lie.tif"}) {
        SCOPED_TRACE(name);
        const RunResult run = cli("info '" + path(name) + "'");
        EXPECT_EQ(run.exit_code, 1);
        // A failing `info` must not print partial lines before the error; stdout stays empty for
        // each of the five inputs.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(path(name)), std::string::npos) << run.err;
    }
}

TEST_F(CliTest, BadOptionsExitTwoAndWriteNothing) {
    writeOmiFile(path("in.omi"), fixture(4, 4), 1, 1.0);
    // Each entry is one just-out-of-range, malformed or conflicting value; a preset together with
    // an explicit whitepoint is refused too.
    const char* bad_options[] = {
        "--reinhard-burn 10.5",
        "--reinhard-prescale -8.01",
        "--linear-contrast 0.05",
        "--whitepoint-x 0.47",
        "--whitepoint-y nan",
        "--gaussian-weight 0.9",
        "--glare-directions 2",
        "--median-kernel-size 10",
        "--chiu-radius 2",
        "--oog-threshold 1",
        "--ca-amount 0.2",
        "--diffraction-radius 2.5",
        "--bloom sparkle",
        "--tonemap sepia",
        "--histogram-bins 0",
        "--preset A --whitepoint-x 0.3",
        // Numbers are decimal.
        "--linear-exposure 0x1",
        "--histogram-bins 0x10",
        "--reinhard-burn ' 5'",
    };
    for (const char* option : bad_options) {
        SCOPED_TRACE(option);
        const RunResult run = cli("render '" + path("in.omi") + "' -o '" + path("out.png") + "' " + option);
        // Option errors exit with 2, with a message, and no picture is made.
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(exists(path("out.png")));
    }

    // A preset in any case; another name is refused by the option's name, with every preset.
    EXPECT_EQ(cli("render '" + path("in.omi") + "' -o '" + path("out.png") + "' --preset d65").exit_code, 0);
    // A misspelt preset is refused with the whole list of presets in the message.
    const RunResult preset = cli("render '" + path("in.omi") + "' -o '" + path("out.png") + "' --preset d6");
    EXPECT_EQ(preset.exit_code, 2);
    EXPECT_NE(preset.err.find("--preset: 'd6' is not a white-balance preset (one of E, D50, D55, D65, D75, A, B, C, "
                              "9300, F2, F7, F11, in any case)"),
              std::string::npos)
        << preset.err;

    // The bounds themselves are accepted.
    const RunResult edges = cli("render '" + path("in.omi") + "' -o '" + path("out.png") +
                                "' --reinhard-burn 10 --reinhard-prescale -8 --whitepoint-x 0.46 --whitepoint-y 0.25");
    EXPECT_EQ(edges.exit_code, 0) << edges.err;
    // Only in.omi and the out.png written by the accepted renders remain.
    EXPECT_EQ(listFolder(dir_).size(), 2u);

    // Leading zeros do not make a whole number octal: 010 is ten.
    ASSERT_EQ(cli("sample '" + path("ten.omi") + "' --width 010 --height 8").exit_code, 0);
    EXPECT_NE(cli("info '" + path("ten.omi") + "'").out.find("width: 10\n"), std::string::npos);
}

TEST_F(CliTest, UnwritableOutputExitsOneAndLeavesNothingBehind) {
    writeOmiFile(path("in.omi"), fixture(4, 4), 1, 1.0);

    // The output name is taken by a folder: the picture is written, then cannot be put in
    // place; its temporary file must not stay behind.
    ASSERT_EQ(mkdir(path("taken.png").c_str(), 0755), 0);
    const RunResult taken = cli("render '" + path("in.omi") + "' -o '" + path("taken.png") + "'");
    EXPECT_EQ(taken.exit_code, 1);
    EXPECT_FALSE(taken.err.empty());
    // Two entries: the temporary file was removed after the failure.
    EXPECT_EQ(listFolder(dir_).size(), 2u);  // in.omi and the folder

    // A failed render leaves an existing picture of that name as it was.
    std::ofstream(path("keep.png")) << "previous picture";
    // The input is missing, so nothing is written and keep.png keeps its text.
    const RunResult failed = cli("render '" + path("missing.omi") + "' -o '" + path("keep.png") + "'");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(readFileText(path("keep.png")), "previous picture");
    // Three entries now: in.omi, taken.png and keep.png.
    EXPECT_EQ(listFolder(dir_).size(), 3u);

    // A file-size limit (a full quota, say) stops the write: reported, not a crash, and the
    // existing picture and the folder stay as they were.
    // (1 KiB: room for the message on stderr, not for the picture of a noisy scene.)
    ASSERT_EQ(cli("sample '" + path("noisy.omi") + "' --width 96 --height 64 --supersample 1").exit_code, 0);
    // The `ulimit -f 1` prefix runs in the same shell as the binary, so the file-size limit
    // applies to its writes.
    const RunResult limited = cli("render '" + path("noisy.omi") + "' -o '" + path("keep.png") + "'", "ulimit -f 1; ");
    EXPECT_EQ(limited.exit_code, 1) << limited.err;
    // The failure surfaces as the system's "File too large" message and exit 1.
    EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
    EXPECT_EQ(readFileText(path("keep.png")), "previous picture");
    // Four entries: noisy.omi was added and no temporary file stayed.
    EXPECT_EQ(listFolder(dir_).size(), 4u);

    const RunResult bad_extension = cli("render '" + path("in.omi") + "' -o '" + path("out.tiff") + "'");
    // An unsupported output extension is an option error (exit 2), caught before any file is made.
    EXPECT_EQ(bad_extension.exit_code, 2);
    EXPECT_FALSE(exists(path("out.tiff")));
}

TEST_F(CliTest, InfoPrintsTheLoadLines) {
    // The 12 by 8 image at factor 2 is reported as 6 by 4, and the sample count is printed as
    // written.
    writeOmiFile(path("in.omi"), fixture(12, 8), 2, 1234.5);
    const RunResult run = cli("info '" + path("in.omi") + "'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "width: 6\nheight: 4\nsupersample_factor: 2\nnum_samples: 1234.5\nkind: OMI\n"
              "channels: X, Y, Z\nchannel_type: float\ncompression: none\n");
}

TEST_F(CliTest, SampleIsDeterministicAndLoadable) {
    // Two runs with the same arguments must give byte-identical files.
    const RunResult first = cli("sample '" + path("a.omi") + "' --width 96 --height 54 --supersample 3");
    const RunResult second = cli("sample '" + path("b.omi") + "' --width 96 --height 54 --supersample 3");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const std::string a = readFileText(path("a.omi"));
    // The size is the 288 by 162 supersampled pixels times 12 bytes (three floats) plus a fixed
    // 5040.
    EXPECT_EQ(a.size(), 5040u + 288u * 162u * 12u);
    EXPECT_TRUE(a == readFileText(path("b.omi")));

    const RunResult info = cli("info '" + path("a.omi") + "'");
    // Only the first three lines are compared; `info` prints the collapsed size, 96 by 54.
    EXPECT_EQ(info.out.substr(0, info.out.find("num_samples")), "width: 96\nheight: 54\nsupersample_factor: 3\n");

    // Default size: 1280 x 720 at factor 2.
    const RunResult defaults = cli("sample '" + path("d.omi") + "'");
    ASSERT_EQ(defaults.exit_code, 0) << defaults.err;
    Image image;
    OmiFile header;
    header.read(image, path("d.omi"));
    // OmiFile keeps the supersampled size in its header, 2 × 1280 by 2 × 720, while `info` prints
    // the collapsed one.
    EXPECT_EQ(header.width, 2560u);
    EXPECT_EQ(header.height, 1440u);
    EXPECT_EQ(header.supersample_factor, 2u);
    // Lamps and sun thousands of times brighter than the mean.
    double total = 0.0;
    float brightest = 0.0f;
    // The green channel holds Y, so this compares the brightest luminance with the mean.
    for (std::size_t i = 0; i < image.numPixels(); ++i) {
        total += image.data()[i].g;
        brightest = std::max(brightest, image.data()[i].g);
    }
    // Brightest over mean above 1000 shows the scene carries strong highlights.
    EXPECT_GT(brightest / (total / static_cast<double>(image.numPixels())), 1000.0);

    // A width of 15000 at factor 2 is refused as an option error, and no file is created.
    const RunResult too_big = cli("sample '" + path("e.omi") + "' --width 15000 --height 100 --supersample 2");
    EXPECT_EQ(too_big.exit_code, 2);
    EXPECT_FALSE(exists(path("e.omi")));
}

TEST_F(CliTest, HelpForEverySubcommand) {
    // Top-level and per-command help both exit 0 with a usage text on stdout.
    for (const char* command : {"--help", "info --help", "render --help", "sample --help"}) {
        SCOPED_TRACE(command);
        const RunResult run = cli(command);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.out.find("Usage"), std::string::npos);
    }
    // Defaults as a person types them; a switch's flags without CLI11's "{false}".
    const std::string render_help = cli("render --help").out;
    // The defaults are shown rounded to four digits, and switches are shown with both their forms.
    for (const char* part : {"--diffraction-radius FLOAT:[0.1, 2]=0.8", "--whitepoint-x FLOAT:[0.25, 0.46]=0.3333 ",
                             "--ca, --no-ca               Chromatic aberration (default off)",
                             "--collapse-supersamples, --no-collapse-supersamples"}) {
        EXPECT_NE(render_help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(render_help.find("{false}"), std::string::npos);
    EXPECT_EQ(render_help.find("0.33333"), std::string::npos);
    // Whole numbers' ranges in the style of the others.
    EXPECT_NE(render_help.find("--glare-directions INT:[3, 100]=5\n"), std::string::npos) << render_help;
    EXPECT_EQ(render_help.find("whole number"), std::string::npos) << render_help;
    // An empty command line is a usage error.
    EXPECT_EQ(cli("").exit_code, 2);  // a subcommand is required

    // Descriptions wrapped to the width asked for, after the column of option names (30
    // wide), with every word kept: the same words as on a wide terminal.
    const auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::string all, word;
        while (in >> word)
            all += word + " ";
        return all;
    };
    // COLUMNS is set only for this one command, through the shell prefix.
    const std::string narrow = cli("render --help", "COLUMNS=60 ").out;
    EXPECT_EQ(words(narrow), words(cli("render --help", "COLUMNS=1000 ").out));
    std::istringstream lines(narrow);
    int continued = 0;
    for (std::string line; std::getline(lines, line);) {
        // A continuation line is one longer than 30 whose text starts at column 30 or later;
        // option lines and short lines are skipped.
        if (line.size() <= 30 || line.find_first_not_of(' ') < 30)
            continue;
        ++continued;
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so non-ASCII
        // characters in descriptions count once.
        const std::size_t characters = static_cast<std::size_t>(std::count_if(
            line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        EXPECT_LE(characters, 60u) << line;
    }
    // At least one wrapped line must exist, otherwise the width check would prove nothing.
    EXPECT_GT(continued, 0) << narrow;
}

TEST_F(CliTest, VersionMisspelledCommandsAndTimingLinesOnRequest) {
    ASSERT_EQ(cli("sample '" + path("in.omi") + "' --width 32 --height 24").exit_code, 0);
    const std::string render = "render '" + path("in.omi") + "' -o '" + path("out.png") + "' --bloom diffraction";
    struct Case {
        std::string arguments;
        int exit_code;
        std::string out, err;  // a part of each; "" for an empty stream
    };
    // Each case gives a part of stdout and of stderr; an empty part requires the whole stream to
    // be empty.
    const Case cases[] = {
        {"--version", 0, "pellax-cli 0.", ""},
        {"rendr x", 2, "",
         "Error: 'rendr' is not a pellax-cli command; did you mean 'render'? (the commands are info, "
         "render, batch, compare, sample)"},
        {"smaple", 2, "", "did you mean 'sample'?"},
        {"xyzzy", 2, "", "Error: 'xyzzy' is not a pellax-cli command (the commands are"},
        {render, 0, "", ""},
        {render + " --verbose", 0, "", "Diffraction filter took "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = cli(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        // The same check is run for both streams by pairing each captured stream with its expected
        // part.
        for (const auto& [stream, part] : {std::pair{&run.out, &c.out}, std::pair{&run.err, &c.err}}) {
            if (part->empty()) {
                EXPECT_EQ(*stream, "");
            } else {
                EXPECT_NE(stream->find(*part), std::string::npos) << *stream;
            }
        }
    }
}

// The options of `render` are made from the parameter table: every key is an option that
// takes exactly the table's values.
TEST_F(CliTest, EveryParameterIsAnOptionTakingTheTablesValues) {
    writeOmiFile(path("in.omi"), fixture(4, 4), 1, 1.0);
    const std::string render = "render '" + path("in.omi") + "' -o '" + path("out.png") + "' ";
    const std::string help = cli("render --help").out;

    std::string lows, highs;
    // Every entry of the parameter table must be documented in the help and accept and refuse
    // values as its kind says.
    for (const Parameter& parameter : parameterTable()) {
        SCOPED_TRACE(parameter.key);
        const std::string option = std::string("--") + parameter.key;
        EXPECT_NE(help.find(option), std::string::npos);
        switch (parameter.kind) {
        case ParameterKind::Real:
        case ParameterKind::Integer: {
            // The ends of all ranges are collected into two option lists, used at once at the end.
            lows += option + " " + valueText(parameter, parameter.min_value) + " ";
            highs += option + " " + valueText(parameter, parameter.max_value) + " ";
            // Just outside either end, and a fraction for a whole number.
            const double step = parameter.kind == ParameterKind::Real ? 0.001 : 1.0;
            std::vector<std::string> refused = {std::to_string(parameter.min_value - step),
                                                std::to_string(parameter.max_value + step), "nan"};
            if (parameter.kind == ParameterKind::Integer)
                refused.push_back(std::to_string(parameter.min_value + 0.5));
            for (const std::string& value : refused) {
                const RunResult run = cli(render + option + " " + value);
                EXPECT_EQ(run.exit_code, 2) << value << ": " << run.err;
            }
            break;
        }
        case ParameterKind::Switch:
            // Both the plain and the --no- form of each switch are accepted.
            for (const std::string& flag : {option, "--no-" + std::string(parameter.key)}) {
                const RunResult run = cli(render + flag);
                EXPECT_EQ(run.exit_code, 0) << flag << ": " << run.err;
            }
            break;
        case ParameterKind::Choice:
            for (const ParameterChoice& choice : parameter.choices) {
                const RunResult run = cli(render + option + " " + choice.key);
                // The OCIO view is the one choice that needs more: an OpenColorIO config.
                const bool needs_config = std::string(choice.key) == "ocio";
                // The `ocio` choice fails with exit 2 because no OpenColorIO config is given.
                EXPECT_EQ(run.exit_code, needs_config ? 2 : 0) << choice.key << ": " << run.err;
            }
            // An unknown choice is an option error.
            EXPECT_EQ(cli(render + option + " no-such-choice").exit_code, 2);
            break;
        }
    }
    // Both ends of every range at once are accepted.
    for (const std::string& ends : {lows, highs}) {
        const RunResult run = cli(render + ends);
        EXPECT_EQ(run.exit_code, 0) << ends << ": " << run.err;
    }
    // The all-ends runs write the picture.
    EXPECT_TRUE(exists(path("out.png")));
}

}  // namespace
