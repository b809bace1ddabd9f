#include "io/image_file.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sstream>

#include "colour/rgb_to_xyz.h"
#include "core/pixel_value_limits.h"
#include "io/claimed_pixel_data.h"
#ifdef PELLAX_HAVE_AVIF
#include "io/avif/avif_reader.h"
#endif
#ifdef PELLAX_HAVE_JXL
#include "io/jxl/jxl_reader.h"
#endif
#ifdef PELLAX_HAVE_HEIF
#include "io/heif/heif_reader.h"
#endif
#include "io/exr/exr_reader.h"
#include "io/image_file_source.h"
#include "io/oiio/oiio_on_demand.h"
#include "io/omi/omi_file.h"
#include "util/file_descriptor_stream.h"
#include "util/file_extension.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// "an AVIF", "a TIFF".
std::string withArticle(const std::string& name) {
    return (std::string("AEIOU").find(name.empty() ? 'x' : name[0]) != std::string::npos ? "an " : "a ") + name;
}

bool hasReader(ImageFileKind kind);

// ".omi, .exr, .hdr, ... files": those of the kinds this build reads.
std::string readableExtensionsText() {
    std::string text;
    for (const ImageFileKind kind : imageFileKinds()) {
        if (!hasReader(kind))
            continue;
        for (const std::string& extension : imageFileKindExtensions(kind))
            text += (text.empty() ? "." : ", .") + extension;
    }
    return text + " files";
}

// The reader for a file: by its signature, else by its name; the .omi reader for the rest
// (.omi files have no signature, and its reader says best what is wrong with a file).
// A file named with an extension of no kind is refused with what it is, when its bytes
// show a common format, and the extensions Pellax reads.
ImageFileKind kindToRead(const unsigned char* head, std::size_t size, const std::string& name) {
    if (const std::optional<ImageFileKind> by_content = imageFileKindOfContent(head, size))
        return *by_content;
    if (const std::optional<ImageFileKind> by_name = imageFileKindOfName(name))
        return *by_name;
    const std::optional<std::string> other = otherFileFormatOfContent(head, size);
    if (other || !lowerCaseExtension(name).empty())
        throw FileError("the file is " + (other ? *other + ", which Pellax does not read" : "of no kind Pellax reads") +
                        ": it reads " + readableExtensionsText());
    return ImageFileKind::Omi;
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

const KindReader* findReader(ImageFileKind wanted);

bool hasReader(ImageFileKind kind) {
    return findReader(kind) != nullptr;
}

const KindReader& readerOf(ImageFileKind wanted) {
    if (const KindReader* reader = findReader(wanted))
        return *reader;
    const std::string name = imageFileKindName(wanted);
    throw FileError("the file is " + withArticle(name) + " file, but this build has no " + name + " reader");
}

const KindReader* findReader(ImageFileKind wanted) {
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
#ifdef PELLAX_HAVE_AVIF
        {ImageFileKind::Avif,
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions& options) {
             return readAvifFile(source, options);
         },
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions&) {
             return readAvifFileInfo(source);
         }},
#endif
#ifdef PELLAX_HAVE_JXL
        {ImageFileKind::JpegXl,
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions& options) {
             return readJxlFile(source, options);
         },
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions&) {
             return readJxlFileInfo(source);
         }},
#endif
#ifdef PELLAX_HAVE_HEIF
        {ImageFileKind::Heif,
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions& options) {
             return readHeifFile(source, options);
         },
         [](const ImageFileSource& source, ImageFileKind, const ImageLoadOptions&) {
             return readHeifFileInfo(source);
         }},
#endif
    };
    for (const KindReader& reader : readers) {
        if (reader.kind == wanted)
            return &reader;
    }
    return nullptr;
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
