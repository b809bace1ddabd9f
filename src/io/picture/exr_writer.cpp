/*
 * Writes a linear RGB Image as a ZIP-compressed OpenEXR file with half-float R, G and B channels.
 * Chromaticities come from the metadata's primaries, Rec. 709 when none are given, and the
 * metadata's entries become string attributes. Pixels are converted to interleaved halves in
 * parallel. OpenEXR then writes them to an AtomicFile's temporary path, which is committed only if
 * writing ends without an exception.
 */
#include "io/picture/exr_writer.h"

#include <cmath>
#include <new>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include "colour/rgb_to_xyz.h"
#include "core/image.h"
#include "io/exr/exr_library.h"
#include "util/atomic_file.h"

namespace pellax {

namespace {

constexpr float HALF_LARGEST = 65504.0f;

// NaN becomes 0, and everything else is clamped to the largest finite half, so 1e6 and infinity
// both become 65504.
half toHalf(float v) {
    if (!(v == v))
        return half(0.0f);
    return half(std::fmax(-HALF_LARGEST, std::fmin(HALF_LARGEST, v)));
}

// Attributes that describe the file's layout, set by the library when it needs them.
bool reservedName(const std::string& name) {
    for (const char* reserved : {"tiles", "type", "name", "version", "chunkCount", "view", "multiView"})
        if (name == reserved)
            return true;
    return false;
}

Imf::Chromaticities chromaticitiesOf(const RgbPrimaries& p) {
    return Imf::Chromaticities(Imath::V2f(static_cast<float>(p.red.x), static_cast<float>(p.red.y)),
                               Imath::V2f(static_cast<float>(p.green.x), static_cast<float>(p.green.y)),
                               Imath::V2f(static_cast<float>(p.blue.x), static_cast<float>(p.blue.y)),
                               Imath::V2f(static_cast<float>(p.white.x), static_cast<float>(p.white.y)));
}

}  // namespace

void writeExrFile(const std::string& path, const Image& linear_rgb, const PictureMetadata& metadata) {
    const int width = linear_rgb.getWidth(), height = linear_rgb.getHeight();
    if (width < 1 || height < 1)
        throw FileError("Cannot write '" + path + "': the picture is empty");

    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    header.channels().insert("G", Imf::Channel(Imf::HALF));
    header.channels().insert("B", Imf::Channel(Imf::HALF));
    Imf::addChromaticities(header, chromaticitiesOf(metadata.colour.primaries.value_or(REC709_PRIMARIES)));
    for (const auto& [name, value] : metadata.entries) {
        // Entries are skipped when the name is empty, layout-reserved or already in the header
        // (compression, chromaticities or an earlier entry), so the first of duplicate entries
        // wins.
        if (!name.empty() && header.find(name) == header.end() && !reservedName(name))
            header.insert(name, Imf::StringAttribute(value));
    }

    // Interleaved halves, rows top to bottom.
    std::vector<half> pixels(linear_rgb.numPixels() * 3);
    const Colour3f* source = linear_rgb.data();
    const long long n = static_cast<long long>(linear_rgb.numPixels());
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i) {
        pixels[static_cast<std::size_t>(3 * i)] = toHalf(source[i].r);
        pixels[static_cast<std::size_t>(3 * i + 1)] = toHalf(source[i].g);
        pixels[static_cast<std::size_t>(3 * i + 2)] = toHalf(source[i].b);
    }
    // Three 2-byte halves per pixel: for width 10 that is 6 bytes per pixel and 60 bytes per row.
    const std::size_t x_stride = 3 * sizeof(half), y_stride = x_stride * static_cast<std::size_t>(width);
    Imf::FrameBuffer frame;
    char* base = reinterpret_cast<char*>(pixels.data());
    frame.insert("R", Imf::Slice(Imf::HALF, base, x_stride, y_stride));
    frame.insert("G", Imf::Slice(Imf::HALF, base + sizeof(half), x_stride, y_stride));
    frame.insert("B", Imf::Slice(Imf::HALF, base + 2 * sizeof(half), x_stride, y_stride));

    AtomicFile file(path);
    try {
        setUpOpenExrLibrary();
        Imf::OutputFile out(file.temporaryPath().c_str(), header, Imf::globalThreadCount());
        out.setFrameBuffer(frame);
        out.writePixels(height);
    } catch (const std::bad_alloc&) {
        // bad_alloc passes on unchanged instead of becoming a FileError.
        throw;
    } catch (const std::exception& e) {
        throw FileError("Cannot write '" + path + "': " + e.what());
    }
    // out was destroyed at the end of the try block, closing the temporary file before the commit.
    file.commit();
}

}  // namespace pellax
