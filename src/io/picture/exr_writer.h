#pragma once

#include <string>

#include "io/picture/picture_metadata.h"
#include "util/file_error.h"

namespace pellax {

class Image;

// Writes a scene-linear picture (linear sRGB: Rec. 709 primaries, D65 white, unless the
// metadata's colour tag names other primaries) as an OpenEXR file for compositing: R, G, B
// as half floats, ZIP compression, the primaries as its chromaticities,
// the metadata as string attributes (an entry whose name the format reserves is skipped).
// Values beyond the half range are stored as the largest half of their sign, NaN as 0.
// Atomic (see AtomicFile): a failed write leaves any existing file as it was. Throws
// FileError.
void writeExrFile(const std::string& path, const Image& linear_rgb, const PictureMetadata& metadata);

}  // namespace pellax
