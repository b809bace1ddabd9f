// Coded pictures (AVIF, JPEG XL, HEIF): the transfer functions against published values, and
// files made at test time by the formats' own encoders read back against the ramps they
// were made from and against the formats' own decoders, with the transfer functions
// computed here in double.
#include <gtest/gtest.h>

#include <png.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "colour/coded_colour.h"
#include "common/test_files.h"
#include "io/image_file.h"
#include "io/image_file_info.h"
#include "util/file_error.h"

using namespace pellax;

namespace {

// ---- The published functions, written out again in double (BT.2100 Tables 4 and 5). ----

double refPqEotf(double e) {
    // Signal in 0..1 to cd/m². The max with 0 keeps signals whose p falls below c1 at black. At e
    // = 1, p = 1, and (1 - c1) / (c2 - c3) = 0.1640625 / 0.1640625 = 1, which gives 10000.
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(e, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}
double refPqInverseEotf(double luminance) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    // Luminance is first normalised to the 10000 cd/m² peak. At the peak y = 1, and (c1 + c2) / (1
    // + c3) = 19.6875 / 19.6875 gives a signal of 1.
    const double y = std::pow(luminance / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}
const double HLG_A = 0.17883277, HLG_B = 0.28466892, HLG_C = 0.55991073;
double refHlgOetf(double e) {
    // Square root up to the knee, logarithm above it. At e = 1/12, sqrt(3/12) = 0.5, the value
    // where the log branch takes over.
    return e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : HLG_A * std::log(12.0 * e - HLG_B) + HLG_C;
}
double refHlgInverseOetf(double s) {
    // Inverts refHlgOetf piece by piece. At s = 0.5, 0.25 / 3 gives back the knee at 1/12.
    return s <= 0.5 ? s * s / 3.0 : (std::exp((s - HLG_C) / HLG_A) + HLG_B) / 12.0;
}
// HLG signals -> display cd/m² on a 1000 cd/m² display (system gamma 1.2), then / 203.
void refHlgToRelative(const double signal[3], double out[3]) {
    double e[3];
    for (int c = 0; c < 3; ++c)
        e[c] = refHlgInverseOetf(signal[c]);
    // Scene luminance Ys comes from BT.2020 weights. Multiplying each channel by Ys^0.2 applies
    // the overall gamma of 1.2. A non-positive Ys gives black.
    const double ys = 0.2627 * e[0] + 0.6780 * e[1] + 0.0593 * e[2];
    for (int c = 0; c < 3; ++c)
        out[c] = (ys > 0 ? 1000.0 * std::pow(ys, 0.2) * e[c] : 0.0) / 203.0;
}
double refSrgbEotf(double v) {
    // The piecewise sRGB curve, with a linear segment up to 0.04045.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

TEST(CodedTransfer, MatchesPublishedValuesAndInverts) {
    // Hand values: PQ's ends and the signal of 100 cd/m² (0.5081), HLG's knee at 1/12 and
    // its top, sRGB and BT.709 at half signal.
    EXPECT_DOUBLE_EQ(pqToLuminance(0.0), 0.0);
    EXPECT_NEAR(pqToLuminance(1.0), 10000.0, 1e-9);
    EXPECT_NEAR(pqToLuminance(0.508078), 100.0, 0.01);
    EXPECT_NEAR(hlgToSceneLight(0.5), 1.0 / 12.0, 1e-12);
    EXPECT_NEAR(hlgToSceneLight(1.0), 1.0, 1e-7);
    EXPECT_NEAR(srgbToLinear(0.5), 0.214041, 1e-6);
    EXPECT_NEAR(bt709ToLinear(0.5), 0.259589, 1e-6);
    // HLG's reference white (75 % signal) lands within 1 % of 203 cd/m², that is of 1.0.
    double grey[3] = {0.75, 0.75, 0.75};
    // decodedHlgPixel rewrites the three values in place, from signal to relative light.
    decodedHlgPixel(grey);
    EXPECT_NEAR(grey[0], 1.0, 0.01);
    // 1/64 is a power of two, so the sum reaches exactly 1.0 and the top signal is included. Each
    // step checks that the code's decoders invert through the reference functions, and that
    // decodeTransfer for PQ is the PQ curve divided by 203.
    for (double s = 1.0 / 64.0; s <= 1.0; s += 1.0 / 64.0) {
        EXPECT_NEAR(refPqInverseEotf(pqToLuminance(s)), s, 1e-9) << s;
        EXPECT_NEAR(refHlgOetf(hlgToSceneLight(s)), s, 1e-9) << s;
        EXPECT_NEAR(decodeTransfer(CodedTransfer::Pq, s), refPqEotf(s) / 203.0, 1e-9) << s;
    }
}

// ---- Files made by the formats' own tools. ----

bool haveTool(const std::string& tool) {
    // `command -v` exits with status 0 only when the shell finds the tool.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool run(const std::string& command) {
    // Runs through the shell with all output discarded, and succeeds on status 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// GTEST_SKIP returns from the test body, so the first missing tool skips the whole test.
#define REQUIRE_TOOLS(...)                                               \
    for (const char* tool : {__VA_ARGS__}) {                             \
        if (!haveTool(tool))                                             \
            GTEST_SKIP() << tool << " is not installed (scripts/setup)"; \
    }

// 16-bit samples, interleaved, rows from the top.
struct Samples {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint16_t> v;
    // Samples are interleaved by channel, so the index is (y * width + x) * channels + c.
    std::uint16_t at(int x, int y, int c) const { return v[(static_cast<std::size_t>(y) * width + x) * channels + c]; }
};

// A 16-bit PNG without colour chunks: the encoders take its codes as they are.
void writePng16(const std::string& path, const Samples& s) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // No colour chunks are written after the header, so the encoders take the 16-bit codes as they
    // stand.
    png_set_IHDR(png, info, s.width, s.height, 16, s.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(s.width) * s.channels * 2);
    for (int y = 0; y < s.height; ++y) {
        // PNG stores 16-bit samples big-endian, high byte first.
        for (std::size_t k = 0; k < row.size() / 2; ++k) {
            const std::uint16_t v = s.v[static_cast<std::size_t>(y) * row.size() / 2 + k];
            row[2 * k] = static_cast<unsigned char>(v >> 8);
            row[2 * k + 1] = static_cast<unsigned char>(v & 0xff);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// What a reference decoder wrote: RGB(A), at 16 bits (8-bit files widened, v * 257).
Samples readPng(const std::string& path) {
    Samples s;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An unopened file gives an empty Samples, with width 0, which the callers' size checks then
    // reject.
    if (!file)
        return s;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // EXPAND widens palette and low-depth grey, and GRAY_TO_RGB copies grey into three channels.
    // This leaves only 8- and 16-bit RGB(A) to handle below.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
    s.width = static_cast<int>(png_get_image_width(png, info));
    s.height = static_cast<int>(png_get_image_height(png, info));
    s.channels = png_get_channels(png, info);
    const bool deep = png_get_bit_depth(png, info) == 16;
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < s.height; ++y) {
        for (int k = 0; k < s.width * s.channels; ++k)
            s.v.push_back(deep ? static_cast<std::uint16_t>((rows[y][2 * k] << 8) | rows[y][2 * k + 1])
                               : static_cast<std::uint16_t>(rows[y][k] * 257));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return s;
}

// A 16-bit binary PPM, which cjxl takes with a colour space named on its command line.
void writePpm16(const std::string& path, const Samples& s) {
    std::vector<unsigned char> bytes;
    // A maximum of 65535 makes each sample two bytes, big-endian.
    const std::string head = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n65535\n";
    bytes.assign(head.begin(), head.end());
    for (std::size_t k = 0; k < s.v.size(); ++k) {
        // PPM carries no alpha, so with four channels every fourth sample is dropped.
        if (s.channels == 4 && k % 4 == 3)
            continue;
        bytes.push_back(static_cast<unsigned char>(s.v[k] >> 8));
        bytes.push_back(static_cast<unsigned char>(s.v[k] & 0xff));
    }
    writeFileBytes(path, bytes);
}

// A HEIF file of 12-bit RGB codes (held in 16-bit samples) with its colour in an nclx box,
// made by libheif's own HEVC encoder: heif-enc leaves the box out (its workaround for
// macOS), so the tests that need one make the file this way. Matrix 0 with `lossless`.
bool writeHeif(const std::string& path, const Samples& codes, int primaries, int transfer, bool lossless) {
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    // The interleaved RRGGBB_LE plane holds each 12-bit code in two bytes, low byte first, which
    // is the reverse of the PNG order above.
    heif_image_create(codes.width, codes.height, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, &image);
    heif_image_add_plane(image, heif_channel_interleaved, codes.width, codes.height, 12);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < codes.height; ++y) {
        for (int k = 0; k < codes.width * 3; ++k) {
            const std::uint16_t v = codes.v[static_cast<std::size_t>(y) * codes.width * 3 + k];
            plane[y * stride + 2 * k] = static_cast<std::uint8_t>(v & 0xff);
            plane[y * stride + 2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = static_cast<heif_color_primaries>(primaries);
    nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(transfer);
    // With lossless the matrix is RGB_GBR, so the codes are stored as RGB. The lossy file uses the
    // BT.2020 non-constant-luminance matrix.
    nclx->matrix_coefficients =
        lossless ? heif_matrix_coefficients_RGB_GBR : heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (lossless) {
        heif_encoder_set_lossless(encoder, 1);
        heif_encoder_set_parameter_string(encoder, "chroma", "444");
    } else {
        heif_encoder_set_lossy_quality(encoder, 80);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    // Clearing the workaround makes libheif write the nclx box that the tests depend on.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    // The file counts as written only if both encoding and writing succeed. The resources are
    // released on either outcome.
    const bool written = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok &&
                         heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_context_free(context);
    return written;
}

// A smooth, colourful picture: the kind lossy coding keeps within a few codes.
Samples colourfulPicture(int width, int height, int channels = 3) {
    Samples s{width, height, channels, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // u runs from 0 at the left column to 1 at the right, and w does the same from top to
            // bottom. The fourth entry is an alpha ramp from 0.25 to 1, used only when four
            // channels are asked for.
            const double u = static_cast<double>(x) / (width - 1), w = static_cast<double>(y) / (height - 1);
            const double rgb[4] = {u, 1.0 - 0.6 * u * w, 0.2 + 0.7 * w, 0.25 + 0.75 * u};
            for (int c = 0; c < channels; ++c)
                s.v.push_back(static_cast<std::uint16_t>(std::lround(rgb[c] * 65535.0)));
        }
    }
    return s;
}

class CodedFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder for the files it makes.
    TemporaryFolder folder_{"pellax-coded"};
    std::string path(const std::string& name) const { return folder_.file(name); }
};

// Luminance ramps in PQ and HLG, coded losslessly, read back as cd/m² / 203 within the step
// of one code at each level.
TEST_F(CodedFileTest, PqAndHlgRampsReadBackToTheirLuminance) {
    REQUIRE_TOOLS("avifenc", "cjxl");
    const std::vector<double> levels = {0.0, 0.05, 1.0, 10.0, 100.0, 203.0, 600.0, 1000.0};
    struct Case {
        const char* name;
        const char* transfer;  // H.273 code
        const char* jxl_space;
        std::function<double(double)> signal_of;     // cd/m² (grey) -> signal
        std::function<double(double)> luminance_of;  // signal -> cd/m² (grey)
    };
    const Case cases[] = {
        {"pq", "16", "RGB_D65_202_Rel_PeQ", refPqInverseEotf, refPqEotf},
        {"hlg", "18", "RGB_D65_202_Rel_HLG", [](double l) { return refHlgOetf(std::pow(l / 1000.0, 1.0 / 1.2)); },
         [](double s) {
             return 1000.0 * std::pow(refHlgInverseOetf(s), 1.2);
         }},
    };
    for (const Case& c : cases) {
        // 12-bit codes, written as the 16-bit codes that come back to them.
        Samples ramp{static_cast<int>(levels.size()), 2, 3, {}};
        std::vector<int> codes;
        for (int y = 0; y < 2; ++y) {
            for (const double level : levels) {
                // Each level becomes a 12-bit code. For PQ, 100 cd/m² has a signal of about
                // 0.508078, and 0.508078 * 4095 = 2080.6 rounds to code 2081.
                const int code = static_cast<int>(std::lround(c.signal_of(level) * 4095.0));
                if (y == 0)
                    codes.push_back(code);
                for (int k = 0; k < 3; ++k)
                    ramp.v.push_back(static_cast<std::uint16_t>(std::lround(code * 65535.0 / 4095.0)));
            }
        }
        writePng16(path("ramp.png"), ramp);
        writePpm16(path("ramp.ppm"), ramp);
        const std::string avif = path(std::string(c.name) + ".avif"), jxl = path(std::string(c.name) + ".jxl"),
                          heic = path(std::string(c.name) + ".heic");
        Samples codes12 = ramp;
        for (std::uint16_t& v : codes12.v)
            v = static_cast<std::uint16_t>(std::lround(v * 4095.0 / 65535.0));
        // The HEIF file carries the same primaries and transfer codes as the AVIF made next, and
        // is coded losslessly.
        ASSERT_TRUE(writeHeif(heic, codes12, 9, std::stoi(c.transfer), true));
        // -l asks for lossless coding, and -d for 12 bits. The --cicp triple gives the primaries,
        // the case's transfer code and matrix 0.
        ASSERT_TRUE(run("avifenc -l -d 12 --cicp 9/" + std::string(c.transfer) + "/0 '" + path("ramp.png") + "' '" +
                        avif + "'"));
        // -d 0 is lossless distance. The colour space is named on the command line because the PPM
        // carries none.
        ASSERT_TRUE(run("cjxl '" + path("ramp.ppm") + "' '" + jxl + "' -d 0 -x color_space=" + c.jxl_space));
        for (const std::string& file : {avif, jxl, heic}) {
            const StoredImage read = loadStoredImage(file);
            ASSERT_EQ(read.values.getWidth(), static_cast<int>(levels.size())) << file;
            for (std::size_t k = 0; k < levels.size(); ++k) {
                const double code = codes[k];
                const double expected = levels[k] / 203.0;
                // The tolerance is half the luminance span between the codes one below and one
                // above, relative to 203, so it follows the curve's steepness at each level. At
                // code 0 the lower end clamps to 0.
                const double step = (c.luminance_of(std::min(code + 1.0, 4095.0) / 4095.0) -
                                     c.luminance_of(std::max(code - 1.0, 0.0) / 4095.0)) /
                                    2.0 / 203.0;
                const Colour3f v = read.values.data()[k];
                EXPECT_NEAR(v.g, expected, step + 1e-6) << file << " at " << levels[k] << " cd/m²";
                // The ramp is grey, so red must match green.
                EXPECT_NEAR(v.r, v.g, 1e-6) << file;
            }
            EXPECT_EQ(read.info.white_luminance, 203.0) << file;
        }
    }
}

// Lossy files against the formats' own decoders' 16-bit output, decoded here in double:
// within one code of the file's depth at each pixel (both round what the codec gives).
TEST_F(CodedFileTest, AgreeWithTheReferenceDecoders) {
    REQUIRE_TOOLS("avifenc", "avifdec", "cjxl", "djxl", "heif-enc", "heif-convert");
    const Samples picture = colourfulPicture(40, 150);
    writePng16(path("in.png"), picture);
    writePpm16(path("in.ppm"), picture);
    enum class Transfer { Pq, Hlg, Srgb };
    struct Case {
        std::string file;
        std::string encode;  // {in} and {out}
        std::string decode;  // {in} and {out}: to a 16-bit PNG
        Transfer transfer;
        int depth;
    };
    const Case cases[] = {
        {"pq.avif", "avifenc -d 10 -y 420 --min 8 --max 8 --cicp 9/16/9 {in}.png {out}", "avifdec -d 16 {in} {out}",
         Transfer::Pq, 10},
        {"hlg.avif", "avifenc -d 12 -y 444 --min 4 --max 4 --cicp 9/18/9 {in}.png {out}", "avifdec -d 16 {in} {out}",
         Transfer::Hlg, 12},
        {"srgb.avif", "avifenc -d 8 -y 422 --cicp 1/13/1 {in}.png {out}", "avifdec -d 16 {in} {out}", Transfer::Srgb,
         8},
        {"pq.jxl", "cjxl {in}.ppm {out} -d 0.5 -x color_space=RGB_D65_202_Rel_PeQ",
         "djxl {in} {out} --bits_per_sample=16", Transfer::Pq, 16},
        {"hlg.jxl", "cjxl {in}.ppm {out} -d 0 -x color_space=RGB_D65_202_Rel_HLG",
         "djxl {in} {out} --bits_per_sample=16", Transfer::Hlg, 16},
        // Made by libheif's encoder (see writeHeif).
        {"pq.heic", "", "heif-convert {in} {out}", Transfer::Pq, 12},
        // heif-enc leaves its files without colour boxes: read as sRGB, as they are shown.
        {"srgb.heic", "heif-enc -b 10 -q 90 {in}.png -o {out}", "heif-convert {in} {out}", Transfer::Srgb, 10},
    };
    // Replaces the first {in} and the first {out} with quoted paths. In "{in}.png", the suffix
    // lands outside the quotes, and the shell joins '.../in' and .png into one word.
    auto filled = [](std::string text, const std::string& in, const std::string& out) {
        text.replace(text.find("{in}"), 4, "'" + in + "'");
        const std::size_t at = text.find("{out}");
        return text.replace(at, 5, "'" + out + "'");
    };
    for (const Case& c : cases) {
        const std::string file = path(c.file), reference = path(c.file + ".png");
        // With no encode command, the file is made by writeHeif: lossy, on the same codes brought
        // to 12 bits, with transfer 16 as in the PQ cases.
        if (c.encode.empty()) {
            Samples codes12 = picture;
            for (std::uint16_t& v : codes12.v)
                v = static_cast<std::uint16_t>(std::lround(v * 4095.0 / 65535.0));
            ASSERT_TRUE(writeHeif(file, codes12, 9, 16, false));
        } else {
            ASSERT_TRUE(run(filled(c.encode, path("in"), file))) << c.encode;
        }
        ASSERT_TRUE(run(filled(c.decode, file, reference))) << c.decode;
        const Samples ref = readPng(reference);
        const StoredImage read = loadStoredImage(file);
        ASSERT_EQ(ref.width, picture.width) << c.file;
        ASSERT_EQ(read.values.getWidth(), picture.width) << c.file;
        ASSERT_EQ(read.values.getHeight(), picture.height) << c.file;
        // One code at the file's depth, for example 1/1023 at 10 bits. 16-bit files get 1/65535.
        const double code = 1.0 / ((1 << c.depth) - 1);
        double worst = 0.0;
        for (int y = 0; y < ref.height; ++y) {
            for (int x = 0; x < ref.width; ++x) {
                double signal[3], expected[3], low[3], high[3];
                for (int k = 0; k < 3; ++k)
                    signal[k] = ref.at(x, y, k) / 65535.0;
                // The value and its bounds one code below and above.
                auto decode = [&](const double s[3], double out[3]) {
                    if (c.transfer == Transfer::Hlg) {
                        refHlgToRelative(s, out);
                    } else {
                        for (int k = 0; k < 3; ++k)
                            out[k] = c.transfer == Transfer::Pq ? refPqEotf(s[k]) / 203.0 : refSrgbEotf(s[k]);
                    }
                };
                double s_low[3], s_high[3];
                for (int k = 0; k < 3; ++k) {
                    // The signal one code below and one code above, kept within 0..1.
                    s_low[k] = std::max(0.0, signal[k] - code);
                    s_high[k] = std::min(1.0, signal[k] + code);
                }
                decode(signal, expected);
                decode(s_low, low);
                decode(s_high, high);
                const Colour3f v = read.values.data()[static_cast<std::size_t>(y) * ref.width + x];
                const float got[3] = {v.r, v.g, v.b};
                for (int k = 0; k < 3; ++k) {
                    // The allowed error is the larger distance to either neighbouring code's
                    // value, plus 1e-6. It widens where the curve is steep, such as PQ highlights.
                    const double bound = std::max(expected[k] - low[k], high[k] - expected[k]) + 1e-6;
                    // The error in units of that bound. The largest is recorded as a test
                    // property.
                    worst = std::max(worst, std::abs(got[k] - expected[k]) / bound);
                    ASSERT_NEAR(got[k], expected[k], bound) << c.file << " at " << x << ", " << y << " channel " << k;
                }
            }
        }
        RecordProperty(c.file + "_worst_in_codes", std::to_string(worst));
    }
}

// What `info` says of each kind, alpha read with the colour, and the first of an animation's
// frames said in the notes.
TEST_F(CodedFileTest, InfoNamesTheColourAndAlphaIsRead) {
    REQUIRE_TOOLS("avifenc", "cjxl", "heif-enc", "convert");
    const Samples picture = colourfulPicture(16, 8, 4);
    writePng16(path("rgba.png"), picture);
    writePpm16(path("rgb.ppm"), picture);
    // The test expects this triple to be reported as PQ with Display P3 primaries, and the 10-bit
    // alpha ramp to be kept.
    ASSERT_TRUE(run("avifenc -l -d 10 --cicp 12/16/0 '" + path("rgba.png") + "' '" + path("p3.avif") + "'"));
    ASSERT_TRUE(
        run("cjxl '" + path("rgb.ppm") + "' '" + path("hlg.jxl") + "' -d 0 -x color_space=RGB_D65_202_Rel_HLG"));
    // Three frames of an animation: blue, red, red.
    ASSERT_TRUE(run("convert -size 4x4 xc:red '" + path("r.png") + "' && convert -size 4x4 xc:blue '" + path("b.png") +
                    "' && convert -delay 10 '" + path("b.png") + "' '" + path("r.png") + "' '" + path("r.png") + "' '" +
                    path("anim.gif") + "' && cjxl '" + path("anim.gif") + "' '" + path("anim.jxl") + "'"));
    // -L with 4:4:4 chroma and matrix 0 keeps the 12-bit RGB and alpha codes. No colour box is
    // written, so the file is expected to be reported as sRGB.
    ASSERT_TRUE(run("heif-enc -L -p chroma=444 --matrix_coefficients=0 -b 12 '" + path("rgba.png") + "' -o '" +
                    path("srgb.heic") + "'"));
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"p3.avif",
         {"kind: AVIF", "channels: R, G, B, A", "colour_encoding: CICP 12/16/0", "transfer: PQ",
          "primaries: Display P3", "bit_depth: 10", "white_luminance: 203 cd/m²"}},
        {"hlg.jxl",
         {"kind: JPEG XL", "colour_encoding: JPEG XL colour encoding", "transfer: HLG", "primaries: BT.2020",
          "bit_depth: 16"}},
        {"anim.jxl", {"kind: JPEG XL", "note: the file is an animation of 3 frames: the first is read"}},
        {"srgb.heic", {"kind: HEIF", "channels: R, G, B, A", "transfer: sRGB", "primaries: BT.709", "bit_depth: 12"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = imageFileInfoLines(readImageFileInfo(path(c.file)));
        // Each expected line must appear somewhere in the info. Order and any extra lines are not
        // checked.
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.file << ": " << line;
    }
    // notes.at(0) throws when there are no notes, which fails the test.
    EXPECT_NE(readImageFileInfo(path("p3.avif")).notes.at(0).find("gain map"), std::string::npos);

    const Colour3f first = loadStoredImage(path("anim.jxl")).values.data()[0];
    EXPECT_NEAR(first.b, 1.0, 1e-3);
    EXPECT_NEAR(first.r, 0.0, 1e-3);

    // Alpha comes back as the ramp it was, within one 10- or 12-bit code.
    for (const char* file : {"p3.avif", "srgb.heic"}) {
        ImageLoadOptions options;
        options.alpha = true;
        const StoredImage read = loadStoredImage(path(file), options);
        // One alpha value per pixel. The tolerance of 1/1023 is one 10-bit code, the coarser of
        // the two files' depths.
        ASSERT_EQ(read.alpha.size(), read.values.numPixels()) << file;
        for (std::size_t k = 0; k < read.alpha.size(); ++k)
            EXPECT_NEAR(read.alpha[k], picture.v[k * 4 + 3] / 65535.0, 1.0 / 1023.0) << file << " pixel " << k;
    }
}

// RGB -> XYZ of primaries and white (x, y), in double: the columns scaled so white is Y = 1.
void rgbToXyz(const double p[4][2], double m[3][3]) {
    double xyz[3][3];
    for (int c = 0; c < 3; ++c) {
        // Each primary's chromaticity becomes XYZ with Y = 1: X = x/y and Z = (1 - x - y)/y. The
        // white point is taken the same way.
        xyz[0][c] = p[c][0] / p[c][1];
        xyz[1][c] = 1.0;
        xyz[2][c] = (1.0 - p[c][0] - p[c][1]) / p[c][1];
    }
    const double w[3] = {p[3][0] / p[3][1], 1.0, (1.0 - p[3][0] - p[3][1]) / p[3][1]};
    // Solve xyz * s = w by Cramer's rule.
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(xyz);
    // Cramer's rule: putting the white's XYZ in column c gives that primary's scale as a ratio of
    // determinants. The scaled columns make RGB (1, 1, 1) map to the white with Y = 1.
    for (int c = 0; c < 3; ++c) {
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                a[r][k] = k == c ? w[r] : xyz[r][k];
        const double scale = det(a) / d;
        for (int r = 0; r < 3; ++r)
            m[r][c] = xyz[r][c] * scale;
    }
}

// A file with an ICC profile (Display P3 primaries, the sRGB curve, a description with a
// control character) is decoded through it to linear Rec. 709, and `info` shows the
// description escaped.
TEST_F(CodedFileTest, IccProfilesAreAppliedAndTheirNamesEscaped) {
    REQUIRE_TOOLS("avifenc", "avifdec");
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // LittleCMS parametric type 4 is Y = (aX + b)^g for X >= d and Y = cX below. These parameters
    // give the same piecewise curve as refSrgbEotf.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &p3, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    // An escape byte in the description, which info is expected to leave out while keeping the
    // text around it.
    cmsMLUsetASCII(description, "en", "US", "P3\x1b[31m red");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size. The second writes the profile.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    writeFileBytes(path("p3.icc"), bytes);

    writePng16(path("in.png"), colourfulPicture(24, 16));
    ASSERT_TRUE(run("avifenc -d 12 -y 444 --min 2 --max 2 --icc '" + path("p3.icc") + "' '" + path("in.png") + "' '" +
                    path("p3.avif") + "'"));
    // --ignore-icc makes avifdec output the coded signals as they are. The test then applies the
    // profile's sRGB curve and the P3 to XYZ to Rec. 709 matrices itself.
    ASSERT_TRUE(run("avifdec -d 16 --ignore-icc '" + path("p3.avif") + "' '" + path("p3.png") + "'"));
    const Samples ref = readPng(path("p3.png"));
    const StoredImage read = loadStoredImage(path("p3.avif"));
    ASSERT_EQ(read.values.getWidth(), ref.width);

    // P3 -> XYZ -> Rec. 709, both D65.
    const double p3_primaries[4][2] = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}};
    double to_xyz[3][3];
    rgbToXyz(p3_primaries, to_xyz);
    const double xyz_to_709[3][3] = {
        {3.2409699, -1.5373832, -0.4986108}, {-0.9692436, 1.8759675, 0.0415551}, {0.0556301, -0.2039770, 1.0569715}};
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            double linear[3], xyz[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                linear[k] = refSrgbEotf(ref.at(x, y, k) / 65535.0);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    xyz[r] += to_xyz[r][k] * linear[k];
            const Colour3f v = read.values.data()[static_cast<std::size_t>(y) * ref.width + x];
            const float got[3] = {v.r, v.g, v.b};
            for (int r = 0; r < 3; ++r) {
                const double expected =
                    xyz_to_709[r][0] * xyz[0] + xyz_to_709[r][1] * xyz[1] + xyz_to_709[r][2] * xyz[2];
                // One 12-bit code, and LittleCMS's adaptation through D50 and back.
                ASSERT_NEAR(got[r], expected, 3e-3 + 0.002 * std::abs(expected)) << x << ", " << y << " channel " << r;
            }
        }
    }
    const std::vector<std::string> lines = imageFileInfoLines(readImageFileInfo(path("p3.avif")));
    const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("colour_encoding: ICC profile", 0) == 0;
    });
    ASSERT_NE(line, lines.end());
    // The escape byte must not reach the info line, though the word after it does.
    EXPECT_EQ(line->find('\x1b'), std::string::npos) << *line;
    EXPECT_NE(line->find("red"), std::string::npos) << *line;
}

// Files cut short or damaged are refused with the format's name and a reason; a header
// that claims more pixels than Pellax holds is refused before its pixels are decoded.
TEST_F(CodedFileTest, DamagedFilesAreRefused) {
    REQUIRE_TOOLS("avifenc", "cjxl", "heif-enc");
    const Samples picture = colourfulPicture(64, 64);
    writePng16(path("in.png"), picture);
    writePpm16(path("in.ppm"), picture);
    ASSERT_TRUE(run("avifenc -d 10 '" + path("in.png") + "' '" + path("in.avif") + "'"));
    ASSERT_TRUE(run("cjxl '" + path("in.ppm") + "' '" + path("in.jxl") + "' -d 1"));
    ASSERT_TRUE(run("heif-enc '" + path("in.png") + "' -o '" + path("in.heic") + "'"));
    // Returns the error text, or "(no error)" when nothing is thrown, so a missing refusal shows
    // up in the failure message. Exceptions other than FileError propagate.
    auto refusal = [](const std::vector<unsigned char>& bytes, const std::string& name) {
        try {
            loadImageFileFromMemory(bytes.data(), bytes.size(), name);
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    for (const std::string name : {"in.avif", "in.jxl", "in.heic"}) {
        const std::vector<unsigned char> whole = readFileBytes(path(name));
        ASSERT_GT(whole.size(), 100u) << name;
        // Each file is cut to half its length and to 40 bytes, and each cut must be refused as
        // unreadable.
        for (const std::size_t kept : {whole.size() / 2, std::size_t(40)}) {
            const std::string message = refusal({whole.begin(), whole.begin() + kept}, name);
            EXPECT_NE(message.find("cannot be read"), std::string::npos)
                << name << " cut to " << kept << ": " << message;
        }
    }
    // The ISO files state their size in an 'ispe' box: 64 x 64 made 40000 x 40000.
    for (const std::string name : {"in.avif", "in.heic"}) {
        std::vector<unsigned char> bytes = readFileBytes(path(name));
        const std::string ispe = "ispe";
        // Finds the first 'ispe' box type in the file.
        auto at = std::search(bytes.begin(), bytes.end(), ispe.begin(), ispe.end());
        ASSERT_NE(at, bytes.end()) << name;
        const unsigned char huge[8] = {0, 0, 0x9c, 0x40, 0, 0, 0x9c, 0x40};
        // Eight bytes past the type begins the box's width and height, after 4 bytes of type and 4
        // of version and flags. The values written there are big enough that the file must be
        // refused before its pixels are decoded.
        std::copy(huge, huge + 8, at + 8);
        const std::string message = refusal(bytes, name);
        EXPECT_NE(message.find("cannot be read"), std::string::npos) << name << ": " << message;
    }
}

}  // namespace
