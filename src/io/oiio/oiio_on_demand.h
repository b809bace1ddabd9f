#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Radiance, PFM and TIFF files for the programs, through the OpenImageIO module, which the
// first call loads (oiio_module_interface.h says why); what is read, and how, is
// readWithOpenImageIo's (oiio_reader.h). Throws FileError, also when the module cannot be
// loaded; std::bad_alloc propagates.
StoredImage readOiioFile(const ImageFileSource& source, ImageFileKind kind);

// The same description from the header alone.
ImageFileInfo readOiioFileInfo(const ImageFileSource& source, ImageFileKind kind);

}  // namespace pellax
