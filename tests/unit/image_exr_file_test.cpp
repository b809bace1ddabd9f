// OpenEXR files in and out: layouts, compressions, colour, layers, windows and the writer.
// Fixtures are written by OpenEXR itself; the picture is checked where the pipeline takes
// it, after the white-balance stage at the default D65 white, against the written values.
#include <gtest/gtest.h>

#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <limits>

#include "image_file_fixtures.h"
#include "io/image_file.h"
#include "io/picture/exr_writer.h"

using namespace pellax;

namespace {

using ExrFileTest = ImageFileTest;

// Published sRGB (D65) -> XYZ, and XYZ -> ACES AP0, typed in again here.
const double SRGB_TO_XYZ[3][3] = {
    {0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}};
// Applied after SRGB_TO_XYZ so that the sRGB test scene can be stored in ACES AP0 primaries; the
// primaries test passes only if the loader undoes both matrices.
const double XYZ_TO_AP0[3][3] = {
    {1.0498110175, 0.0, -0.0000974845}, {-0.4959030231, 1.3733130458, 0.0982400361}, {0.0, 0.0, 0.9912520182}};

// Returns a copy of pixels with each RGB triple multiplied by m as a column vector, worked in
// double and narrowed to float; width and height are kept. For example, SRGB_TO_XYZ maps (1, 1, 1)
// to its row sums, about (0.9505, 1.0, 1.0891).
RgbPixels transformed(const RgbPixels& pixels, const double (&m)[3][3]) {
    RgbPixels out = pixels;
    for (std::size_t k = 0; k < pixels.rgb.size(); k += 3) {
        const double* v = nullptr;
        double in[3] = {pixels.rgb[k], pixels.rgb[k + 1], pixels.rgb[k + 2]};
        v = in;
        for (int i = 0; i < 3; ++i)
            out.rgb[k + static_cast<std::size_t>(i)] =
                static_cast<float>(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
    }
    return out;
}

// Packs the red, green, blue and white x, y coordinates, in that order, into the OpenEXR
// chromaticities value.
Imf::Chromaticities chromaticities(float rx, float ry, float gx, float gy, float bx, float by, float wx, float wy) {
    return Imf::Chromaticities(Imath::V2f(rx, ry), Imath::V2f(gx, gy), Imath::V2f(bx, by), Imath::V2f(wx, wy));
}

// A channel per name, each a flat value, in one part's frame buffer.
struct FlatChannels {
    // Parallel to values: channel names[c] is filled with values[c], so both need the same length.
    std::vector<std::string> names;
    std::vector<float> values;
    // The storage the frame buffer slices point into; it must outlive any write that uses the
    // frame buffer.
    std::vector<std::vector<float>> planes;

    // Refills planes with width*height copies of each value and inserts one FLOAT slice per
    // channel, with an x stride of one float and a y stride of one row. Calling it again
    // reallocates planes, so frame buffers from earlier calls are left pointing at freed memory.
    Imf::FrameBuffer frame(int width, int height) {
        Imf::FrameBuffer frame;
        planes.assign(names.size(), std::vector<float>());
        for (std::size_t c = 0; c < names.size(); ++c) {
            planes[c].assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), values[c]);
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes[c].data()), sizeof(float),
                                              sizeof(float) * static_cast<std::size_t>(width)));
        }
        return frame;
    }
};

// Builds a width x height header of FLOAT channels at the origin. The part name and the scanline
// type are set only for a nonempty part_name, because multi-part files need them; single-part
// callers pass "".
Imf::Header flatHeader(int width, int height, const std::vector<std::string>& names, const std::string& part_name) {
    Imf::Header header(width, height);
    for (const std::string& name : names)
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    if (!part_name.empty()) {
        header.setName(part_name);
        header.setType(Imf::SCANLINEIMAGE);
    }
    return header;
}

}  // namespace

// Every layout stores the same scene. Half layouts are compared with the scene rounded to half,
// because storing it as half loses precision. writeExr fills mip and rip levels below the first
// with 1000, so a reader that took a lower level would fail here.
TEST_F(ExrFileTest, StoredValuesComeBackThroughTheWhiteBalanceStage) {
    struct Case {
        const char* name;
        ExrLayout layout;
    };
    // Fields not set here keep the ExrLayout defaults: ZIP compression and tiles 4 pixels wide.
    auto layout = [](Imf::PixelType type, bool tiled, Imf::LevelMode levels) {
        ExrLayout l;
        l.type = type;
        l.tiled = tiled;
        l.levels = levels;
        return l;
    };
    const Case cases[] = {
        {"float scanlines", layout(Imf::FLOAT, false, Imf::ONE_LEVEL)},
        {"half scanlines", layout(Imf::HALF, false, Imf::ONE_LEVEL)},
        {"float tiles", layout(Imf::FLOAT, true, Imf::ONE_LEVEL)},
        {"half mip-map", layout(Imf::HALF, true, Imf::MIPMAP_LEVELS)},
        {"float rip-map", layout(Imf::FLOAT, true, Imf::RIPMAP_LEVELS)},
    };
    const RgbPixels scene = testScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeExr(path("in.exr"), scene, c.layout);
        const LoadedImage loaded = loadImageFile(path("in.exr"));
        EXPECT_EQ(loaded.info.channel_type, c.layout.type == Imf::HALF ? "half" : "float");
        // The tolerance is relative to each pixel's largest component, so 1e-4 allows 0.12 on the
        // 1234.5 grey but stays exact on black.
        expectRgbNear(whiteBalancedD65(loaded.xyz), c.layout.type == Imf::HALF ? roundedToHalf(scene) : scene, 1e-4);
    }
}

TEST_F(ExrFileTest, EveryCompressionDecodes) {
    struct Case {
        Imf::Compression compression;
        const char* name;
        bool lossy;  // on half
    };
    const Case cases[] = {
        {Imf::NO_COMPRESSION, "none", false},   {Imf::RLE_COMPRESSION, "RLE", false},
        {Imf::ZIPS_COMPRESSION, "ZIPS", false}, {Imf::ZIP_COMPRESSION, "ZIP", false},
        {Imf::PIZ_COMPRESSION, "PIZ", false},   {Imf::PXR24_COMPRESSION, "PXR24", false},
        {Imf::B44_COMPRESSION, "B44", true},    {Imf::B44A_COMPRESSION, "B44A", true},
        {Imf::DWAA_COMPRESSION, "DWAA", true},  {Imf::DWAB_COMPRESSION, "DWAB", true},
    };
    // The lossy methods keep a smooth picture to about a percent, not the test scene's
    // neighbours four decades apart.
    RgbPixels smooth{16, 16, {}};
    // A gentle ramp: red runs from 0.5 to 0.65 across x, green from 0.4 to 0.55 down y, and blue
    // stays at 0.3.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            smooth.rgb.insert(smooth.rgb.end(),
                              {0.5f + 0.01f * static_cast<float>(x), 0.4f + 0.01f * static_cast<float>(y), 0.3f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rounding to half first makes the expected values exactly what a half file can hold, so
        // the lossless methods can be held to 1e-4.
        const RgbPixels scene = roundedToHalf(c.lossy ? smooth : testScene());
        ExrLayout layout;
        layout.type = Imf::HALF;
        layout.compression = c.compression;
        writeExr(path("in.exr"), scene, layout);
        const LoadedImage loaded = loadImageFile(path("in.exr"));
        // The compression is reported by the same short name the case uses.
        EXPECT_EQ(loaded.info.compression, c.name);
        // With 0.02 relative tolerance, a smooth pixel whose largest component is 0.65 may be off
        // by about 0.013.
        expectRgbNear(whiteBalancedD65(loaded.xyz), scene, c.lossy ? 0.02 : 1e-4);
    }
}

TEST_F(ExrFileTest, LuminanceOnlyIsGreyAndLuminanceChromaBecomesRgb) {
    // Y alone, as float.
    const int w = 16, h = 8;
    // A single Y channel at 0.7 everywhere; it must reach R, G and B equally, so each comes back
    // as 0.7.
    FlatChannels luminance{{"Y"}, {0.7f}, {}};
    {
        // The scope ends the OutputFile, which completes the file on disk before it is loaded.
        Imf::OutputFile out(path("y.exr").c_str(), flatHeader(w, h, {"Y"}, ""));
        out.setFrameBuffer(luminance.frame(w, h));
        out.writePixels(h);
    }
    const LoadedImage grey = loadImageFile(path("y.exr"));
    EXPECT_EQ(grey.info.channels, "Y");
    // Holds 3 * 16 * 8 = 384 values, all 0.7.
    RgbPixels expected_grey{w, h, std::vector<float>(3 * w * h, 0.7f)};
    expectRgbNear(whiteBalancedD65(grey.xyz), expected_grey, 1e-4);

    // Y, RY, BY with chroma at a quarter of the pixels: one hue, brightness varying, so the
    // subsampled chroma loses nothing and only half precision remains.
    std::vector<Imf::Rgba> rgba(static_cast<std::size_t>(w * h));
    RgbPixels expected{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The level runs from 0.25 at (0, 0) to 0.25 + 0.1 * 22 = 2.45 at (15, 7).
            const float level = 0.25f + 0.1f * static_cast<float>(x + y);
            // The fixed ratios 0.8 : 0.3 : 0.1 keep the hue constant, so only brightness changes
            // from pixel to pixel.
            rgba[static_cast<std::size_t>(y * w + x)] = Imf::Rgba(0.8f * level, 0.3f * level, 0.1f * level, 1.0f);
            expected.rgb.insert(expected.rgb.end(), {0.8f * level, 0.3f * level, 0.1f * level});
        }
    }
    {
        Imf::RgbaOutputFile out(path("yc.exr").c_str(), w, h, Imf::WRITE_YC);
        out.setYCRounding(10, 10);  // keep every bit of the halves
        // The x stride is one Rgba and the y stride is w Rgba, so rgba is read in row-major order.
        out.setFrameBuffer(rgba.data(), 1, static_cast<std::size_t>(w));
        out.writePixels(h);
    }
    const LoadedImage chroma = loadImageFile(path("yc.exr"));
    EXPECT_EQ(chroma.info.channels, "Y, RY, BY");
    // The looser 5e-3 tolerance leaves room for half rounding through the Y, RY, BY conversion.
    expectRgbNear(whiteBalancedD65(chroma.xyz), expected, 5e-3);
}

TEST_F(ExrFileTest, ALuminanceChromaFileWithAWhiteOfNoLuminanceIsRefusedBeforeTheLibraryOpensIt) {
    // OpenEXR's luminance-chroma reader leaks on every failed open of such a file (the
    // sanitizer runs of this test see it), and the viewer's watch reopens files again and
    // again: the chromaticities are checked first.
    std::vector<Imf::Rgba> rgba(4, Imf::Rgba(0.5f, 0.25f, 0.125f, 1.0f));
    Imf::Header header(2, 2);
    // Rec. 709 primaries with a D65 white; the white's y is patched to zero below.
    Imf::addChromaticities(header, chromaticities(0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f));
    {
        Imf::RgbaOutputFile out(path("yc.exr").c_str(), header, Imf::WRITE_YC);
        out.setFrameBuffer(rgba.data(), 1, 2);
        out.writePixels(2);
    }
    // White y = 0 in place of 0.3290 (the attribute's last float).
    std::vector<unsigned char> bytes = readFileBytes(path("yc.exr"));
    const float written = 0.3290f;
    // Searches for the float's bytes in the host's byte order; ASSERT_NE ends the test if the
    // pattern is not found.
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const unsigned char*>(&written),
                                reinterpret_cast<const unsigned char*>(&written) + 4);
    ASSERT_NE(at, bytes.end());
    // Four zero bytes read as the float +0.0.
    std::fill(at, at + 4, 0);
    writeFileBytes(path("yc.exr"), bytes);
    // If the load succeeds, control falls through to ADD_FAILURE. An exception of any other type
    // escapes and fails the test.
    try {
        loadImageFile(path("yc.exr"));
        ADD_FAILURE() << "a white of y = 0 was read";
    } catch (const FileError& e) {
        // The refusal must carry this exact message.
        EXPECT_EQ(std::string(e.what()), "the OpenEXR file's chromaticities describe no colour space");
    }
}

TEST_F(ExrFileTest, TheDefaultLayerIsShownAndEveryLayerListed) {
    const int w = 4, h = 3;
    // Channels are taken by value because frame() rewrites planes, and the buffers it returns must
    // stay valid through writePixels.
    auto writeOnePart = [&](const std::string& file, FlatChannels channels) {
        Imf::OutputFile out(path(file).c_str(), flatHeader(w, h, channels.names, ""));
        out.setFrameBuffer(channels.frame(w, h));
        out.writePixels(h);
    };
    // Unprefixed R, G, B beside a "diffuse" layer; two layers without a default.
    writeOnePart("layers.exr",
                 {{"B", "G", "R", "diffuse.B", "diffuse.G", "diffuse.R"}, {0.3f, 0.2f, 0.1f, 9, 9, 9}, {}});
    // No unprefixed channels here; the picture sits in albedo, and spec holds 9.
    writeOnePart("prefixed.exr",
                 {{"spec.B", "spec.G", "spec.R", "albedo.B", "albedo.G", "albedo.R"}, {9, 9, 9, 0.3f, 0.2f, 0.1f}, {}});
    // Two parts: depth first, the picture second.
    auto writeParts = [&](const std::string& file, const std::vector<FlatChannels>& parts,
                          const std::vector<std::string>& names) {
        std::vector<Imf::Header> headers;
        for (std::size_t p = 0; p < parts.size(); ++p)
            headers.push_back(flatHeader(w, h, parts[p].names, names[p]));
        // Headers are copied into the file when it is created, so the local vector only needs to
        // live until this call returns.
        Imf::MultiPartOutputFile out(path(file).c_str(), headers.data(), static_cast<int>(headers.size()));
        // A mutable copy, because parts is const and frame() writes into planes.
        std::vector<FlatChannels> data = parts;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            // Part p writes the pixels described by headers[p].
            Imf::OutputPart part(out, static_cast<int>(p));
            part.setFrameBuffer(data[p].frame(w, h));
            part.writePixels(h);
        }
    };
    // Depth holds Z = 5 and beauty holds RGB plus A = 1; the beauty part must be shown even though
    // it comes second.
    writeParts("parts.exr", {{{"Z"}, {5.0f}, {}}, {{"A", "B", "G", "R"}, {1.0f, 0.3f, 0.2f, 0.1f}, {}}},
               {"depth", "beauty"});

    struct Case {
        const char* file;
        const char* channels;
        const char* layer;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {"layers.exr", "R, G, B", "default", {"default", "diffuse"}},
        {"parts.exr", "R, G, B, A", "beauty", {"depth", "beauty"}},
        {"prefixed.exr", "albedo.R, albedo.G, albedo.B", "albedo", {"albedo", "spec"}},
    };
    // Every case expects the same flat (0.1, 0.2, 0.3) picture.
    RgbPixels expected{w, h, {}};
    for (int k = 0; k < w * h; ++k)
        expected.rgb.insert(expected.rgb.end(), {0.1f, 0.2f, 0.3f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const LoadedImage loaded = loadImageFile(path(c.file));
        EXPECT_EQ(loaded.info.channels, c.channels);
        EXPECT_EQ(loaded.info.layer, c.layer);
        EXPECT_EQ(loaded.info.layers, c.layers);
        expectRgbNear(whiteBalancedD65(loaded.xyz), expected, 1e-4);
    }
}

TEST_F(ExrFileTest, TheDisplayWindowFramesThePicture) {
    const RgbPixels scene = testScene();  // 8 x 2
    struct Case {
        const char* name;
        int data_x, data_y;  // in a 10 x 4 display window at (-2, 5)
    };
    const Case cases[] = {
        {"inside", 0, 6},
        {"over the left and top edges", -5, 4},
        {"over the right edge", 3, 7},
        {"outside", 20, 6},
    };
    // Box2i corners are inclusive, so (-2, 5) to (7, 8) spans 10 x 4 pixels.
    const Imath::Box2i display(Imath::V2i(-2, 5), Imath::V2i(7, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExrLayout layout;
        layout.data_x = c.data_x;
        layout.data_y = c.data_y;
        layout.display_window = display;
        writeExr(path("in.exr"), scene, layout);
        RgbPixels expected{10, 4, {}};
        for (int y = display.min.y; y <= display.max.y; ++y) {
            for (int x = display.min.x; x <= display.max.x; ++x) {
                // Maps a display coordinate to a scene coordinate. For the "inside" case, display
                // (-2, 5) gives sx = -2, sy = -1, which is black, and (0, 6) gives the scene's
                // first pixel.
                const int sx = x - c.data_x, sy = y - c.data_y;
                // Display pixels with no data must read as black. For the "outside" case, data at
                // x 20..27 leaves the whole window black.
                const bool inside = sx >= 0 && sx < scene.width && sy >= 0 && sy < scene.height;
                const Colour3f v = inside ? scene.at(sx, sy) : Colour3f(0.0f, 0.0f, 0.0f);
                expected.rgb.insert(expected.rgb.end(), {v.r, v.g, v.b});
            }
        }
        const LoadedImage loaded = loadImageFile(path("in.exr"));
        EXPECT_EQ(loaded.info.width, 10);
        EXPECT_EQ(loaded.info.height, 4);
        expectRgbNear(whiteBalancedD65(loaded.xyz), expected, 1e-4);
    }
}

TEST_F(ExrFileTest, OneSceneInAnyPrimariesGivesOnePicture) {
    const RgbPixels scene = testScene();
    // The scene in XYZ, used as-is for the XYZ case and as the input for the AP0 case.
    const RgbPixels xyz = transformed(scene, SRGB_TO_XYZ);
    struct Case {
        const char* name;
        RgbPixels stored;
        std::optional<Imf::Chromaticities> chromaticities;
    };
    const Case cases[] = {
        {"no attribute (Rec. 709)", scene, std::nullopt},
        {"Rec. 709", scene, chromaticities(0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f)},
        {"XYZ", xyz, chromaticities(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f / 3.0f, 1.0f / 3.0f)},
        {"ACES AP0", transformed(xyz, XYZ_TO_AP0),
         chromaticities(0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f)},
    };
    // Whatever primaries the values were stored in, the loaded picture must match the sRGB scene
    // after D65 white balance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExrLayout layout;
        layout.chromaticities = c.chromaticities;
        writeExr(path("in.exr"), c.stored, layout);
        expectRgbNear(whiteBalancedD65(loadImageFile(path("in.exr")).xyz), scene, 1e-4);
    }

    // Primaries on one line describe no colour space.
    ExrLayout flat;
    // All three primaries have x = y, so each has X = Y, the primary matrix is singular, and the
    // load must throw.
    flat.chromaticities = chromaticities(0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3127f, 0.3290f);
    writeExr(path("flat.exr"), scene, flat);
    EXPECT_THROW(loadImageFile(path("flat.exr")), FileError);
}

TEST_F(ExrFileTest, IlluminantANeutralisesATungstenLitGrey) {
    // A grey card under tungsten light has the chromaticity of illuminant A; in Rec. 709 RGB
    // (published inverse of SRGB_TO_XYZ) it is orange.
    const double xyz_to_srgb[3][3] = {
        {3.2409699, -1.5373832, -0.4986108}, {-0.9692436, 1.8759675, 0.0415551}, {0.0556301, -0.2039770, 1.0569715}};
    const std::pair<float, float> a = whitepointForPreset("A");
    // Turns chromaticity (x, y) at Y = 0.5 into XYZ: X = x / y * 0.5 and Z = (1 - x - y) / y *
    // 0.5.
    RgbPixels card{1, 1, {a.first / a.second * 0.5f, 0.5f, (1.0f - a.first - a.second) / a.second * 0.5f}};
    card = transformed(card, xyz_to_srgb);
    writeExr(path("card.exr"), card);

    Image picture = loadImageFile(path("card.exr")).xyz;
    const Colour3f at_d65 = whiteBalancedD65(picture).getPixel(0, 0);
    // Red above 1.5 times blue shows that the D65 default leaves the card orange.
    EXPECT_GT(at_d65.r, 1.5f * at_d65.b);  // the default leaves it orange
    // Balancing at illuminant A's own white must bring the card to an equal 0.5 in every channel.
    convertImage(WhiteBalance(a.first, a.second), picture);
    const Colour3f grey = picture.getPixel(0, 0);
    EXPECT_NEAR(grey.r, 0.5f, 1e-3);
    EXPECT_NEAR(grey.g, 0.5f, 1e-3);
    EXPECT_NEAR(grey.b, 0.5f, 1e-3);
}

TEST_F(ExrFileTest, InfoLinesDescribeTheFile) {
    ExrLayout layout;
    layout.type = Imf::HALF;
    layout.compression = Imf::PIZ_COMPRESSION;
    writeExr(path("in.exr"), testScene(), layout);
    const std::vector<std::string> expected = {"kind: OpenEXR",     "width: 8",           "height: 2",
                                               "channels: R, G, B", "channel_type: half", "compression: PIZ",
                                               "layer: default",    "layers: default"};
    EXPECT_EQ(imageFileInfoLines(loadImageFile(path("in.exr")).info), expected);
    // Reads only the header, and must give the same lines as a full load.
    const ImageFileInfo header_only = readImageFileInfo(path("in.exr"));
    EXPECT_EQ(imageFileInfoLines(header_only), expected);
    EXPECT_EQ(header_only.supersample_factor, 1);
    EXPECT_EQ(header_only.default_white_x, D65_WHITE_X);
    EXPECT_EQ(header_only.default_white_y, D65_WHITE_Y);
}

TEST_F(ExrFileTest, SavedPictureReadsBackAtHalfPrecision) {
    RgbPixels scene = testScene();
    Image picture(scene.width, scene.height);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            picture.setPixel(x, y, scene.at(x, y));
    // Beyond the half range: the largest half, not infinity; NaN: 0.
    picture.setPixel(7, 0, Colour3f(1e6f, 70000.0f, std::numeric_limits<float>::quiet_NaN()));
    scene.rgb[21] = 65504.0f;
    scene.rgb[22] = 65504.0f;
    scene.rgb[23] = 0.0f;

    PictureMetadata metadata;
    // A "compression" entry is passed, but the header must still say ZIP.
    metadata.entries = {{"Software", "Pellax"}, {"pellax:look", "reinhard 0.5"}, {"compression", "ignored"}};
    writeExrFile(path("out.exr"), picture, metadata);

    Imf::InputFile file(path("out.exr").c_str());
    const Imf::Header& header = file.header();
    EXPECT_EQ(header.compression(), Imf::ZIP_COMPRESSION);
    for (const char* name : {"R", "G", "B"}) {
        ASSERT_NE(header.channels().findChannel(name), nullptr) << name;
        EXPECT_EQ(header.channels().findChannel(name)->type, Imf::HALF) << name;
    }
    ASSERT_NE(header.findTypedAttribute<Imf::StringAttribute>("pellax:look"), nullptr);
    EXPECT_EQ(header.findTypedAttribute<Imf::StringAttribute>("pellax:look")->value(), "reinhard 0.5");
    EXPECT_EQ(header.findTypedAttribute<Imf::StringAttribute>("Software")->value(), "Pellax");
    EXPECT_TRUE(Imf::hasChromaticities(header));

    // The scene carries the clamped values and is rounded to half, because the writer stores half
    // channels.
    expectRgbNear(whiteBalancedD65(loadImageFile(path("out.exr")).xyz), roundedToHalf(scene), 1e-4);
}

TEST_F(ExrFileTest, AFailedSaveLeavesWhatWasThere) {
    Image picture(2, 2);
    picture.zero();
    // The name is taken by a folder: the finished file cannot replace it.
    std::filesystem::create_directory(path("taken.exr"));
    writeFileBytes(path("taken.exr/keep"), {1, 2, 3});
    // Writing over a directory must fail with FileError.
    EXPECT_THROW(writeExrFile(path("taken.exr"), picture, PictureMetadata()), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(path("taken.exr")));
    EXPECT_EQ(readFileBytes(path("taken.exr/keep")), (std::vector<unsigned char>{1, 2, 3}));
    // Nothing else is left behind in the folder.
    int entries = 0;
    // dir_ must end up holding only taken.exr, so the failed save leaves no temporary file beside
    // it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}
