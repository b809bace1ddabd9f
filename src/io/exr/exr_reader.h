#pragma once

#include <string>

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads an OpenEXR file (scanline or tiled, the first level of mip-maps, any compression,
// one part or many): the layer chooseExrLayer picks for `layer` (empty: the file's default),
// as the file stores it, over the display window: data outside it is cropped, display
// pixels without data are black. Its RGB goes to XYZ with the part's chromaticities
// (Rec. 709 without them). Decodes on OpenEXR's thread pool.
// Throws FileError; std::bad_alloc propagates.
StoredImage readExrFile(const ImageFileSource& source, const std::string& layer);

// The same description from the headers alone.
ImageFileInfo readExrFileInfo(const ImageFileSource& source, const std::string& layer);

}  // namespace pellax
