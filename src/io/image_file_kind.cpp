#include "io/image_file_kind.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "util/file_extension.h"

namespace pellax {

namespace {

bool startsWith(const unsigned char* bytes, std::size_t size, const char* signature, std::size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// The one table of kinds: what each is called, how its files are named and how they begin.
// Signatures are tried in this order. The readers are chosen in image_file.cpp (the
// OpenImageIO module builds this file too, without them).
struct KindRow {
    ImageFileKind kind;
    const char* name;
    std::vector<std::string> extensions;  // lower case, without the dot
    bool (*signature)(const unsigned char* bytes, std::size_t size);
};

// An ISO base media file (ISO/IEC 14496-12) begins with its 'ftyp' box: its size, "ftyp",
// the major brand, a minor version and compatible brands. True when any brand is one of
// `brands`.
bool hasBrand(const unsigned char* b, std::size_t n, std::initializer_list<const char*> brands) {
    if (n < 16 || std::memcmp(b + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t box = (std::size_t(b[0]) << 24) | (std::size_t(b[1]) << 16) | (std::size_t(b[2]) << 8) | b[3];
    const std::size_t end = std::min(n, box);
    for (std::size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12)
            continue;  // the minor version
        for (const char* brand : brands) {
            if (std::memcmp(b + at, brand, 4) == 0)
                return true;
        }
    }
    return false;
}

const std::vector<KindRow>& kindTable() {
    static const std::vector<KindRow> table = {
        {ImageFileKind::Omi,
         "OMI",
         {"omi"},
         [](const unsigned char* b, std::size_t n) {
             return startsWith(b, n, "\x7d\x70\xf8\x03", 4);
         }},  // 0x03F8707D, little-endian
        {ImageFileKind::OpenExr,
         "OpenEXR",
         {"exr"},
         [](const unsigned char* b, std::size_t n) {
             return startsWith(b, n, "\x76\x2f\x31\x01", 4);
         }},
        {ImageFileKind::RadianceHdr,
         "Radiance HDR",
         {"hdr", "pic"},
         [](const unsigned char* b, std::size_t n) {
             return startsWith(b, n, "#?", 2);
         }},  // "#?RADIANCE", "#?RGBE"
        {ImageFileKind::Pfm,
         "PFM",
         {"pfm"},
         [](const unsigned char* b, std::size_t n) {
             return n >= 3 && b[0] == 'P' && (b[1] == 'F' || b[1] == 'f') && std::isspace(b[2]);
         }},
        {ImageFileKind::Tiff,
         "TIFF",
         {"tif", "tiff"},
         [](const unsigned char* b, std::size_t n) {
             return startsWith(b, n, "II*\0", 4) || startsWith(b, n, "MM\0*", 4) || startsWith(b, n, "II+\0", 4) ||
                    startsWith(b, n, "MM\0+", 4);
         }},
        // AV1 pictures in HEIF: an AVIF brand, which comes with HEIF's own brands.
        {ImageFileKind::Avif,
         "AVIF",
         {"avif"},
         [](const unsigned char* b, std::size_t n) {
             return hasBrand(b, n, {"avif", "avis"});
         }},
        {ImageFileKind::Heif,
         "HEIF",
         {"heic", "heif", "hif"},
         [](const unsigned char* b, std::size_t n) {
             return hasBrand(b, n, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
         }},
        // A bare codestream, or the codestream in its container.
        {ImageFileKind::JpegXl,
         "JPEG XL",
         {"jxl"},
         [](const unsigned char* b, std::size_t n) {
             return startsWith(b, n, "\xff\x0a", 2) || startsWith(b, n, "\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12);
         }},
    };
    return table;
}

const KindRow* rowOf(ImageFileKind kind) {
    for (const KindRow& row : kindTable()) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

}  // namespace

const std::vector<ImageFileKind>& imageFileKinds() {
    static const std::vector<ImageFileKind> kinds = [] {
        std::vector<ImageFileKind> all;
        for (const KindRow& row : kindTable())
            all.push_back(row.kind);
        return all;
    }();
    return kinds;
}

std::vector<std::string> imageFileKindExtensions(ImageFileKind kind) {
    const KindRow* row = rowOf(kind);
    return row ? row->extensions : std::vector<std::string>();
}

const char* imageFileKindName(ImageFileKind kind) {
    const KindRow* row = rowOf(kind);
    return row ? row->name : "?";
}

std::optional<ImageFileKind> imageFileKindOfContent(const unsigned char* bytes, std::size_t size) {
    for (const KindRow& row : kindTable()) {
        if (row.signature(bytes, size))
            return row.kind;
    }
    return std::nullopt;
}

std::optional<std::string> otherFileFormatOfContent(const unsigned char* bytes, std::size_t size) {
    if (startsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
        return std::string("a PNG file");
    if (startsWith(bytes, size, "\xff\xd8\xff", 3))
        return std::string("a JPEG file");
    if (startsWith(bytes, size, "GIF87a", 6) || startsWith(bytes, size, "GIF89a", 6))
        return std::string("a GIF file");
    if (size >= 12 && startsWith(bytes, size, "RIFF", 4) && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return std::string("a WebP file");
    return std::nullopt;
}

std::optional<ImageFileKind> imageFileKindOfName(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    for (const KindRow& row : kindTable()) {
        for (const std::string& own : row.extensions) {
            if (extension == own)
                return row.kind;
        }
    }
    return std::nullopt;
}

}  // namespace pellax
