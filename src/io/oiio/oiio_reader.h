#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// OpenImageIO itself, for the module (oiio_module.cpp) and the fuzzer; the programs read
// through readOiioFile (oiio_on_demand.h), which loads the module.
//
// Reads a Radiance RGBE file (.hdr, .pic; run-length encoded or flat), a PFM file
// (colour or grey, either byte order) or a floating-point TIFF file through OpenImageIO: its
// RGB as stored, and the matrix to XYZ (Rec. 709 unless a Radiance header names its
// PRIMARIES). Alpha and
// further channels are ignored; one or two channels are grey. Throws FileError;
// std::bad_alloc propagates.
StoredImage readWithOpenImageIo(const ImageFileSource& source, ImageFileKind kind);

// The same description from the header alone.
ImageFileInfo readInfoWithOpenImageIo(const ImageFileSource& source, ImageFileKind kind);

}  // namespace pellax
