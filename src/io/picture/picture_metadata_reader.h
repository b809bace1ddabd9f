#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "io/picture/picture_metadata.h"
#include "io/picture/picture_writers.h"
#include "util/file_error.h"

namespace pellax {

// The metadata a saved picture carries, told apart by the file's first bytes:
// - PNG: every text chunk before the image data (iTXt as written by encodePng, and tEXt
//   and zTXt, whose Latin-1 text is given back as UTF-8), in file order;
// - JPEG: every comment of the form "key\0value" (see picture_writers.h), in file order;
//   comments without a zero byte are not metadata and are skipped.
// - OpenEXR: every string attribute of the header (see readExrStringAttributes).
// A picture without any gives empty metadata. Throws FileError when the file cannot be
// read, is damaged before its image data, or is none of these.
PictureMetadata readPictureMetadata(const std::string& path);

// How many leading bytes pictureFormatOfContent looks at.
constexpr std::size_t PICTURE_SIGNATURE_BYTES = 8;

// The picture format the first bytes of a file show (PNG, JPEG or OpenEXR); nothing for any
// other content.
std::optional<PictureFormat> pictureFormatOfContent(const unsigned char* bytes, std::size_t size);

}  // namespace pellax
