#pragma once

#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// Reads a Radiance RGBE file (.hdr, .pic; run-length encoded or flat), a PFM file
// (colour or grey, either byte order) or a floating-point TIFF file through OpenImageIO into
// XYZ. RGB is taken as Rec. 709 unless a Radiance header names its PRIMARIES. Alpha and
// further channels are ignored; one or two channels are grey. Throws FileError;
// std::bad_alloc propagates.
LoadedImage readOiioFile(const ImageFileSource& source, ImageFileKind kind);

// The same description from the header alone.
ImageFileInfo readOiioFileInfo(const ImageFileSource& source, ImageFileKind kind);

}  // namespace pellax
