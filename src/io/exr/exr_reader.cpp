#include "io/exr/exr_reader.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>

#include "colour/linear_srgb.h"
#include "colour/rgb_to_xyz.h"
#include "core/pixel_value_limits.h"
#include "io/exr/exr_contents.h"
#include "io/exr/exr_file_stream.h"
#include "io/exr/exr_library.h"
#include "io/exr/exr_memory_stream.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// Rows of the data window taken at a time when they cannot go straight into the picture.
constexpr std::int64_t STRIP_ROWS = 256;

ImageFileInfo describe(const ExrContents& contents, const ExrLayer& layer) {
    const ExrPart& part = contents.parts[static_cast<std::size_t>(layer.part)];
    ImageFileInfo info;
    info.kind = ImageFileKind::OpenExr;
    info.width = static_cast<int>(part.display_window.width());
    info.height = static_cast<int>(part.display_window.height());
    info.channels = listText(layer.channels);
    info.channel_type = layer.channel_type;
    info.compression = part.compression;
    info.layer = layer.name;
    info.layers = exrLayerNames(contents);
    info.default_white_x = D65_WHITE_X;
    info.default_white_y = D65_WHITE_Y;
    info.chromaticities = part.chromaticities;
    // The white a file states is its neutral: the white balance starts from it (and adapts it
    // to the display's D65) unless the user picks another. D65 stays the display's own.
    if (part.chromaticities && !sameWhite(part.chromaticities->white, D65_WHITE)) {
        info.default_white_x = static_cast<float>(part.chromaticities->white.x);
        info.default_white_y = static_cast<float>(part.chromaticities->white.y);
    }
    info.white_luminance = part.white_luminance;
    return info;
}

std::unique_ptr<Imf::IStream> openStream(const ImageFileSource& source) {
    if (source.in_memory)
        return std::make_unique<ExrMemoryStream>(source.name, source.bytes, source.size);
    return std::make_unique<ExrFileStream>(source);
}

ExrWindow windowOf(const Imath::Box2i& box) {
    ExrWindow w;
    w.min_x = box.min.x;
    w.min_y = box.min.y;
    w.max_x = box.max.x;
    w.max_y = box.max.y;
    return w;
}

bool operator!=(const ExrWindow& a, const ExrWindow& b) {
    return a.min_x != b.min_x || a.min_y != b.min_y || a.max_x != b.max_x || a.max_y != b.max_y;
}

// The core library read the headers that were checked and the picture was sized from; the
// C++ library, which decodes, reads them again. Where a damaged header reads differently
// in the two, the decoder would fill a picture of another size: refused.
void requireSameHeader(const ExrPart& part, const Imf::Header& header) {
    const auto disagree = [](const std::string& what) {
        return FileError("the OpenEXR file's header is damaged: OpenEXR's two readers of it disagree on its " + what);
    };
    if (windowOf(header.dataWindow()) != part.data_window)
        throw disagree("data window");
    if (windowOf(header.displayWindow()) != part.display_window)
        throw disagree("display window");
    if (static_cast<int>(header.compression()) != part.compression_code)
        throw disagree("compression");
    if (header.hasTileDescription() != part.tiled)
        throw disagree("layout (tiles or scanlines)");
    std::size_t count = 0;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it, ++count) {
        if (count >= part.channels.size() || part.channels[count].name != it.name() ||
            static_cast<int>(part.channels[count].type) != static_cast<int>(it.channel().type) ||
            part.channels[count].x_sampling != it.channel().xSampling ||
            part.channels[count].y_sampling != it.channel().ySampling)
            throw disagree("channels");
    }
    if (count != part.channels.size())
        throw disagree("channels");
}

// Reads data-window rows y0..y1 into dest, which holds the pixel (data min x, y0) and has
// `stride` pixels from row to row.
using RowReader = std::function<void(int y0, int y1, Colour3f* dest, std::size_t stride)>;

// Fills the picture (the display window) from the data window, both as the decoder's own
// header gives them: rows and columns of the data window inside the display window, black
// elsewhere. The picture must be the display window's size: what the decoder writes is
// checked against it before anything is decoded.
void fillDisplayWindow(const ExrWindow& data, const ExrWindow& display, const RowReader& read_rows, Image& image) {
    if (image.getWidth() != display.width() || image.getHeight() != display.height())
        throw FileError("the OpenEXR file's header is damaged: its display window is not the size it was read as");
    const std::int64_t x0 = std::max(data.min_x, display.min_x), x1 = std::min(data.max_x, display.max_x);
    const std::int64_t y0 = std::max(data.min_y, display.min_y), y1 = std::min(data.max_y, display.max_y);
    const std::size_t width = static_cast<std::size_t>(image.getWidth());
    const Colour3f black(0.0f, 0.0f, 0.0f);
    for (int y = 0; y < image.getHeight(); ++y) {
        Colour3f* row = image.row(y);
        const std::int64_t file_y = display.min_y + y;
        if (file_y < y0 || file_y > y1 || x0 > x1) {
            std::fill(row, row + width, black);
        } else {
            std::fill(row, row + (x0 - display.min_x), black);
            std::fill(row + (x1 - display.min_x + 1), row + width, black);
        }
    }
    if (x0 > x1 || y0 > y1)
        return;

    if (data.min_x >= display.min_x && data.max_x <= display.max_x) {
        // Every column of the data lies in the picture: decode in one go, straight into it.
        Colour3f* dest = image.row(static_cast<int>(y0 - display.min_y)) + (data.min_x - display.min_x);
        read_rows(static_cast<int>(y0), static_cast<int>(y1), dest, width);
        return;
    }
    const std::size_t data_width = static_cast<std::size_t>(data.width());
    std::vector<Colour3f> strip(data_width * static_cast<std::size_t>(std::min(STRIP_ROWS, y1 - y0 + 1)));
    for (std::int64_t top = y0; top <= y1; top += STRIP_ROWS) {
        const std::int64_t bottom = std::min(y1, top + STRIP_ROWS - 1);
        read_rows(static_cast<int>(top), static_cast<int>(bottom), strip.data(), data_width);
        for (std::int64_t y = top; y <= bottom; ++y) {
            const Colour3f* from = strip.data() + static_cast<std::size_t>(y - top) * data_width + (x0 - data.min_x);
            std::copy(from, from + (x1 - x0 + 1),
                      image.row(static_cast<int>(y - display.min_y)) + (x0 - display.min_x));
        }
    }
}

// R, G, B, or the layer's sources (one copied to all three; a missing third is 0), decoded
// as float by the general reader.
RowReader channelReader(Imf::InputPart& input, const ExrWindow& data, const ExrLayer& layer) {
    return [&input, data, &layer](int y0, int y1, Colour3f* dest, std::size_t stride) {
        const Imath::V2i origin(static_cast<int>(data.min_x), y0);
        const std::int64_t width = data.width(), height = y1 - y0 + 1;
        const std::size_t x_stride = sizeof(Colour3f), y_stride = stride * sizeof(Colour3f);
        const std::vector<std::string> names =
            layer.mode == ExrLayerMode::Rgb
                ? std::vector<std::string>{layer.prefix + "R", layer.prefix + "G", layer.prefix + "B"}
                : layer.sources;
        float* const slices[3] = {&dest->r, &dest->g, &dest->b};
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < names.size() && c < 3; ++c)
            frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, slices[c], origin, width, height, x_stride, y_stride));
        input.setFrameBuffer(frame);
        input.readPixels(y0, y1);
        if (names.size() >= 3)
            return;
        for (std::int64_t y = 0; y < height; ++y) {
            Colour3f* row = dest + static_cast<std::size_t>(y) * stride;
            for (std::int64_t x = 0; x < width; ++x) {
                if (names.size() == 1)
                    row[x].g = row[x].b = row[x].r;
                else
                    row[x].b = 0.0f;
            }
        }
    };
}

// Luminance with subsampled chroma, turned into RGB by OpenEXR's own filter.
RowReader lumaChromaReader(Imf::RgbaInputFile& input, const ExrWindow& data) {
    return [&input, data](int y0, int y1, Colour3f* dest, std::size_t stride) {
        const std::size_t width = static_cast<std::size_t>(data.width());
        const std::size_t height = static_cast<std::size_t>(y1 - y0 + 1);
        std::vector<Imf::Rgba> rows(width * height);
        // The library addresses pixel (x, y) at base + x + y * width.
        const std::intptr_t origin =
            static_cast<std::intptr_t>(data.min_x) + static_cast<std::intptr_t>(y0) * static_cast<std::intptr_t>(width);
        Imf::Rgba* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::intptr_t>(rows.data()) -
                                                       origin * static_cast<std::intptr_t>(sizeof(Imf::Rgba)));
        input.setFrameBuffer(base, 1, width);
        input.readPixels(y0, y1);
        for (std::size_t y = 0; y < height; ++y) {
            const Imf::Rgba* from = rows.data() + y * width;
            Colour3f* to = dest + y * stride;
            for (std::size_t x = 0; x < width; ++x)
                to[x] = Colour3f(from[x].r, from[x].g, from[x].b);
        }
    };
}

void decode(const ImageFileSource& source, const ExrContents& contents, const ExrLayer& layer, Image& image) {
    setUpOpenExrLibrary();
    const ExrPart& part = contents.parts[static_cast<std::size_t>(layer.part)];
    std::unique_ptr<Imf::IStream> stream = openStream(source);
    if (layer.mode == ExrLayerMode::LuminanceChroma) {
        if (layer.part != 0)
            throw FileError(
                "the OpenEXR file keeps its luminance-chroma picture in a part other than the first, "
                "which Pellax cannot read");
        const std::string name = layer.prefix.empty() ? std::string() : layer.prefix.substr(0, layer.prefix.size() - 1);
        Imf::RgbaInputFile input(*stream, name);
        requireSameHeader(part, input.header());
        fillDisplayWindow(windowOf(input.dataWindow()), windowOf(input.displayWindow()),
                          lumaChromaReader(input, windowOf(input.dataWindow())), image);
    } else {
        Imf::MultiPartInputFile file(*stream);
        if (static_cast<std::size_t>(file.parts()) != contents.parts.size())
            throw FileError("the OpenEXR file's header is damaged: OpenEXR's two readers of it disagree on its parts");
        Imf::InputPart input(file, layer.part);
        requireSameHeader(part, input.header());
        const ExrWindow data = windowOf(input.header().dataWindow());
        fillDisplayWindow(data, windowOf(input.header().displayWindow()), channelReader(input, data, layer), image);
    }
}

// The layer's A channel, read as a grey layer of it would be; empty when it has none.
std::vector<float> decodeAlpha(const ImageFileSource& source, const ExrContents& contents, const ExrLayer& layer) {
    const ExrPart& part = contents.parts[static_cast<std::size_t>(layer.part)];
    const std::string name = layer.prefix + "A";
    if (std::find(layer.channels.begin(), layer.channels.end(), name) == layer.channels.end())
        return {};
    ExrLayer alpha = layer;
    alpha.mode = ExrLayerMode::Channels;
    alpha.sources = {name};
    Image grey(static_cast<int>(part.display_window.width()), static_cast<int>(part.display_window.height()));
    decode(source, contents, alpha, grey);
    limitPixelValues(grey.data(), grey.numPixels());
    std::vector<float> values(grey.numPixels());
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = grey.data()[k].r;
    return values;
}

}  // namespace

StoredImage readExrFile(const ImageFileSource& source, const ImageLoadOptions& options) {
    const ExrContents contents = readExrContents(source);
    const ExrLayer layer = chooseExrLayer(contents, options.layer);
    const ExrPart& part = contents.parts[static_cast<std::size_t>(layer.part)];
    const std::optional<RgbToXyzMatrix> to_xyz = rgbToXyzMatrix(part.chromaticities.value_or(REC709_PRIMARIES));
    if (!to_xyz)
        throw FileError("the OpenEXR file's chromaticities describe no colour space");

    checkExrPixelData(source, contents, layer.part);

    StoredImage stored;
    stored.info = describe(contents, layer);
    stored.to_xyz = to_xyz;
    stored.values = Image(stored.info.width, stored.info.height);
    try {
        decode(source, contents, layer, stored.values);
        if (options.alpha)
            stored.alpha = decodeAlpha(source, contents, layer);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const FileError&) {
        throw;
    } catch (const std::exception& e) {
        throw FileError(std::string("the OpenEXR file cannot be read: ") + e.what());
    }
    return stored;
}

ImageFileInfo readExrFileInfo(const ImageFileSource& source, const std::string& layer_name) {
    const ExrContents contents = readExrContents(source);
    return describe(contents, chooseExrLayer(contents, layer_name));
}

}  // namespace pellax
