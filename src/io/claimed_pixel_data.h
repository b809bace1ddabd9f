#pragma once

#include "io/image_file_kind.h"
#include "io/image_file_source.h"

namespace pellax {

// A header of a few bytes can claim gigabytes of pixels. For PFM and TIFF files, refuses
// (FileError, "... is truncated: ...") a header that claims more pixel data than the file's
// length can decode to, from the file's own bytes: before the picture is allocated,
// and before the OpenImageIO module, which reads these kinds, is loaded. A file that passes
// may still be damaged; its reader says so (for TIFF, from its first strip or tile before
// the picture is allocated). OpenEXR and .omi headers are checked by their readers.
void checkClaimedPixelData(const ImageFileSource& source, ImageFileKind kind);

}  // namespace pellax
