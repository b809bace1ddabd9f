#include "io/image_file_kind.h"

#include <cctype>
#include <cstring>

#include "util/file_extension.h"

namespace pellax {

const std::vector<ImageFileKind>& imageFileKinds() {
    static const std::vector<ImageFileKind> kinds = {ImageFileKind::Omi, ImageFileKind::OpenExr,
                                                     ImageFileKind::RadianceHdr, ImageFileKind::Pfm,
                                                     ImageFileKind::Tiff};
    return kinds;
}

std::vector<std::string> imageFileKindExtensions(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::Omi:
        return {"omi"};
    case ImageFileKind::OpenExr:
        return {"exr"};
    case ImageFileKind::RadianceHdr:
        return {"hdr", "pic"};
    case ImageFileKind::Pfm:
        return {"pfm"};
    case ImageFileKind::Tiff:
        return {"tif", "tiff"};
    }
    return {};
}

const char* imageFileKindName(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::Omi:
        return "OMI";
    case ImageFileKind::OpenExr:
        return "OpenEXR";
    case ImageFileKind::RadianceHdr:
        return "Radiance HDR";
    case ImageFileKind::Pfm:
        return "PFM";
    case ImageFileKind::Tiff:
        return "TIFF";
    }
    return "?";
}

std::optional<ImageFileKind> imageFileKindOfContent(const unsigned char* bytes, std::size_t size) {
    auto startsWith = [&](const char* signature, std::size_t length) {
        return size >= length && std::memcmp(bytes, signature, length) == 0;
    };
    if (startsWith("\x7d\x70\xf8\x03", 4))  // 0x03F8707D, little-endian
        return ImageFileKind::Omi;
    if (startsWith("\x76\x2f\x31\x01", 4))
        return ImageFileKind::OpenExr;
    if (startsWith("#?", 2))  // "#?RADIANCE", "#?RGBE"
        return ImageFileKind::RadianceHdr;
    if (size >= 3 && bytes[0] == 'P' && (bytes[1] == 'F' || bytes[1] == 'f') && std::isspace(bytes[2]))
        return ImageFileKind::Pfm;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4))
        return ImageFileKind::Tiff;
    return std::nullopt;
}

std::optional<ImageFileKind> imageFileKindOfName(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    for (ImageFileKind kind : imageFileKinds()) {
        for (const std::string& own : imageFileKindExtensions(kind)) {
            if (extension == own)
                return kind;
        }
    }
    return std::nullopt;
}

}  // namespace pellax
