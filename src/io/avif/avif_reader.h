#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads an AVIF file with libavif: its primary picture (the first frame of a sequence, said
// in the notes), 8, 10 or 12 bits, colour named by CICP code points or an ICC profile, and
// its alpha when the options ask. Values are scene-linear in the file's primaries (see
// CodedDecoder): PQ as cd/m² with HDR reference white at 1.0, HLG through its OOTF for a
// 1000 cd/m² display. A header that claims a picture beyond the size limits is refused
// before any pixel is decoded. Throws FileError; std::bad_alloc propagates.
StoredImage readAvifFile(const ImageFileSource& source, const ImageLoadOptions& options);

// The same description from the file's boxes alone.
ImageFileInfo readAvifFileInfo(const ImageFileSource& source);

}  // namespace pellax
