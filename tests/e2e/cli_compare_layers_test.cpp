// pellax-cli for comparing pictures and reading layers: `compare` (metrics, thresholds, the difference picture),
// --layer on render, batch and compare, and --false-colour on render and batch. The OpenEXR inputs are
// written by OpenEXR itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "common/exr_test_files.h"

using namespace pellax;

namespace {

// Every picture in these tests is 4 pixels wide and 3 high, so a three-channel picture holds n = 3
// x 4 x 3 = 36 values.
constexpr int W = 4, H = 3;

// Values on a grid of eighths, whose differences and products with 255 are exact in float.
std::vector<float> eighths(unsigned seed) {
    // Each value is rounded down to a multiple of 1/8, for example 0.37 gives floor(2.96) / 8 =
    // 0.25. Multiples of 1/8 and their differences and squares are exact in float and double, so
    // expected bytes can be compared for equality.
    std::vector<float> plane = testPlane(W, H, seed);
    for (float& v : plane)
        v = std::floor(v * 8.0f) / 8.0f;
    return plane;
}

// Three channel planes of W x H values each, row by row, so value k is the pixel at x = k % W, y =
// k / W.
struct Planes {
    std::vector<float> r, g, b;
};

// Three consecutive seeds give three different planes. planes(1) uses seeds 1 to 3 and planes(7)
// uses 7 to 9, so the two pictures share no plane.
Planes planes(unsigned seed) {
    return {eighths(seed), eighths(seed + 1), eighths(seed + 2)};
}

// A width other than W resizes the flat planes to width x H values, filling with 0.5. For width 5
// that is 15 values, 3 of them added. Only the size is checked when the width differs.
void writeRgb(const std::string& path, const Planes& p, int width = W) {
    std::vector<float> r = p.r, g = p.g, b = p.b;
    r.resize(static_cast<std::size_t>(width * H), 0.5f);
    g.resize(r.size(), 0.5f);
    b.resize(r.size(), 0.5f);
    writeExrParts(path, width, H, {{"", {{"R", r}, {"G", g}, {"B", b}}}});
}

// The fixture adds nothing to CliFixture; each test writes its own inputs under path().
class CliCompareLayersTest : public CliFixture {};

TEST_F(CliCompareLayersTest, CompareReportsTheMetricsAndExitsByThresholds) {
    const Planes a = planes(1), b = planes(7);
    writeRgb(path("a.exr"), a);
    writeRgb(path("b.exr"), b);

    // The metrics from their definitions, in double over the written values (B the reference).
    double abs_sum = 0, sq_sum = 0, rel_sum = 0, clipped_sum = 0;
    // Sums over all three channels of every pixel. A is the picture and B the reference. relmse
    // divides by y^2 + 0.01, so a zero reference is still defined. psnr uses values clamped to
    // 0..1, so its peak is 1.
    for (const auto& [pa, pb] : {std::pair{&a.r, &b.r}, {&a.g, &b.g}, {&a.b, &b.b}}) {
        for (std::size_t k = 0; k < pa->size(); ++k) {
            const double x = (*pa)[k], y = (*pb)[k];
            abs_sum += std::fabs(x - y);
            sq_sum += (x - y) * (x - y);
            rel_sum += (x - y) * (x - y) / (y * y + 0.01);
            const double cx = std::min(std::max(x, 0.0), 1.0), cy = std::min(std::max(y, 0.0), 1.0);
            clipped_sum += (cx - cy) * (cx - cy);
        }
    }
    // n counts channel values, not pixels: 3 x 4 x 3 = 36.
    const double n = 3.0 * W * H;
    const double mse = sq_sum / n;
    const std::vector<std::pair<std::string, double>> expected = {{"mae", abs_sum / n},
                                                                  {"mse", mse},
                                                                  {"rmse", std::sqrt(mse)},
                                                                  {"relmse", rel_sum / n},
                                                                  {"psnr", 10.0 * std::log10(n / clipped_sum)}};

    const RunResult json = cli("compare '" + path("a.exr") + "' '" + path("b.exr") + "' --json");
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    ASSERT_EQ(object.size(), expected.size()) << json.out;
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(object.contains(key)) << key;
        // The tolerance is relative to the expected value. A zero expectation would demand an
        // exact match.
        EXPECT_NEAR(object[key].get<double>(), value, 1e-12 * value) << key;
    }

    const RunResult text = cli("compare '" + path("a.exr") + "' '" + path("b.exr") + "'");
    EXPECT_EQ(text.exit_code, 0);
    // rfind with position 0 only matches at the start, so the text report must begin with the mae
    // line.
    EXPECT_EQ(text.out.rfind("mae: ", 0), 0u) << text.out;

    struct Case {
        std::string options;
        int exit_code;
        // Exit 0 means passed, 1 means a metric is above its threshold, and 2 means a usage error.
        // rmse=-1 always fails because rmse is never negative. mse x 0.99 fails even though
        // mae=100 passes. 1e3 is accepted as a decimal number.
        std::string err;  // part of stderr
    } cases[] = {
        {"--fail-above mse=" + std::to_string(mse * 1.01), 0, ""},
        {"--fail-above mse=" + std::to_string(mse * 0.99) + " --fail-above mae=100", 1, "mse "},
        {"--fail-above rmse=-1", 1, "rmse "},
        {"--fail-above ssim=0.1", 2, "METRIC one of mae, mse, rmse, relmse, psnr"},
        {"--fail-above mse", 2, "METRIC=VALUE"},
        // Numbers are decimal: 0x10 is not sixteen.
        {"--fail-above mae=0x10", 2, "VALUE a decimal number, not 'mae=0x10'"},
        {"--fail-above mae=inf", 2, "VALUE a decimal number"},
        {"--fail-above mae=1e3", 0, ""},
        {"--mode abs", 2, "--output"},
        {"-o '" + path("d.png") + "' --mode none", 2, "signed, abs, squared, relative"},
        {"-o '" + path("d.exr") + "'", 2, ".png, .jpg"},
        {"--layer diffuse", 2, "no layer 'diffuse'"},
    };
    // An empty expected err is found at position 0, so the passing cases check only the exit code.
    for (const Case& c : cases) {
        const RunResult run = cli("compare '" + path("a.exr") + "' '" + path("b.exr") + "' " + c.options);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.options << "\n" << run.err;
    }

    // Different sizes: both named.
    writeRgb(path("wide.exr"), a, W + 1);
    // wide.exr is 5 x 3 and b.exr is 4 x 3. The error names both sizes and prints no metrics.
    const RunResult sizes = cli("compare '" + path("wide.exr") + "' '" + path("b.exr") + "'");
    EXPECT_EQ(sizes.exit_code, 2);
    EXPECT_NE(sizes.err.find("5 x 3"), std::string::npos) << sizes.err;
    EXPECT_NE(sizes.err.find("4 x 3"), std::string::npos) << sizes.err;
    EXPECT_TRUE(sizes.out.empty());

    // A picture compared with itself: psnr is infinite, null in JSON.
    const RunResult same = cli("compare '" + path("a.exr") + "' '" + path("a.exr") + "' --json");
    // With identical inputs clipped_sum is 0, so psnr is infinite. JSON has no infinity, so it is
    // written as null, while the text form prints inf.
    EXPECT_EQ(same.out, "{\"mae\":0.0,\"mse\":0.0,\"rmse\":0.0,\"relmse\":0.0,\"psnr\":null}\n");
    EXPECT_NE(cli("compare '" + path("a.exr") + "' '" + path("a.exr") + "'").out.find("psnr: inf\n"),
              std::string::npos);
}

TEST_F(CliCompareLayersTest, CompareWritesTheDifferencePicture) {
    const Planes a = planes(1), b = planes(7);
    writeRgb(path("a.exr"), a);
    writeRgb(path("b.exr"), b);
    // Each mode's bytes from its mapping: trunc(clamp(v) x 255), exact on the grid of eighths.
    const auto byteOf = [](double v) {
        // Truncation, not rounding. For example 0.5 gives 127.5, stored as 127, and 1.25 is
        // clamped to 1, giving 255.
        return static_cast<int>(std::min(std::max(v, 0.0), 1.0) * 255.0);
    };
    struct Case {
        const char* mode;
        // Captureless lambdas convert to this function pointer type, so each case is a plain
        // mapping from A's and B's RGB values to three bytes.
        std::vector<int> (*expected)(double, double, double, double, double, double, int (*)(double));
    } cases[] = {
        {"abs",
         [](double ar, double ag, double ab, double br, double bg, double bb, int (*to)(double)) {
             return std::vector<int>{to(std::fabs(ar - br)), to(std::fabs(ag - bg)), to(std::fabs(ab - bb))};
         }},
        {"squared",
         [](double ar, double ag, double ab, double br, double bg, double bb, int (*to)(double)) {
             return std::vector<int>{to((ar - br) * (ar - br)), to((ag - bg) * (ag - bg)), to((ab - bb) * (ab - bb))};
         }},
    };
    for (const Case& c : cases) {
        const RunResult run =
            cli("compare '" + path("a.exr") + "' '" + path("b.exr") + "' -o '" + path("d.png") + "' --mode " + c.mode);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Png png = readPng(path("d.png"));
        ASSERT_EQ(png.width, W);
        // k runs over all 12 pixels. For example k = 5 is pixel (1, 1).
        for (int k = 0; k < W * H; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            const std::vector<int> want = c.expected(a.r[i], a.g[i], a.b[i], b.r[i], b.g[i], b.b[i], byteOf);
            const unsigned char* p = png.pixel(k % W, k / W);
            ASSERT_EQ(std::vector<int>(p, p + 3), want) << c.mode << " pixel " << k;
        }
    }
    // Signed: white where the pictures agree.
    ASSERT_EQ(cli("compare '" + path("a.exr") + "' '" + path("a.exr") + "' -o '" + path("s.png") + "' --mode signed")
                  .exit_code,
              0);
    // In signed mode, zero difference maps to white, so comparing a picture with itself gives 255
    // in all 36 bytes.
    EXPECT_EQ(readPng(path("s.png")).rgb, std::vector<unsigned char>(3 * W * H, 255));
}

// Every layer renders as a file holding just that layer does (a one-channel layer as a file
// whose R, G and B all hold it), with render, batch and compare.
TEST_F(CliCompareLayersTest, ALayerRendersAsAFileOfJustThatLayer) {
    const Planes beauty = planes(1), diffuse = planes(11);
    const std::vector<float> depth = eighths(21);
    // The same planes are stored two ways. layers.exr is one part whose channels are named by
    // layer prefix. parts.exr has one part per layer.
    writeExrParts(path("layers.exr"), W, H,
                  {{"",
                    {{"R", beauty.r},
                     {"G", beauty.g},
                     {"B", beauty.b},
                     {"Z", depth},
                     {"diffuse.R", diffuse.r},
                     {"diffuse.G", diffuse.g},
                     {"diffuse.B", diffuse.b}}}});
    writeExrParts(path("parts.exr"), W, H,
                  {{"beauty", {{"R", beauty.r}, {"G", beauty.g}, {"B", beauty.b}}},
                   {"albedo", {{"R", diffuse.r}, {"G", diffuse.g}, {"B", diffuse.b}}},
                   {"depth", {{"Z", depth}}}});
    struct Case {
        const char* file;
        const char* layer;
        Planes alone;
    } cases[] = {
        {"layers.exr", "diffuse", diffuse},
        {"layers.exr", "Z", {depth, depth, depth}},
        {"parts.exr", "albedo", diffuse},
        {"parts.exr", "depth", {depth, depth, depth}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " --layer " + c.layer);
        // The reference is rewritten for each case and rendered with no --layer, so it shows the
        // default RGB of a file holding only that layer.
        writeRgb(path("alone.exr"), c.alone);
        ASSERT_EQ(cli("render '" + path("alone.exr") + "' -o '" + path("alone.png") + "'").exit_code, 0);
        const RunResult layer =
            cli("render '" + path(c.file) + "' --layer " + c.layer + " -o '" + path("layer.png") + "'");
        ASSERT_EQ(layer.exit_code, 0) << layer.err;
        EXPECT_EQ(readPng(path("layer.png")).rgb, readPng(path("alone.png")).rgb);

        const RunResult batch =
            cli("batch '" + path(c.file) + "' --layer " + c.layer + " -o '" + path("batch/{stem}.png") + "'");
        ASSERT_EQ(batch.exit_code, 0) << batch.err;
        // The batch {stem} is the file name up to its first '.', here "layers" or "parts".
        EXPECT_EQ(readPng(path("batch/" + std::string(c.file).substr(0, std::string(c.file).find('.')) + ".png")).rgb,
                  readPng(path("alone.png")).rgb);
    }
    // compare reads the layer of both files: the diffuse layers are equal, the defaults not.
    writeExrParts(path("diffuse.exr"), W, H,
                  {{"", {{"diffuse.R", diffuse.r}, {"diffuse.G", diffuse.g}, {"diffuse.B", diffuse.b}}}});
    const std::string pair = "compare '" + path("layers.exr") + "' '" + path("diffuse.exr") + "' --json";
    // Without --layer, compare reads each file's default layer and the results differ. With
    // --layer diffuse both files give the same planes, so mse is exactly 0.
    EXPECT_NE(nlohmann::json::parse(cli(pair).out)["mse"].get<double>(), 0.0);
    EXPECT_EQ(nlohmann::json::parse(cli(pair + " --layer diffuse").out)["mse"].get<double>(), 0.0);
    // parts.exr has no part named diffuse. compare exits 2 and lists the part names in file order.
    const RunResult missing = cli("compare '" + path("parts.exr") + "' '" + path("diffuse.exr") + "' --layer diffuse");
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("its layers are beauty, albedo, depth"), std::string::npos) << missing.err;

    const RunResult unknown = cli("render '" + path("layers.exr") + "' --layer specular -o '" + path("x.png") + "'");
    // An unknown layer exits 1 from render, unlike compare's 2 above. The list starts with
    // "default", the unprefixed R, G, B.
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("no layer 'specular'; its layers are default, Z, diffuse"), std::string::npos)
        << unknown.err;
    EXPECT_FALSE(exists(path("x.png")));
    ASSERT_EQ(cli("sample '" + path("s.omi") + "' --width 8 --height 4").exit_code, 0);
    // A sample scene is not OpenEXR, so --layer is refused for it before anything is written.
    const RunResult omi = cli("render '" + path("s.omi") + "' --layer diffuse -o '" + path("x.png") + "'");
    EXPECT_EQ(omi.exit_code, 1);
    EXPECT_NE(omi.err.find("only OpenEXR files have layers"), std::string::npos) << omi.err;
}

// A grey's luminance is its value: each pixel's bytes worked out by hand from the ramp.
TEST_F(CliCompareLayersTest, FalseColourShowsLuminanceAsAHeatMap) {
    struct Case {
        std::optional<float> white_luminance;
        float grey;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {std::nullopt, 0.36f, {127, 255, 0}},      // +1 stop: green to yellow, halfway
        {std::nullopt, 0.09f, {0, 255, 127}},      // -1 stop: cyan to green, halfway
        {std::nullopt, 0.18f / 8, {0, 127, 255}},  // -3 stops: blue to cyan, halfway
        {100.0f, 0.316227766f, {127, 255, 0}},     // 10^1.5 cd/m²: green to yellow, halfway
        {100.0f, 3.16227766f, {255, 127, 0}},      // 10^2.5 cd/m²: yellow to red, halfway
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grey));
        // The picture is uniform grey, so the first pixel's three bytes stand for the whole
        // picture.
        const std::vector<float> grey(W * H, c.grey);
        writeExrParts(path("grey.exr"), W, H, {{"", {{"R", grey}, {"G", grey}, {"B", grey}}}}, c.white_luminance);
        const RunResult run = cli("render '" + path("grey.exr") + "' --false-colour -o '" + path("fc.png") + "'");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Png png = readPng(path("fc.png"));
        ASSERT_EQ(png.width, W);
        EXPECT_EQ(std::vector<unsigned char>(png.rgb.begin(), png.rgb.begin() + 3), c.bytes);
    }
    // A heat map is only written to an 8-bit picture format; an .exr output is a usage error, exit
    // 2.
    EXPECT_EQ(cli("render '" + path("grey.exr") + "' --false-colour -o '" + path("fc.exr") + "'").exit_code, 2);

    // Batch: every input's heat map, each from its own luminance.
    const std::vector<float> up(W * H, 0.36f), down(W * H, 0.09f);
    writeExrParts(path("up.exr"), W, H, {{"", {{"R", up}, {"G", up}, {"B", up}}}}, std::nullopt);
    writeExrParts(path("down.exr"), W, H, {{"", {{"R", down}, {"G", down}, {"B", down}}}}, std::nullopt);
    const RunResult batch = cli("batch '" + path("up.exr") + "' '" + path("down.exr") + "' --false-colour -o '" +
                                path("heat/{stem}.png") + "'");
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    const Png hot = readPng(path("heat/up.png")), cool = readPng(path("heat/down.png"));
    ASSERT_EQ(hot.width, W);
    ASSERT_EQ(cool.width, W);
    EXPECT_EQ(std::vector<unsigned char>(hot.rgb.begin(), hot.rgb.begin() + 3),
              (std::vector<unsigned char>{127, 255, 0}));
    EXPECT_EQ(std::vector<unsigned char>(cool.rgb.begin(), cool.rgb.begin() + 3),
              (std::vector<unsigned char>{0, 255, 127}));
    const RunResult to_exr = cli("batch '" + path("up.exr") + "' --false-colour -o '" + path("heat/{stem}.exr") + "'");
    // batch refuses an .exr pattern with false colour in the same way as render, exit 2.
    EXPECT_EQ(to_exr.exit_code, 2);
    EXPECT_NE(to_exr.err.find("--false-colour makes a picture"), std::string::npos) << to_exr.err;
}

}  // namespace
