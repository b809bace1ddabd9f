// Writes one small valid file of each kind the image fuzzer reads into the folder given as
// its argument, with the libraries the readers use: OpenEXR (scanline, tiled mip-map,
// luminance-chroma, two parts), TIFF (float, half), Radiance (run-length encoded, flat) and
// PFM (colour, grey big-endian).
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenImageIO/imageio.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/image_file_bytes.h"
#include "common/test_files.h"

namespace {

// Every seed is 8 by 4 pixels; with the 4 by 4 tiles below, level 0 of the tiled file holds two
// tiles across and one down.
constexpr int W = 8, H = 4;

// Returns W * H * channels interleaved values: value k is 0.01 * (k * k % 97), which stays below
// 1, plus 40 when k is a multiple of 5. For example, k = 5 gives 0.25 + 40 = 40.25 and k = 3 gives
// 0.09, so every file mixes dim values with values far above 1.
std::vector<float> pixels(int channels) {
    std::vector<float> values;
    for (int k = 0; k < W * H * channels; ++k)
        values.push_back(0.01f * static_cast<float>(k * k % 97) + (k % 5 == 0 ? 40.0f : 0.0f));
    return values;
}

// Each slice points at element c of the one interleaved buffer and steps channels floats per pixel
// and width pixels per row. With 3 channels and width 8 the strides are 12 and 96 bytes, so G of
// pixel (1, 0) sits at byte 4 + 12 = 16. The slices hold pointers into values, which must stay
// alive until the pixels are written.
Imf::FrameBuffer frame(std::vector<float>& values, const char* const* names, int channels, int width) {
    Imf::FrameBuffer frame;
    const std::size_t x_stride = sizeof(float) * static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c)
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values.data() + c), x_stride,
                                          x_stride * static_cast<std::size_t>(width)));
    return frame;
}

// Every channel is declared FLOAT, the type the slices from frame describe; names must hold at
// least channels entries.
Imf::Header header(const char* const* names, int channels, Imf::Compression compression) {
    Imf::Header h(W, H);
    h.compression() = compression;
    for (int c = 0; c < channels; ++c)
        h.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
    return h;
}

// Writes the three-channel values through the OpenImageIO writer picked from the path's extension;
// the data are handed over as FLOAT and format sets the stored type. The zip and tiff:half
// attributes go into the spec on every call, whatever the extension. Any failing step throws with
// the path, which main reports with status 1.
void writeOiio(const std::string& path, OIIO::TypeDesc format) {
    std::vector<float> values = pixels(3);
    OIIO::ImageSpec spec(W, H, 3, format);
    spec.attribute("compression", "zip");
    spec.attribute("tiff:half", 1);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::FLOAT, values.data()) || !out->close())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Needs exactly one argument, the folder, which must already exist; a wrong count exits with 2,
// and any std::exception from a writer ends the run with 1, keeping the seeds written before it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_image_seeds FOLDER\n";
        return 2;
    }
    const std::string dir = argv[1];
    const char* const rgb[] = {"R", "G", "B"};
    try {
        {
            std::vector<float> values = pixels(3);
            // The file is finished and closed when out leaves its block, before the next seed is
            // started.
            Imf::OutputFile out((dir + "/scanline_zip.exr").c_str(), header(rgb, 3, Imf::ZIP_COMPRESSION));
            out.setFrameBuffer(frame(values, rgb, 3, W));
            out.writePixels(H);
        }
        {
            std::vector<float> values = pixels(3);
            Imf::Header h = header(rgb, 3, Imf::PIZ_COMPRESSION);
            // With the default rounding the mip-map levels of an 8 by 4 image are 8x4, 4x2, 2x1
            // and 1x1, so numLevels is 4; level 0 has two tiles and each smaller level has one.
            h.setTileDescription(Imf::TileDescription(4, 4, Imf::MIPMAP_LEVELS));
            Imf::TiledOutputFile out((dir + "/tiled_mipmap_piz.exr").c_str(), h);
            for (int level = 0; level < out.numLevels(); ++level) {
                // Each level reads from the same full-size buffer with row stride W, so a smaller
                // level takes the top-left corner of the base values.
                out.setFrameBuffer(frame(values, rgb, 3, W));
                out.writeTiles(0, out.numXTiles(level) - 1, 0, out.numYTiles(level) - 1, level);
            }
        }
        {
            // Rgba stores half values; the largest value, 40.96, fits, and alpha is always 1. The
            // strides given to setFrameBuffer count whole Rgba pixels: 1 across and W down.
            std::vector<Imf::Rgba> values(W * H);
            const std::vector<float> v = pixels(3);
            for (int k = 0; k < W * H; ++k)
                values[static_cast<std::size_t>(k)] = Imf::Rgba(v[3 * k], v[3 * k + 1], v[3 * k + 2], 1.0f);
            Imf::RgbaOutputFile out((dir + "/luminance_chroma.exr").c_str(), W, H, Imf::WRITE_YCA);
            out.setFrameBuffer(values.data(), 1, W);
            out.writePixels(H);
        }
        {
            const char* const depth[] = {"Z"};
            const char* const layered[] = {"beauty.B", "beauty.G", "beauty.R"};
            // Part 0 holds one Z channel with RLE and part 1 holds three beauty channels with
            // ZIPS; the OutputPart indices below follow this order, and each part gets its own
            // name and type.
            Imf::Header headers[2] = {header(depth, 1, Imf::RLE_COMPRESSION),
                                      header(layered, 3, Imf::ZIPS_COMPRESSION)};
            headers[0].setName("depth");
            headers[1].setName("beauty");
            for (Imf::Header& h : headers)
                h.setType(Imf::SCANLINEIMAGE);
            Imf::MultiPartOutputFile out((dir + "/two_parts.exr").c_str(), headers, 2);
            std::vector<float> z = pixels(1), values = pixels(3);
            Imf::OutputPart first(out, 0), second(out, 1);
            first.setFrameBuffer(frame(z, depth, 1, W));
            first.writePixels(H);
            second.setFrameBuffer(frame(values, layered, 3, W));
            second.writePixels(H);
        }
        writeOiio(dir + "/float_zip.tif", OIIO::TypeDesc::FLOAT);
        writeOiio(dir + "/half_zip.tif", OIIO::TypeDesc::HALF);
        writeOiio(dir + "/rle.hdr", OIIO::TypeDesc::FLOAT);
        pellax::writeFileBytes(dir + "/flat.hdr", pellax::flatRadianceBytes());
        pellax::writeFileBytes(dir + "/colour.pfm", pellax::pfmBytes(W, H, pixels(3), false, false));
        // Both PFM seeds start from the same three-channel values; only the two flags given to
        // pfmBytes differ.
        pellax::writeFileBytes(dir + "/grey_big_endian.pfm", pellax::pfmBytes(W, H, pixels(3), true, true));
    } catch (const std::exception& e) {
        std::cerr << "make_image_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
