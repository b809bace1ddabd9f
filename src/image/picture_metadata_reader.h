#pragma once

#include <string>

#include "image/file_error.h"
#include "image/picture_metadata.h"

namespace pellax {

// The metadata a saved picture carries, told apart by the file's first bytes:
// - PNG: every text chunk before the image data (iTXt as written by encodePng, and tEXt
//   and zTXt, whose Latin-1 text is given back as UTF-8), in file order;
// - JPEG: every comment of the form "key\0value" (see picture_writers.h), in file order;
//   comments without a zero byte are not metadata and are skipped.
// A picture without any gives empty metadata. Throws FileError when the file cannot be
// read, is damaged before its image data, or is neither PNG nor JPEG.
PictureMetadata readPictureMetadata(const std::string& path);

}  // namespace pellax
