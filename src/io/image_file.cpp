#include "io/image_file.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sstream>

#include "colour/rgb_to_xyz.h"
#include "core/pixel_value_limits.h"
#include "io/claimed_pixel_data.h"
#include "io/exr/exr_reader.h"
#include "io/image_file_source.h"
#include "io/oiio/oiio_on_demand.h"
#include "io/omi/omi_file.h"
#include "util/file_descriptor_stream.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// The reader for a file: by its signature, else by its name; the .omi reader for the rest
// (.omi files have no signature, and its reader says best what is wrong with a file).
ImageFileKind kindToRead(const unsigned char* head, std::size_t size, const std::string& name) {
    if (const std::optional<ImageFileKind> by_content = imageFileKindOfContent(head, size))
        return *by_content;
    return imageFileKindOfName(name).value_or(ImageFileKind::Omi);
}

// A file named for a kind whose bytes do not show it is refused before its reader sees it.
void requireSignature(ImageFileKind kind, const unsigned char* head, std::size_t size) {
    if (kind != ImageFileKind::Omi && imageFileKindOfContent(head, size) != kind)
        throw FileError(std::string("the file is not a valid ") + imageFileKindName(kind) +
                        " file: it does not begin like one");
}

ImageFileInfo omiInfo(const OmiFile& header) {
    ImageFileInfo info;
    info.kind = ImageFileKind::Omi;
    const unsigned factor = header.supersample_factor;
    info.width = static_cast<int>(header.width / factor);
    info.height = static_cast<int>(header.height / factor);
    info.supersample_factor = static_cast<int>(factor);
    info.num_samples = header.num_samples;
    info.channels = "X, Y, Z";
    info.channel_type = "float";
    info.compression = "none";
    return info;
}

// A file on disk, opened once, and its first bytes for the choice of reader.
struct FileStart {
    ReadOnlyFile file;
    unsigned char head[FILE_SIGNATURE_BYTES] = {};
    std::size_t head_size = 0;
};

FileStart openFileStart(const std::string& path) {
    FileStart start{ReadOnlyFile::open(path)};
    const long long n = readFileAt(start.file.descriptor(), 0, start.head, sizeof start.head);
    if (n < 0)
        throw FileError(openForReadingText(path, errno));
    start.head_size = static_cast<std::size_t>(n);
    return start;
}

// .omi files hold XYZ: their stored values are the pipeline's.
StoredImage loadOmi(const std::string& path, std::istream& in) {
    StoredImage loaded;
    OmiFile header;
    header.read(loaded.values, in, path);
    const std::uint64_t non_finite = limitPixelValues(loaded.values.data(), loaded.values.numPixels());
    loaded.info = omiInfo(header);
    loaded.info.non_finite_pixels = non_finite;
    return loaded;
}

// Only an OpenEXR file has layers to choose from; the one picture of any other kind is its
// "default".
void requireLayers(ImageFileKind kind, const ImageLoadOptions& options) {
    if (kind != ImageFileKind::OpenExr && !options.layer.empty() && options.layer != "default")
        throw FileError("there is no layer '" + printableName(options.layer) +
                        "' to show: only OpenEXR files have layers, and this is a file of kind " +
                        imageFileKindName(kind));
}

// The readers, one row a kind, in the spirit of a viewer's list of image loaders: what reads
// a file's values, and what reads its header's facts. The kinds' names, extensions and
// signatures are in image_file_kind.cpp (the OpenImageIO module builds that table too,
// without these readers).
struct KindReader {
    ImageFileKind kind;
    StoredImage (*values)(const ImageFileSource& source, ImageFileKind kind, const ImageLoadOptions& options);
    ImageFileInfo (*info)(const ImageFileSource& source, ImageFileKind kind, const ImageLoadOptions& options);
};

StoredImage omiValues(const ImageFileSource& source, ImageFileKind, const ImageLoadOptions&) {
    if (source.in_memory) {
        std::istringstream in(std::string(reinterpret_cast<const char*>(source.bytes), source.size));
        return loadOmi(source.name, in);
    }
    FileDescriptorStreamBuffer buffer(source.fd);
    std::istream in(&buffer);
    return loadOmi(source.name, in);
}

// Pictures read through the OpenImageIO module: a header that claims more pixels than the
// file can hold is refused before the module loads.
StoredImage oiioValues(const ImageFileSource& source, ImageFileKind kind, const ImageLoadOptions&) {
    checkClaimedPixelData(source, kind);
    return readOiioFile(source, kind);
}

ImageFileInfo oiioInfo(const ImageFileSource& source, ImageFileKind kind, const ImageLoadOptions&) {
    checkClaimedPixelData(source, kind);
    return readOiioFileInfo(source, kind);
}

const KindReader& readerOf(ImageFileKind wanted) {
    static const KindReader readers[] = {
        {ImageFileKind::Omi, omiValues,
         [](const ImageFileSource& source, ImageFileKind kind, const ImageLoadOptions& options) {
             return omiValues(source, kind, options).info;
         }},
        {ImageFileKind::OpenExr,
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions& options) {
             return readExrFile(source, options);
         },
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions& options) {
             return readExrFileInfo(source, options.layer);
         }},
        {ImageFileKind::RadianceHdr, oiioValues, oiioInfo},
        {ImageFileKind::Pfm, oiioValues, oiioInfo},
        {ImageFileKind::Tiff, oiioValues, oiioInfo},
    };
    for (const KindReader& reader : readers) {
        if (reader.kind == wanted)
            return reader;
    }
    throw FileError(std::string("no reader for files of kind ") + imageFileKindName(wanted));
}

// The reader a file asks for, once its bytes show that kind and the options suit it.
const KindReader& chooseReader(const ImageFileSource& source, const unsigned char* head, std::size_t head_size,
                               const ImageLoadOptions& options, ImageFileKind& kind) {
    kind = kindToRead(head, head_size, source.name);
    requireSignature(kind, head, head_size);
    requireLayers(kind, options);
    return readerOf(kind);
}

// The stored values, not yet limited: the conversion to XYZ limits them as it goes.
StoredImage load(const ImageFileSource& source, const unsigned char* head, std::size_t head_size,
                 const ImageLoadOptions& options) {
    ImageFileKind kind;
    const KindReader& reader = chooseReader(source, head, head_size, options, kind);
    return reader.values(source, kind, options);
}

ImageFileSource fileSource(const std::string& path, const FileStart& start) {
    ImageFileSource source;
    source.name = path;
    source.size = static_cast<std::size_t>(start.file.size());
    source.fd = start.file.descriptor();
    return source;
}

}  // namespace

LoadedImage toLoadedImage(StoredImage stored) {
    // Limited here unless loadStoredImage has limited them: a limited pixel stays, and
    // counts nothing.
    if (stored.to_xyz) {
        stored.info.non_finite_pixels += limitPixelValues(stored.values.data(), stored.values.numPixels());
        convertRgbToXyz(*stored.to_xyz, stored.values);
    }
    return LoadedImage{std::move(stored.values), std::move(stored.info), std::move(stored.alpha)};
}

LoadedImage loadImageFile(const std::string& path, const ImageLoadOptions& options) {
    const FileStart start = openFileStart(path);
    return toLoadedImage(load(fileSource(path, start), start.head, start.head_size, options));
}

LoadedImage loadImageFileFromMemory(const unsigned char* bytes, std::size_t size, const std::string& name,
                                    const ImageLoadOptions& options) {
    ImageFileSource source;
    source.name = name;
    source.bytes = bytes;
    source.size = size;
    source.in_memory = true;
    return toLoadedImage(load(source, bytes, size, options));
}

StoredImage loadStoredImage(const std::string& path, const ImageLoadOptions& options) {
    const FileStart start = openFileStart(path);
    StoredImage stored = load(fileSource(path, start), start.head, start.head_size, options);
    if (stored.to_xyz)
        stored.info.non_finite_pixels = limitPixelValues(stored.values.data(), stored.values.numPixels());
    return stored;
}

ImageFileInfo readImageFileInfo(const std::string& path, const ImageLoadOptions& options) {
    const FileStart start = openFileStart(path);
    const ImageFileSource source = fileSource(path, start);
    ImageFileKind kind;
    const KindReader& reader = chooseReader(source, start.head, start.head_size, options, kind);
    return reader.info(source, kind, options);
}

}  // namespace pellax
