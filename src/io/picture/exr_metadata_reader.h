#pragma once

#include <string>

#include "io/picture/picture_metadata.h"

namespace pellax {

// The string attributes of an OpenEXR file's header (of its first part), as the EXR writer
// stores a picture's metadata, in the header's (alphabetical) order. Throws FileError when
// the file cannot be read or is not OpenEXR.
PictureMetadata readExrStringAttributes(const std::string& path);

}  // namespace pellax
