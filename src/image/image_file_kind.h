#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pellax {

// The HDR file formats Pellax opens.
enum class ImageFileKind { Omi, OpenExr, RadianceHdr, Pfm, Tiff };

// "OMI", "OpenEXR", "Radiance HDR", "PFM", "TIFF".
const char* imageFileKindName(ImageFileKind kind);

// How many leading bytes imageFileKindOfContent looks at.
constexpr std::size_t FILE_SIGNATURE_BYTES = 4;

// The kind the first bytes of a file (its signature) show; nothing when they show none.
std::optional<ImageFileKind> imageFileKindOfContent(const unsigned char* bytes, std::size_t size);

// The kind a file name asks for by its extension (.omi, .exr, .hdr, .pic, .pfm, .tif,
// .tiff, any case); nothing for any other name.
std::optional<ImageFileKind> imageFileKindOfName(const std::string& path);

}  // namespace pellax
