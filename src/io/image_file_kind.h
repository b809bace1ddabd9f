#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellax {

// The HDR file formats Pellax opens.
enum class ImageFileKind { Omi, OpenExr, RadianceHdr, Pfm, Tiff, Avif, Heif, JpegXl };

// Every kind, in the order above.
const std::vector<ImageFileKind>& imageFileKinds();

// "OMI", "OpenEXR", "Radiance HDR", "PFM", "TIFF", "AVIF", "HEIF", "JPEG XL".
const char* imageFileKindName(ImageFileKind kind);

// The extensions its files are named with, lower case, without the dot: "omi"; "exr";
// "hdr", "pic"; "pfm"; "tif", "tiff"; "avif"; "heic", "heif", "hif"; "jxl".
std::vector<std::string> imageFileKindExtensions(ImageFileKind kind);

// How many leading bytes imageFileKindOfContent looks at.
// (An ISO base media file, as AVIF and HEIF are, names its brands in its first box.)
constexpr std::size_t FILE_SIGNATURE_BYTES = 64;

// The kind the first bytes of a file (its signature) show; nothing when they show none.
std::optional<ImageFileKind> imageFileKindOfContent(const unsigned char* bytes, std::size_t size);

// The name, with its article, of a common picture format Pellax does not read ("a PNG
// file") that the first bytes show; nothing when they show none of them.
std::optional<std::string> otherFileFormatOfContent(const unsigned char* bytes, std::size_t size);

// The kind a file name asks for by its extension (imageFileKindExtensions, any case);
// nothing for any other name.
std::optional<ImageFileKind> imageFileKindOfName(const std::string& path);

}  // namespace pellax
