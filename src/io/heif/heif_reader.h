#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads a HEIF file (HEIC, or AV1 in HEIF) with libheif and its HEVC and AV1 decoders: the
// primary picture, 8, 10 or 12 bits, colour named by CICP code points (an nclx box) or an
// ICC profile, and its alpha when the options ask. Values are scene-linear in the file's
// primaries (see CodedDecoder). Other top-level pictures and auxiliary pictures (a gain map
// among them) are not read, said in the notes. A header that claims a picture beyond the
// size limits is refused before any pixel is decoded. Throws FileError; std::bad_alloc
// propagates.
StoredImage readHeifFile(const ImageFileSource& source, const ImageLoadOptions& options);

// The same description from the file's boxes alone.
ImageFileInfo readHeifFileInfo(const ImageFileSource& source);

}  // namespace pellax
