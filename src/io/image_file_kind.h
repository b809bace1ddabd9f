#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellax {

// The HDR file formats Pellax opens.
enum class ImageFileKind { Omi, OpenExr, RadianceHdr, Pfm, Tiff };

// Every kind, in the order above.
const std::vector<ImageFileKind>& imageFileKinds();

// "OMI", "OpenEXR", "Radiance HDR", "PFM", "TIFF".
const char* imageFileKindName(ImageFileKind kind);

// The extensions its files are named with, lower case, without the dot: "omi"; "exr";
// "hdr", "pic"; "pfm"; "tif", "tiff".
std::vector<std::string> imageFileKindExtensions(ImageFileKind kind);

// How many leading bytes imageFileKindOfContent looks at.
constexpr std::size_t FILE_SIGNATURE_BYTES = 4;

// The kind the first bytes of a file (its signature) show; nothing when they show none.
std::optional<ImageFileKind> imageFileKindOfContent(const unsigned char* bytes, std::size_t size);

// The kind a file name asks for by its extension (imageFileKindExtensions, any case);
// nothing for any other name.
std::optional<ImageFileKind> imageFileKindOfName(const std::string& path);

}  // namespace pellax
