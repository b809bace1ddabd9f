#pragma once

#include <cstddef>
#include <string>

#include "core/image.h"
#include "io/image_file_info.h"

namespace pellax {

// A picture as the pipeline takes it: CIE XYZ at the stored size (an .omi file's
// supersampled pixels; the display window of an OpenEXR file), and what its header says.
struct LoadedImage {
    Image xyz;
    ImageFileInfo info;
};

// Reads an HDR file of any kind Pellax opens. The reader is chosen by the file's first bytes,
// so a misnamed file still opens; a file whose bytes show no kind goes to the reader its
// extension names (to the .omi reader when it names none), which then says what is wrong.
// .omi files are read exactly as OmiFile::read reads them, with its messages. Other kinds
// are converted from their RGB to XYZ (see rgbToXyzMatrix).
//
// Throws FileError (OmiFileError for .omi) with a reason for the user, to follow
// loadErrorText's "Error while trying to load image '<path>': "; std::bad_alloc propagates.
LoadedImage loadImageFile(const std::string& path);

// The same for a file's content in memory; name stands for the path in messages and in
// the choice by extension.
LoadedImage loadImageFileFromMemory(const unsigned char* bytes, std::size_t size, const std::string& name);

// What loadImageFile(path).info would say, from the header alone where the format allows
// (an .omi file is read whole, as its reader checks its size against the header).
ImageFileInfo readImageFileInfo(const std::string& path);

}  // namespace pellax
