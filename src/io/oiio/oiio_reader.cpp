/*
 * Reads Radiance, PFM and floating-point TIFF pictures through OpenImageIO into an Image of RGB
 * floats, together with the matrix to XYZ. openFile does the shared part. For Radiance it first
 * scans the header bytes itself. It then wraps the source in an IOProxy, opens the kind's
 * OpenImageIO plugin over it, checks the spec and fills ImageFileInfo. readWithOpenImageIo builds
 * the XYZ matrix, trial-decodes the first TIFF block when its compression has no bound, reads
 * every pixel as floats and spreads a grey channel over green and blue. readInfoWithOpenImageIo
 * stops after openFile.
 */
#include "io/oiio/oiio_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include "colour/linear_srgb.h"
#include "colour/rgb_to_xyz.h"
#include "core/image_size_limits.h"
#include "io/claimed_pixel_data.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// Bytes enough for any Radiance header met in practice.
constexpr std::size_t RADIANCE_HEADER_BYTES = 65536;

// Any kind other than Radiance and PFM gets the TIFF plugin.
const char* pluginOf(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::RadianceHdr:
        return "hdr";
    case ImageFileKind::Pfm:
        return "pnm";
    default:
        return "tiff";
    }
}

// Builds the text of every FileError this reader raises for a file's contents. A reason of "bad
// data\n" ends the text in ": bad data", and an empty or all-blank reason becomes "it is damaged".
std::string cannotRead(ImageFileKind kind, const std::string& reason) {
    const std::string text = std::string("the ") + imageFileKindName(kind) + " file cannot be read";
    // OpenImageIO's messages may end in a newline or be empty.
    std::string detail = reason;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
        detail.pop_back();
    return text + ": " + (detail.empty() ? "it is damaged" : detail);
}

// What a Radiance header says beyond what OpenImageIO reports.
struct RadianceHeader {
    bool xyze = false;
    std::optional<RgbPrimaries> primaries;
    bool run_length = false;
};

// Splits the bytes on '\n' and stops at the first empty line, which ends a Radiance header. When
// no empty line appears within the bytes, it returns what was found so far, with run_length false.
// A later FORMAT line overrides an earlier one.
RadianceHeader parseRadianceHeader(const std::vector<unsigned char>& bytes) {
    RadianceHeader header;
    std::size_t pos = 0;
    auto nextLine = [&]() -> std::optional<std::string> {
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(), '\n');
        if (end == bytes.end())
            return std::nullopt;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(pos), end);
        pos = static_cast<std::size_t>(end - bytes.begin()) + 1;
        return line;
    };
    while (const std::optional<std::string> line = nextLine()) {
        if (line->empty()) {
            // The resolution line, then the first scanline: 2, 2 and a width below 32768
            // start a run-length encoded one.
            if (nextLine() && pos + 4 <= bytes.size())
                header.run_length = bytes[pos] == 2 && bytes[pos + 1] == 2 && (bytes[pos + 2] & 0x80) == 0;
            // What follows the blank line is pixel data, so scanning stops even if the resolution
            // line was missing.
            break;
        }
        if (line->rfind("FORMAT=", 0) == 0)
            header.xyze = line->find("xyze") != std::string::npos;
        // A PRIMARIES line counts only with all eight numbers (red, green, blue and white, x then
        // y); with fewer it is ignored and Rec. 709 stays. The offset 10 skips "PRIMARIES=".
        double p[8];
        if (line->rfind("PRIMARIES=", 0) == 0 &&
            std::sscanf(line->c_str() + 10, "%lf %lf %lf %lf %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                        &p[6], &p[7]) == 8)
            header.primaries = RgbPrimaries{{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}};
    }
    return header;
}

// The vector shrinks to what readSourceBytes returned, so a short source gives fewer bytes rather
// than trailing zeros.
std::vector<unsigned char> leadingBytes(const ImageFileSource& source, std::size_t count) {
    std::vector<unsigned char> bytes(std::min(count, source.size));
    bytes.resize(readSourceBytes(source, 0, bytes.data(), bytes.size()));
    return bytes;
}

// OpenImageIO's input over the file the loader opened, never the path again.
class SourceReader : public OIIO::Filesystem::IOProxy {
public:
    // Keeps a reference to the source, so the source must outlive this proxy and the ImageInput
    // reading through it.
    explicit SourceReader(const ImageFileSource& source) : IOProxy(source.name, Read), source_(source) {}
    const char* proxytype() const override { return "pellax-source"; }
    // Sequential reads go through pread at the proxy's own position and advance it only by the
    // bytes actually read.
    std::size_t read(void* buffer, std::size_t size) override {
        const std::size_t n = pread(buffer, size, m_pos);
        m_pos += static_cast<std::int64_t>(n);
        return n;
    }
    std::size_t pread(void* buffer, std::size_t size, std::int64_t offset) override {
        // A negative offset reads nothing rather than being cast to a huge unsigned one.
        return offset < 0 ? 0 : readSourceBytes(source_, static_cast<std::uint64_t>(offset), buffer, size);
    }
    std::size_t size() const override { return source_.size; }

private:
    const ImageFileSource& source_;
};

// An opened file: OpenImageIO's reader over the file or the bytes, and what it says.
struct OpenFile {
    // Declared before input so that it is destroyed after it, since the ImageInput reads through
    // this proxy.
    std::unique_ptr<OIIO::Filesystem::IOProxy> proxy;
    std::unique_ptr<OIIO::ImageInput> input;
    ImageFileInfo info;
    RgbPrimaries primaries = REC709_PRIMARIES;
    // Channels read into each pixel, counted from channel 0.
    int colour_channels = 3;  // 3: RGB; 1: grey
};

OpenFile openFile(const ImageFileSource& source, ImageFileKind kind) {
    RadianceHeader radiance;
    if (kind == ImageFileKind::RadianceHdr) {
        radiance = parseRadianceHeader(leadingBytes(source, RADIANCE_HEADER_BYTES));
        // XYZE files are refused from the header scan alone, before any OpenImageIO work.
        if (radiance.xyze)
            throw FileError(cannotRead(kind, "it holds XYZE pixels, and Pellax reads RGBE ones only"));
    }
    OpenFile file;
    if (source.in_memory)
        file.proxy = std::make_unique<OIIO::Filesystem::IOMemReader>(source.bytes, source.size);
    else
        file.proxy = std::make_unique<SourceReader>(source);
    // A null result means the plugin could not be made; OpenImageIO's global error then holds the
    // reason.
    file.input = OIIO::ImageInput::create(pluginOf(kind), false, nullptr, file.proxy.get());
    if (!file.input)
        throw FileError(cannotRead(kind, OIIO::geterror()));
    // The proxy goes in the configuration too: the TIFF reader otherwise opens the name.
    OIIO::ImageSpec spec, config;
    // The attribute has pointer type, so it is given the address of a variable that holds the
    // proxy pointer.
    void* proxy = file.proxy.get();
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    if (!file.input->open(source.name, spec, config))
        throw FileError(cannotRead(kind, file.input->geterror()));
    // The spec filled by open is replaced by the input's own, which is what the later reads
    // follow.
    spec = file.input->spec();
    if (spec.deep)
        throw FileError(cannotRead(kind, "it holds deep data"));
    if (spec.width < 1 || spec.height < 1 || spec.nchannels < 1)
        throw FileError(cannotRead(kind, "it holds no pixels"));
    // The size is checked before any pixel memory is allocated from it.
    if (!imageSizeAllowed(spec.width, spec.height))
        throw FileError(imageTooLargeText(spec.width, spec.height));

    ImageFileInfo& info = file.info;
    info.kind = kind;
    info.width = spec.width;
    info.height = spec.height;
    info.default_white_x = D65_WHITE_X;
    info.default_white_y = D65_WHITE_Y;
    // RGB needs at least three channels and alpha outside the first three; alpha_channel is -1
    // when there is none. RGBA with alpha at 3 reads as RGB, while two channels, or three with
    // alpha at 2, read only channel 0, as grey.
    const bool rgb =
        spec.nchannels >= 3 && spec.alpha_channel != 0 && spec.alpha_channel != 1 && spec.alpha_channel != 2;
    file.colour_channels = rgb ? 3 : 1;
    std::vector<std::string> names(spec.channelnames.begin(), spec.channelnames.end());
    info.channels = listText(names);
    info.channel_type = spec.format.basetype == OIIO::TypeDesc::HALF ? "half" : spec.format.c_str();
    info.compression = spec.get_string_attribute("compression", "none");

    if (kind == ImageFileKind::Tiff) {
        const auto type = spec.format.basetype;
        // Integer TIFFs are refused, and the bit depth in the message comes from the type size, so
        // 2 bytes read as 16-bit.
        if (type != OIIO::TypeDesc::HALF && type != OIIO::TypeDesc::FLOAT && type != OIIO::TypeDesc::DOUBLE)
            throw FileError("the TIFF file holds " + std::to_string(spec.format.size() * 8) +
                            "-bit integer pixels: Pellax opens floating-point (HDR) TIFF files only");
    } else if (kind == ImageFileKind::Pfm) {
        info.compression = "none";
    } else {
        info.channel_type = "RGBE (8-bit mantissas, shared exponent)";
        // Run-length encoding is taken from this reader's own scan of the first scanline.
        info.compression = radiance.run_length ? "RLE" : "none";
        if (radiance.primaries)
            file.primaries = *radiance.primaries;
    }
    return file;
}

// Decodes the first strip or tile of a TIFF file whose compression has no known bound: a
// header that claims compressed data the file lacks is refused before the whole picture is
// allocated from it (the claims that a file's length bounds are refused earlier, and so is
// a block too large to decode on trial, see claimed_pixel_data.h).
void readFirstBlock(OpenFile& file) {
    const OIIO::ImageSpec& spec = file.input->spec();
    const int channels = file.colour_channels;
    bool read = false;
    // A tiled file reads one tile at the image origin, clipped to the image, with depth at least
    // 1. A 256 x 256 tile over a 100 x 50 image reads 100 x 50 pixels into a buffer sized for the
    // full tile.
    if (spec.tile_width > 0) {
        const std::size_t tile = static_cast<std::size_t>(spec.tile_width) *
                                 static_cast<std::size_t>(spec.tile_height) *
                                 static_cast<std::size_t>(std::max(1, spec.tile_depth));
        std::vector<float> values(tile * static_cast<std::size_t>(channels));
        read = file.input->read_tiles(0, 0, spec.x, std::min(spec.x + spec.tile_width, spec.x + spec.width), spec.y,
                                      std::min(spec.y + spec.tile_height, spec.y + spec.height), spec.z,
                                      spec.z + std::max(1, std::min(spec.tile_depth, spec.depth)), 0, channels,
                                      OIIO::TypeDesc::FLOAT, values.data());
    } else {
        // A strip file decodes only its first scanline: width times colour_channels floats.
        std::vector<float> values(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(channels));
        read = file.input->read_scanlines(0, 0, spec.y, spec.y + 1, spec.z, 0, channels, OIIO::TypeDesc::FLOAT,
                                          values.data());
    }
    if (!read || file.input->has_error())
        throw FileError(cannotRead(ImageFileKind::Tiff, file.input->geterror()));
}

}  // namespace

StoredImage readWithOpenImageIo(const ImageFileSource& source, ImageFileKind kind) {
    OpenFile file = openFile(source, kind);
    // The primaries are Rec. 709 unless a Radiance header named others. An empty result means they
    // span no colour space.
    const std::optional<RgbToXyzMatrix> to_xyz = rgbToXyzMatrix(file.primaries);
    if (!to_xyz)
        throw FileError(cannotRead(kind, "its PRIMARIES describe no colour space"));

    if (kind == ImageFileKind::Tiff &&
        largestTiffExpansion(file.input->spec().get_int_attribute("tiff:compression", 1)) == 0.0)
        readFirstBlock(file);

    StoredImage loaded;
    loaded.info = file.info;
    loaded.to_xyz = to_xyz;
    // Allocated only after the header checks and the TIFF trial have passed.
    loaded.values = Image(loaded.info.width, loaded.info.height);
    Image& image = loaded.values;
    // OpenImageIO writes colour_channels floats into each Colour3f, and rows lie one image width
    // of pixels apart. A grey file fills only r.
    const OIIO::stride_t x_stride = sizeof(Colour3f);
    const OIIO::stride_t y_stride = x_stride * image.getWidth();
    // OpenImageIO's TIFF reader can report a failed strip while read_image succeeds: its
    // error flag decides.
    const bool read =
        file.input->read_image(0, 0, 0, file.colour_channels, OIIO::TypeDesc::FLOAT, image.data(), x_stride, y_stride);
    if (!read || file.input->has_error())
        throw FileError(cannotRead(kind, file.input->geterror()));
    // Copying the red float to green and blue makes each grey pixel neutral.
    if (file.colour_channels == 1) {
        Colour3f* p = image.data();
        const long long n = static_cast<long long>(image.numPixels());
#pragma omp parallel for schedule(static)
        for (long long i = 0; i < n; ++i)
            p[i].g = p[i].b = p[i].r;
    }
    return loaded;
}

// Opens and checks the header only. No pixel and no TIFF trial block is decoded.
ImageFileInfo readInfoWithOpenImageIo(const ImageFileSource& source, ImageFileKind kind) {
    return openFile(source, kind).info;
}

}  // namespace pellax
