#include "io/image_file_kind.h"

#include <cctype>
#include <cstring>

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
