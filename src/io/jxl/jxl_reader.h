#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads a JPEG XL file with libjxl: any bit depth, integer or float, grey or RGB, its colour
// from its colour encoding (any transfer Pellax decodes, any primaries) or its ICC profile,
// and its alpha when the options ask. An animation gives its first frame, said in the notes.
// Values are scene-linear in the file's primaries (see CodedDecoder); a header that claims
// a picture beyond the size limits is refused before the picture is allocated. Throws
// FileError; std::bad_alloc propagates.
StoredImage readJxlFile(const ImageFileSource& source, const ImageLoadOptions& options);

// The same description from the headers alone.
ImageFileInfo readJxlFileInfo(const ImageFileSource& source);

}  // namespace pellax
