#pragma once

// Small HDR files written by the libraries themselves (or byte by byte where the format is
// that simple) for the file-reader tests, and the white-balance stage that takes a loaded
// picture back to linear sRGB.

#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "colour/white_balance.h"
#include "common/image_file_bytes.h"
#include "common/test_files.h"
#include "core/image.h"

namespace pellax {

// Linear RGB values, three floats a pixel, rows top to bottom.
struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    Colour3f at(int x, int y) const {
        const float* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
        return Colour3f(p[0], p[1], p[2]);
    }
};

// A grey ramp over four decades, then the six saturated Rec. 709 colours at several levels.
inline RgbPixels testScene() {
    const float rows[2][8][3] = {
        {{0.0f, 0.0f, 0.0f},
         {0.001f, 0.001f, 0.001f},
         {0.0123f, 0.0123f, 0.0123f},
         {0.1f, 0.1f, 0.1f},
         {0.3333f, 0.3333f, 0.3333f},
         {1.0f, 1.0f, 1.0f},
         {7.77f, 7.77f, 7.77f},
         {1234.5f, 1234.5f, 1234.5f}},
        {{0.9f, 0.0f, 0.0f},
         {0.0f, 0.4f, 0.0f},
         {0.0f, 0.0f, 12.5f},
         {0.0f, 0.07f, 0.07f},
         {3.1f, 0.0f, 3.1f},
         {0.6f, 0.6f, 0.0f},
         {2.0f, 0.5f, 0.25f},
         {0.2f, 0.9f, 0.4f}},
    };
    RgbPixels scene{8, 2, {}};
    for (const auto& row : rows)
        for (const auto& pixel : row)
            scene.rgb.insert(scene.rgb.end(), pixel, pixel + 3);
    return scene;
}

// The values as a half-float file holds them.
inline RgbPixels roundedToHalf(RgbPixels pixels) {
    for (float& v : pixels.rgb)
        v = static_cast<float>(half(v));
    return pixels;
}

// The white-balance stage at a D65 white (the default for RGB files), as the pass runs it.
inline Image whiteBalancedD65(const Image& xyz) {
    Image rgb = xyz;
    convertImage(WhiteBalance(D65_WHITE_X, D65_WHITE_Y), rgb);
    return rgb;
}

// Each component within tolerance x the pixel's largest expected component (exact for black).
inline void expectRgbNear(const Image& actual, const RgbPixels& expected, double tolerance) {
    ASSERT_EQ(actual.getWidth(), expected.width);
    ASSERT_EQ(actual.getHeight(), expected.height);
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const Colour3f e = expected.at(x, y), a = actual.getPixel(x, y);
            const double limit = tolerance * std::max({e.r, e.g, e.b, 1e-30f});
            EXPECT_NEAR(a.r, e.r, limit) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(a.g, e.g, limit) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(a.b, e.b, limit) << "(" << x << ", " << y << ")";
        }
    }
}

// How an OpenEXR test file is laid out.
struct ExrLayout {
    Imf::PixelType type = Imf::FLOAT;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    bool tiled = false;
    Imf::LevelMode levels = Imf::ONE_LEVEL;
    int tile_size = 4;
    std::optional<Imf::Chromaticities> chromaticities;
    // The data window's corner in the display window; the display window is the picture.
    int data_x = 0;
    int data_y = 0;
    std::optional<Imath::Box2i> display_window;
};

// Writes R, G, B channels (named prefix + "R", ...) holding pixels over the data window.
// Mip-map levels below the first hold a flat 1000 so that reading them would show.
inline void writeExr(const std::string& path, const RgbPixels& pixels, const ExrLayout& layout = ExrLayout()) {
    const Imath::Box2i data(Imath::V2i(layout.data_x, layout.data_y),
                            Imath::V2i(layout.data_x + pixels.width - 1, layout.data_y + pixels.height - 1));
    Imf::Header header(layout.display_window.value_or(data), data);
    header.compression() = layout.compression;
    for (const char* name : {"R", "G", "B"})
        header.channels().insert(name, Imf::Channel(layout.type));
    if (layout.chromaticities)
        Imf::addChromaticities(header, *layout.chromaticities);
    // The frame buffer holds the file's own type: the library does not convert on output.
    const std::size_t size = layout.type == Imf::HALF ? sizeof(half) : sizeof(float);
    const std::size_t x_stride = 3 * size;
    std::vector<half> halves;
    auto frameFor = [&](const float* values, const Imath::Box2i& window) {
        const std::size_t count = 3 * static_cast<std::size_t>(window.max.x - window.min.x + 1) *
                                  static_cast<std::size_t>(window.max.y - window.min.y + 1);
        const char* base = reinterpret_cast<const char*>(values);
        if (layout.type == Imf::HALF) {
            halves.assign(values, values + count);
            base = reinterpret_cast<const char*>(halves.data());
        }
        Imf::FrameBuffer frame;
        const char* names[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c],
                         Imf::Slice::Make(layout.type, base + c * size, window, x_stride,
                                          x_stride * static_cast<std::size_t>(window.max.x - window.min.x + 1)));
        return frame;
    };
    if (!layout.tiled) {
        Imf::OutputFile out(path.c_str(), header);
        out.setFrameBuffer(frameFor(pixels.rgb.data(), data));
        out.writePixels(pixels.height);
        return;
    }
    header.setTileDescription(Imf::TileDescription(layout.tile_size, layout.tile_size, layout.levels));
    Imf::TiledOutputFile out(path.c_str(), header);
    for (int ly = 0; ly < out.numYLevels(); ++ly) {
        for (int lx = 0; lx < out.numXLevels(); ++lx) {
            if (!out.isValidLevel(lx, ly))
                continue;
            const Imath::Box2i window = out.dataWindowForLevel(lx, ly);
            const bool first = lx == 0 && ly == 0;
            std::vector<float> flat;
            if (!first)
                flat.assign(3 * static_cast<std::size_t>(window.max.x - window.min.x + 1) *
                                static_cast<std::size_t>(window.max.y - window.min.y + 1),
                            1000.0f);
            out.setFrameBuffer(frameFor(first ? pixels.rgb.data() : flat.data(), window));
            out.writeTiles(0, out.numXTiles(lx) - 1, 0, out.numYTiles(ly) - 1, lx, ly);
        }
    }
}

// A PFM file of the pixels (see pfmBytes in common/image_file_bytes.h).
inline std::vector<unsigned char> pfmBytes(const RgbPixels& pixels, bool grey, bool big_endian) {
    return pfmBytes(pixels.width, pixels.height, pixels.rgb, grey, big_endian);
}

// A file in any format OpenImageIO writes (by the name's extension): RGB, or grey from the
// red values when channels is 1.
inline void writeWithOiio(const std::string& path, const RgbPixels& pixels, OIIO::TypeDesc format, int channels = 3,
                          const std::string& compression = "") {
    std::vector<float> values;
    for (std::size_t k = 0; k < pixels.rgb.size(); k += 3)
        values.insert(values.end(), pixels.rgb.begin() + static_cast<std::ptrdiff_t>(k),
                      pixels.rgb.begin() + static_cast<std::ptrdiff_t>(k) + channels);
    OIIO::ImageSpec spec(pixels.width, pixels.height, channels, format);
    if (!compression.empty())
        spec.attribute("compression", compression);
    spec.attribute("tiff:half", 1);  // 16-bit float TIFF instead of widening to float
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, spec)) << OIIO::geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, values.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

// A fresh folder per test.
class ImageFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    std::string path(const std::string& name) const { return folder_.file(name); }

    TemporaryFolder folder_{"pellax-image-file-test"};
    const std::string dir_ = folder_.path();
};

}  // namespace pellax
