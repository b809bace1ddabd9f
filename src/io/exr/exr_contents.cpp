/*
 * Reads an OpenEXR file's parts, channels and chunk tables through the OpenEXR core library, which
 * fetches its bytes from an ImageFileSource. It turns them into layers that the reader chooses
 * among by name. readExrContents first has scanExrHeaders find the chunk tables. It then asks the
 * core library for each part's windows, compression and channels, and refuses sizes over the
 * limits and headers that claim more chunks than the file can hold. checkExrPixelData reads the
 * chunk tables to measure one part's stored blocks, and refuses a header whose pixels those blocks
 * could not decode to. exrLayers groups each part's channels by dotted prefix, and chooseExrLayer
 * picks the layer to show, by default or by name.
 */
#include "io/exr/exr_contents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <OpenEXR/openexr.h>

#include "core/image_size_limits.h"
#include "io/exr/exr_header_scan.h"
#include "io/image_file_info.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// The bytes the core library reads, and the first error it reports.
struct CoreStream {
    const ImageFileSource* source = nullptr;
    // keepError fills this only once; fail prefers it to the library's generic text for a result
    // code.
    std::string error;
};

int64_t readBytes(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                  exr_stream_error_func_ptr_t) {
    const CoreStream& stream = *static_cast<CoreStream*>(user);
    // A short read at the file's end comes back as a smaller count rather than a thrown error.
    return static_cast<int64_t>(readSourceBytes(*stream.source, offset, buffer, static_cast<std::size_t>(size)));
}

int64_t querySize(exr_const_context_t, void* user) {
    return static_cast<int64_t>(static_cast<CoreStream*>(user)->source->size);
}

void keepError(exr_const_context_t context, exr_result_t, const char* message) {
    void* user = nullptr;
    // The stream is fetched from the context's user data, because the error callback has no user
    // pointer of its own.
    if (exr_get_user_data(context, &user) == EXR_ERR_SUCCESS && user) {
        CoreStream& stream = *static_cast<CoreStream*>(user);
        if (stream.error.empty() && message)
            stream.error = message;
    }
}

// Closes the core library's context however the reading ends.
struct ContextCloser {
    exr_context_t context = nullptr;
    // Runs on every exit from readExrContents, thrown FileErrors included.
    ~ContextCloser() {
        if (context)
            exr_finish(&context);
    }
};

const char* const DEEP_DATA_TEXT =
    "the OpenEXR file holds deep data (many samples per pixel), which Pellax does not show";

const char* compressionName(exr_compression_t compression) {
    // Indexed by the core library's compression codes, from 0 for none through 9 for DWAB; any
    // other code gives "unknown".
    static const char* const NAMES[] = {"none", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};
    const int k = static_cast<int>(compression);
    return k >= 0 && k < static_cast<int>(sizeof NAMES / sizeof NAMES[0]) ? NAMES[k] : "unknown";
}

const char* pixelTypeName(ExrPixelType type) {
    switch (type) {
    case ExrPixelType::Uint:
        return "uint";
    case ExrPixelType::Half:
        return "half";
    case ExrPixelType::Float:
        return "float";
    }
    return "?";
}

// Channel "diffuse.R" is channel "R" of layer "diffuse." (everything up to the last dot).
std::string prefixOf(const std::string& channel) {
    const std::size_t dot = channel.find_last_of('.');
    // "a.b.R" gives "a.b."; a name with no dot gives "", the part's unprefixed group.
    return dot == std::string::npos ? std::string() : channel.substr(0, dot + 1);
}

// `own` is the layer's name within its part: "" for the part's default layer.
std::string layerName(const ExrContents& contents, const ExrPart& part, const std::string& own) {
    // The part's name is used only in a file of several parts: part "beauty" with own "diffuse"
    // gives "beauty.diffuse", in a one-part file just "diffuse", and an empty result becomes
    // "default".
    std::string name = contents.parts.size() > 1 ? part.name : std::string();
    if (!own.empty())
        name += (name.empty() ? "" : ".") + own;
    return name.empty() ? "default" : name;
}

// The part's channels grouped by layer prefix, each group in the order of the prefixes.
std::map<std::string, std::vector<const ExrChannel*>> prefixGroupsOf(const ExrPart& part) {
    // A std::map orders the groups by prefix, so "" comes first. Within a group the channels keep
    // their stored order, and the pointers stay valid while part is unchanged.
    std::map<std::string, std::vector<const ExrChannel*>> groups;
    for (const ExrChannel& channel : part.channels)
        groups[prefixOf(channel.name)].push_back(&channel);
    return groups;
}

// Colour channels first, in the order a reader expects them; the rest by name.
constexpr int OTHER_CHANNEL_RANK = 7;
int channelRank(const std::string& base) {
    // Ranks 0 to 2 are R, G and B, 3 is Y, 4 and 5 are RY and BY, and 6 is A; isRgb,
    // isLuminanceOrChroma and isColour test these ranges.
    static const char* const ORDER[] = {"R", "G", "B", "Y", "RY", "BY", "A"};
    for (int k = 0; k < OTHER_CHANNEL_RANK; ++k)
        if (base == ORDER[k])
            return k;
    return OTHER_CHANNEL_RANK;
}

bool isRgb(int rank) {
    return rank < 3;
}
bool isLuminanceOrChroma(int rank) {
    return rank >= 3 && rank < 6;
}
bool isColour(int rank) {
    return rank < OTHER_CHANNEL_RANK;
}

// "half", "float", "half, float": the types among `channels`.
std::string channelTypeText(const std::vector<const ExrChannel*>& channels) {
    bool types[3] = {false, false, false};
    for (const ExrChannel* channel : channels)
        types[static_cast<int>(channel->type)] = true;
    std::string text;
    for (ExrPixelType type : {ExrPixelType::Half, ExrPixelType::Float, ExrPixelType::Uint}) {
        if (types[static_cast<int>(type)])
            text += (text.empty() ? "" : ", ") + std::string(pixelTypeName(type));
    }
    return text;
}

// The layer of `channels` (all sharing `prefix`), named `own` within its part.
ExrLayer makeLayer(const ExrContents& contents, int part_index, const std::string& prefix, const std::string& own,
                   std::vector<const ExrChannel*> channels) {
    // Ranks use the name without the layer's prefix, so "diffuse.R" ranks as R.
    const auto rank = [&](const ExrChannel* channel) {
        return channelRank(channel->name.substr(prefix.size()));
    };
    bool rgb = false, luminance = false, chroma = false, other = false;
    for (const ExrChannel* channel : channels) {
        const int r = rank(channel);
        rgb = rgb || isRgb(r);
        luminance = luminance || r == 3;
        chroma = chroma || r == 4 || r == 5;
        // A counts as colour here, so Y with A still makes a luminance layer, while Y with Z makes
        // a Channels layer.
        other = other || !isColour(r);
    }
    ExrLayer layer;
    layer.part = part_index;
    layer.prefix = prefix;
    // Any of R, G or B makes the layer Rgb, whatever else it holds; Y, alone or with RY, BY and A,
    // makes Luminance or LuminanceChroma.
    layer.mode = rgb                   ? ExrLayerMode::Rgb
                 : luminance && !other ? (chroma ? ExrLayerMode::LuminanceChroma : ExrLayerMode::Luminance)
                                       : ExrLayerMode::Channels;
    std::vector<const ExrChannel*> colour;
    if (layer.mode == ExrLayerMode::Channels) {
        // By name, as stored; alpha makes colour only in a layer of nothing else.
        for (const ExrChannel* channel : channels) {
            layer.channels.push_back(channel->name);
            // Sources are the first three channels in stored order, skipping A unless it is the
            // layer's only channel: {Z, A} shows Z, and {A} shows A.
            if (rank(channel) != 6 || channels.size() == 1)
                colour.push_back(channel);
        }
        colour.resize(std::min<std::size_t>(colour.size(), 3));
        for (const ExrChannel* channel : colour)
            layer.sources.push_back(channel->name);
    } else {
        // The sort is stable, so colour channels come first in R, G, B, Y, RY, BY, A order and the
        // rest keep their stored order.
        std::stable_sort(channels.begin(), channels.end(),
                         [&](const ExrChannel* a, const ExrChannel* b) { return rank(a) < rank(b); });
        for (const ExrChannel* channel : channels) {
            layer.channels.push_back(channel->name);
            const int r = rank(channel);
            // In Rgb mode a Y channel is listed among the channels but is not a colour source.
            if (layer.mode == ExrLayerMode::Rgb ? isRgb(r) : isLuminanceOrChroma(r))
                colour.push_back(channel);
        }
        // Only Luminance names a source here; Rgb and LuminanceChroma leave sources empty.
        if (layer.mode == ExrLayerMode::Luminance)
            layer.sources = {prefix + "Y"};
    }
    // The type text covers only the channels chosen as colour.
    layer.channel_type = channelTypeText(colour);
    layer.name = layerName(contents, contents.parts[static_cast<std::size_t>(part_index)], own);
    return layer;
}

// The layers of one part (see ExrLayer).
std::vector<ExrLayer> layersOfPart(const ExrContents& contents, int part_index) {
    std::vector<ExrLayer> layers;
    for (const auto& [prefix, channels] : prefixGroupsOf(contents.parts[static_cast<std::size_t>(part_index)])) {
        if (!prefix.empty()) {
            // A prefixed group makes one layer, named by its prefix without the dot: "diffuse."
            // gives "diffuse".
            layers.push_back(makeLayer(contents, part_index, prefix, prefix.substr(0, prefix.size() - 1), channels));
            continue;
        }
        std::vector<const ExrChannel*> colour, others;
        bool has_colour = false;
        for (const ExrChannel* channel : channels) {
            const int rank = channelRank(channel->name);
            // The unprefixed group is split only when it holds R, G, B or Y; RY, BY or A alone do
            // not split it.
            has_colour = has_colour || isRgb(rank) || rank == 3;
            (isColour(rank) ? colour : others).push_back(channel);
        }
        if (!has_colour) {
            layers.push_back(makeLayer(contents, part_index, prefix, "", channels));
            continue;
        }
        // The default layer takes the colour-ranked channels, A included, and each other channel
        // becomes a layer named after it: R, G, B, A and Z give the default layer and "Z".
        layers.push_back(makeLayer(contents, part_index, prefix, "", colour));
        for (const ExrChannel* channel : others)
            layers.push_back(makeLayer(contents, part_index, prefix, channel->name, {channel}));
    }
    return layers;
}

bool showsColour(const ExrLayer& layer) {
    return layer.mode != ExrLayerMode::Channels;
}

ExrWindow windowOf(const exr_attr_box2i_t& box) {
    ExrWindow w;
    w.min_x = box.min.x;
    w.min_y = box.min.y;
    w.max_x = box.max.x;
    w.max_y = box.max.y;
    return w;
}

}  // namespace

ExrContents readExrContents(const ImageFileSource& source) {
    // Scanned first, because the chunk tables' offset comes from this scan rather than from the
    // core library.
    const ExrHeaderLayout layout = scanExrHeaders(source);
    CoreStream stream;
    stream.source = &source;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &stream;
    init.read_fn = readBytes;
    init.size_fn = querySize;
    init.error_handler_fn = keepError;
    // The core library refuses image and tile sides over Pellax's limit itself, before the checks
    // below.
    init.max_image_width = static_cast<int>(MAX_IMAGE_SIDE);
    init.max_image_height = static_cast<int>(MAX_IMAGE_SIDE);
    init.max_tile_width = static_cast<int>(MAX_IMAGE_SIDE);
    init.max_tile_height = static_cast<int>(MAX_IMAGE_SIDE);

    ContextCloser closer;
    const auto fail = [&](exr_result_t result) {
        const std::string reason = stream.error.empty() ? exr_get_default_error_message(result) : stream.error;
        return FileError("the OpenEXR file cannot be read: " + reason);
    };
    exr_result_t result = exr_start_read(&closer.context, source.name.c_str(), &init);
    if (result != EXR_ERR_SUCCESS)
        throw fail(result);
    // The core library may go on past a header it could not parse, with defaults for what
    // it did not find, which the C++ library would not share.
    if (!stream.error.empty())
        throw FileError("the OpenEXR file's header is damaged: " + stream.error);

    int count = 0;
    if ((result = exr_get_count(closer.context, &count)) != EXR_ERR_SUCCESS)
        throw fail(result);
    ExrContents contents;
    contents.chunk_tables = layout.chunk_tables;
    std::uint64_t chunks = 0;
    for (int p = 0; p < count; ++p) {
        ExrPart part;
        const char* name = nullptr;
        if (exr_get_name(closer.context, p, &name) == EXR_ERR_SUCCESS && name)
            part.name = name;
        exr_storage_t storage;
        exr_attr_box2i_t data_window, display_window;
        exr_compression_t compression;
        const exr_attr_chlist_t* channels = nullptr;
        int32_t part_chunks = 0;
        if ((result = exr_get_storage(closer.context, p, &storage)) != EXR_ERR_SUCCESS ||
            (result = exr_get_data_window(closer.context, p, &data_window)) != EXR_ERR_SUCCESS ||
            (result = exr_get_display_window(closer.context, p, &display_window)) != EXR_ERR_SUCCESS ||
            (result = exr_get_compression(closer.context, p, &compression)) != EXR_ERR_SUCCESS ||
            (result = exr_get_channels(closer.context, p, &channels)) != EXR_ERR_SUCCESS ||
            (result = exr_get_chunk_count(closer.context, p, &part_chunks)) != EXR_ERR_SUCCESS)
            throw fail(result);
        part.deep = storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED;
        part.tiled = storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED;
        // A negative chunk count from the library is taken as none.
        part.chunks = std::max(0, part_chunks);
        part.compression_code = static_cast<int>(compression);
        part.data_window = windowOf(data_window);
        part.display_window = windowOf(display_window);
        part.compression = compressionName(compression);
        for (int c = 0; channels && c < channels->num_channels; ++c) {
            const exr_attr_chlist_entry_t& entry = channels->entries[c];
            ExrChannel channel;
            channel.name.assign(entry.name.str, static_cast<std::size_t>(std::max(0, entry.name.length)));
            const int type = static_cast<int>(entry.pixel_type);
            // A pixel type outside 0..2 is read as type code 1, which keeps channelTypeText's
            // index in range.
            channel.type = static_cast<ExrPixelType>(type >= 0 && type <= 2 ? type : 1);
            channel.x_sampling = entry.x_sampling;
            channel.y_sampling = entry.y_sampling;
            part.channels.push_back(channel);
        }
        exr_attr_chromaticities_t chromaticities;
        // Chromaticities stay unset when the part has none; whiteLuminance is kept only when it is
        // finite and above zero.
        if (exr_attr_get_chromaticities(closer.context, p, "chromaticities", &chromaticities) == EXR_ERR_SUCCESS) {
            part.chromaticities = RgbPrimaries{{chromaticities.red_x, chromaticities.red_y},
                                               {chromaticities.green_x, chromaticities.green_y},
                                               {chromaticities.blue_x, chromaticities.blue_y},
                                               {chromaticities.white_x, chromaticities.white_y}};
        }
        float white_luminance = 0.0f;
        if (exr_attr_get_float(closer.context, p, "whiteLuminance", &white_luminance) == EXR_ERR_SUCCESS &&
            std::isfinite(white_luminance) && white_luminance > 0.0f)
            part.white_luminance = white_luminance;
        if (part.data_window.width() < 1 || part.data_window.height() < 1 || part.display_window.width() < 1 ||
            part.display_window.height() < 1)
            throw FileError("the OpenEXR file cannot be read: it has an empty data or display window");
        // The display window is checked as well as the data window, since the picture is framed to
        // it.
        if (!imageSizeAllowed(part.display_window.width(), part.display_window.height()))
            throw FileError(imageTooLargeText(part.display_window.width(), part.display_window.height()));
        if (!imageSizeAllowed(part.data_window.width(), part.data_window.height()))
            throw FileError(imageTooLargeText(part.data_window.width(), part.data_window.height()));
        // Clamped counts are summed over all parts for the table check below: 1,000,000 chunks
        // need 8,000,000 bytes of tables, so a 1 MB file that claims them is refused.
        chunks += static_cast<std::uint64_t>(std::max(0, part_chunks));
        contents.parts.push_back(std::move(part));
    }
    // Every chunk has an 8-byte entry in the offset tables, which the decoder allocates
    // from the header: a header that claims more than the file can hold is refused here.
    if (chunks * 8 > source.size)
        throw FileError("the OpenEXR file is truncated: its header describes " + std::to_string(chunks) +
                        " blocks of pixels, more than its " + std::to_string(source.size) + " bytes can hold");
    return contents;
}

namespace {

// The most a byte of a part's data decodes to with each compression, from the codecs' own
// formats. A block is stored as it is where compressing would not make it smaller, so no
// block decodes to more than this many times its length. RLE: a run of 128 bytes in two.
// ZIP, ZIPS: zlib's 1032:1. PIZ: its Huffman stage codes a run of 256 16-bit values in 10
// bits at best (about 410:1). PXR24: 24 bits a float, then zlib. B44, B44A: a flat 4 x 4
// block of halves (32 bytes) in 3. DWAA, DWAB: a run-length stage before zlib (64 x 1032).
double largestExrExpansion(int compression) {
    switch (compression) {
    case EXR_COMPRESSION_NONE:
        return 1.0;
    case EXR_COMPRESSION_RLE:
        return 64.0;
    case EXR_COMPRESSION_ZIPS:
    case EXR_COMPRESSION_ZIP:
        return 1032.0;
    case EXR_COMPRESSION_PIZ:
        return 512.0;
    case EXR_COMPRESSION_PXR24:
        return 1032.0 * 4.0 / 3.0;
    case EXR_COMPRESSION_B44:
    case EXR_COMPRESSION_B44A:
        return 11.0;
    // Codes not listed here, DWAA and DWAB among them, get the largest bound, 64 times zlib's.
    default:
        return 66048.0;
    }
}

// Byte 0 is the lowest, so the tables' little-endian offsets read the same whatever the host's
// byte order.
std::uint64_t littleEndian64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    return v;
}

}  // namespace

void checkExrPixelData(const ImageFileSource& source, const ExrContents& contents, int part_index) {
    const ExrPart& part = contents.parts[static_cast<std::size_t>(part_index)];
    const std::int64_t data_pixels = part.data_window.width() * part.data_window.height();
    const std::int64_t display_pixels = part.display_window.width() * part.display_window.height();
    // A display window may exceed the data window by up to MAX_PADDED_PIXELS, or EXR_PADDING_RATIO
    // times the data pixels, whichever is larger; anything more is refused here.
    if (display_pixels > std::max(MAX_PADDED_PIXELS, EXR_PADDING_RATIO * data_pixels))
        throw FileError("the OpenEXR file's display window (" + std::to_string(part.display_window.width()) + " x " +
                        std::to_string(part.display_window.height()) + ") is far larger than its data window (" +
                        std::to_string(part.data_window.width()) + " x " + std::to_string(part.data_window.height()) +
                        "): Pellax frames data with black up to " + std::to_string(MAX_PADDED_PIXELS) + " pixels, or " +
                        std::to_string(EXR_PADDING_RATIO) + " times the data window");

    // Every part's table, to find where each block ends: where the next one begins.
    std::uint64_t total = 0;
    std::uint64_t first = 0;  // the part's first entry
    // The parts' tables lie back to back from chunk_tables in part order, so first is the sum of
    // the earlier parts' counts.
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
        if (static_cast<int>(p) == part_index)
            first = total;
        total += static_cast<std::uint64_t>(contents.parts[p].chunks);
    }
    // When contents came from readExrContents, total * 8 is at most the file's size, and so is
    // this buffer.
    std::vector<unsigned char> table(static_cast<std::size_t>(total * 8));
    if (readSourceBytes(source, contents.chunk_tables, table.data(), table.size()) != table.size())
        throw FileError("the OpenEXR file is truncated: it ends within its chunk tables");
    const std::uint64_t tables_end = contents.chunk_tables + table.size();
    std::vector<std::uint64_t> starts;
    starts.reserve(static_cast<std::size_t>(total) + 1);
    // A block can start only after the tables and before the end of the file.
    const auto inFile = [&](std::uint64_t offset) {
        return offset >= tables_end && offset < source.size;
    };
    for (std::uint64_t k = 0; k < total; ++k) {
        const std::uint64_t offset = littleEndian64(table.data() + 8 * k);
        if (inFile(offset))
            starts.push_back(offset);
    }
    // The file's size closes the list, so the last block ends at the file's end.
    starts.push_back(source.size);
    std::sort(starts.begin(), starts.end());

    std::int64_t missing = 0, shared = 0;
    double data_bytes = 0.0;
    std::vector<std::uint64_t> own;
    for (std::int64_t k = 0; k < part.chunks; ++k) {
        const std::uint64_t offset = littleEndian64(table.data() + 8 * (first + static_cast<std::uint64_t>(k)));
        if (!inFile(offset)) {
            ++missing;
            continue;
        }
        own.push_back(offset);
        // A block runs to the next greater start in any part: with starts 1000 and 1500 in a
        // 2000-byte file, each holds 500 bytes. upper_bound skips equal offsets, so a shared
        // offset is measured to the next distinct one.
        data_bytes += static_cast<double>(*std::upper_bound(starts.begin(), starts.end(), offset) - offset);
    }
    std::sort(own.begin(), own.end());
    // Each repeat of an offset counts as shared: three entries at one offset give shared 2.
    shared = own.end() - std::unique(own.begin(), own.end());
    if (missing > 0 || shared > 0)
        throw FileError("the OpenEXR file is incomplete or damaged: " + std::to_string(missing + shared) + " of the " +
                        std::to_string(part.chunks) + " blocks of pixels " +
                        (contents.parts.size() > 1 ? "of its part '" + printableName(part.name) + "' " : "") +
                        (missing > 0 ? "are missing (its chunk table places them outside the file)"
                                     : "share their place in the file with others"));
    // Deep parts stop after the table check; the size estimate below covers flat parts only.
    if (part.deep)
        return;

    double needed = 0.0;
    for (const ExrChannel& channel : part.channels) {
        // Half takes 2 bytes and float or uint 4; a subsampled channel counts floor(width /
        // x_sampling) by floor(height / y_sampling) samples.
        const double bytes = channel.type == ExrPixelType::Half ? 2.0 : 4.0;
        needed += bytes * std::floor(static_cast<double>(part.data_window.width()) / std::max(1, channel.x_sampling)) *
                  std::floor(static_cast<double>(part.data_window.height()) / std::max(1, channel.y_sampling));
    }
    // 1000 x 1000 RGB halves need 6,000,000 bytes, while 5,000 bytes of ZIP data can hold at most
    // 5,160,000, so such a file is refused.
    if (needed > largestExrExpansion(part.compression_code) * data_bytes)
        throw FileError("the OpenEXR file is truncated: its header describes " +
                        std::to_string(static_cast<unsigned long long>(needed)) + " bytes of pixels, more than its " +
                        std::to_string(static_cast<unsigned long long>(data_bytes)) + " bytes of " + part.compression +
                        "-compressed data can hold");
}

std::vector<ExrLayer> exrLayers(const ExrContents& contents) {
    std::vector<ExrLayer> layers;
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
        // Layers follow part order, and within a part layersOfPart's order, with prefix groups
        // sorted by prefix.
        std::vector<ExrLayer> part = layersOfPart(contents, static_cast<int>(p));
        layers.insert(layers.end(), part.begin(), part.end());
    }
    return layers;
}

std::vector<std::string> exrLayerNames(const ExrContents& contents) {
    std::vector<std::string> names;
    for (const ExrLayer& layer : exrLayers(contents))
        names.push_back(layer.name);
    return names;
}

ExrLayer chooseExrLayer(const ExrContents& contents) {
    // The first colour layer without a prefix wins; otherwise the first prefixed colour layer.
    // Layers of deep parts are never chosen.
    std::optional<ExrLayer> first_prefixed;
    // only_deep stays true only when the file has parts and all of them are deep, so a file with
    // no parts gets the no-colour message.
    bool only_deep = !contents.parts.empty();
    for (const ExrLayer& layer : exrLayers(contents)) {
        if (contents.parts[static_cast<std::size_t>(layer.part)].deep)
            continue;
        only_deep = false;
        if (!showsColour(layer))
            continue;
        if (layer.prefix.empty())
            return layer;
        if (!first_prefixed)
            first_prefixed = layer;
    }
    if (first_prefixed)
        return *first_prefixed;
    if (only_deep)
        throw FileError(DEEP_DATA_TEXT);
    throw FileError("the OpenEXR file has no colour channels (R, G, B or Y)");
}

ExrLayer chooseExrLayer(const ExrContents& contents, const std::string& name) {
    if (name.empty())
        return chooseExrLayer(contents);
    const std::vector<ExrLayer> layers = exrLayers(contents);
    const auto found = [&]() -> std::optional<ExrLayer> {
        // A name is tried as a full layer name, then as a part name, then as a layer's own name
        // within some part.
        for (const ExrLayer& layer : layers)
            if (layer.name == name)
                return layer;
        // A part's name: its default layer, by the same preferences as the file's.
        for (std::size_t p = 0; p < contents.parts.size(); ++p) {
            if (contents.parts[p].name != name)
                continue;
            std::optional<ExrLayer> best;
            // Colour without a prefix scores 0, colour with a prefix 1, channels without a prefix
            // 2, channels with a prefix 3; ties keep the earliest layer.
            const auto score = [](const ExrLayer& layer) {
                return (showsColour(layer) ? 0 : 2) + (layer.prefix.empty() ? 0 : 1);
            };
            for (const ExrLayer& layer : layers)
                if (layer.part == static_cast<int>(p) && (!best || score(layer) < score(*best)))
                    best = layer;
            if (best)
                return best;
        }
        // A layer's own name within a part.
        for (const ExrLayer& layer : layers) {
            const std::string& part = contents.parts[static_cast<std::size_t>(layer.part)].name;
            // With parts "beauty" and "aov", the name "diffuse" finds "beauty.diffuse" when no
            // layer is called "diffuse" outright.
            if (!part.empty() && layer.name == part + "." + name)
                return layer;
        }
        return std::nullopt;
    }();
    if (!found)
        throw FileError("the OpenEXR file has no layer '" + printableName(name) + "'; its layers are " +
                        listText(exrLayerNames(contents)));
    // A deep layer is refused only after it is found, so naming it gives the deep-data message
    // rather than "no layer".
    if (contents.parts[static_cast<std::size_t>(found->part)].deep)
        throw FileError(DEEP_DATA_TEXT);
    return *found;
}

}  // namespace pellax
