#pragma once

#include <cstdint>

#include "io/image_file_source.h"

namespace pellax {

// Where an OpenEXR file's headers end: its chunk offset tables start there.
struct ExrHeaderLayout {
    std::uint64_t chunk_tables = 0;
};

// Walks the headers of an OpenEXR file by the format's own layout (magic number, version and
// flags, then per part the attributes: name, type name, size, value; an empty name ends a
// header, an empty header the list of a multi-part file) before either of OpenEXR's readers
// sees them. Both readers allocate what an attribute's size claims, and each skips a value
// by its own rule (the core library by the size, the C++ library by the type), so a size
// that lies makes them read two different files. Refuses (FileError) a size beyond the end
// of the file, a size other than its type's for a fixed-size type, and a list, vector or
// preview whose contents do not fill its size exactly. A file that does not begin like an
// OpenEXR file is left to the core library to describe.
ExrHeaderLayout scanExrHeaders(const ImageFileSource& source);

}  // namespace pellax
