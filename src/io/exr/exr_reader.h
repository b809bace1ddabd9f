#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads an OpenEXR file (scanline or tiled, the first level of mip-maps, any compression,
// one part or many) into XYZ: the layer chooseExrLayer picks, converted with the file's
// chromaticities (Rec. 709 without them), over the display window: data outside it is
// cropped, display pixels without data are black. Decodes on OpenEXR's thread pool.
// Throws FileError; std::bad_alloc propagates.
LoadedImage readExrFile(const ImageFileSource& source);

// The same description from the headers alone.
ImageFileInfo readExrFileInfo(const ImageFileSource& source);

}  // namespace pellax
