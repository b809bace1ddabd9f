#pragma once

#include "io/image_file_kind.h"
#include "io/image_file_source.h"

namespace pellax {

// A header of a few bytes can claim gigabytes of pixels. For PFM, Radiance and TIFF files,
// refuses (FileError, "... is truncated: ...") a header that claims more pixel data than
// the file's length can decode to, from the file's own bytes: before the picture is
// allocated, and before the OpenImageIO module, which reads these kinds, is loaded. A file
// that passes may still be damaged; its reader says so (for a TIFF compression whose output
// has no known bound, from its first strip or tile, which may then decode to at most
// MAX_UNBOUNDED_TIFF_BLOCK_BYTES, before the picture is allocated). OpenEXR and .omi
// headers are checked by their readers.
void checkClaimedPixelData(const ImageFileSource& source, ImageFileKind kind);

// The most a byte of a TIFF file's data decodes to with its compression (the TIFF code),
// where the codec's format bounds it; 0 where it does not.
double largestTiffExpansion(int compression);

constexpr long long MAX_UNBOUNDED_TIFF_BLOCK_BYTES = 64LL << 20;

}  // namespace pellax
