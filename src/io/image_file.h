#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "colour/rgb_to_xyz.h"
#include "core/image.h"
#include "io/image_file_info.h"

namespace pellax {

// A picture as the pipeline takes it: CIE XYZ at the stored size (an .omi file's
// supersampled pixels; the display window of an OpenEXR file), and what its header says.
struct LoadedImage {
    Image xyz;
    ImageFileInfo info;
};

// A picture as its file stores it, before any conversion: what comparisons measure.
struct StoredImage {
    Image values;  // RGB (a one-channel or luminance layer in all three); XYZ for .omi
    ImageFileInfo info;
    // The file's RGB -> XYZ; nothing when the values are XYZ already (.omi).
    std::optional<RgbToXyzMatrix> to_xyz;
};

// Which picture of a file to read.
struct ImageLoadOptions {
    // A layer of an OpenEXR file, by a name its info's `layers` lists, a part's name or a
    // layer's name within a part (see chooseExrLayer); empty for the layer it shows by default.
    // Other kinds have one picture only: a name other than "" or "default" is refused.
    std::string layer;
};

// Reads an HDR file of any kind Pellax opens. The reader is chosen by the file's first bytes,
// so a misnamed file still opens; a file whose bytes show no kind goes to the reader its
// extension names (to the .omi reader when it names none), which then says what is wrong.
// .omi files are read exactly as OmiFile::read reads them, with its messages. Other kinds
// are converted from their RGB to XYZ (see rgbToXyzMatrix). Every kind's values come out as
// limitedPixel makes them (pixel_value_limits.h): NaN black, infinity the brightest value.
//
// Throws FileError (OmiFileError for .omi) with a reason for the user, to follow
// loadErrorText's "Error while trying to load image '<path>': "; std::bad_alloc propagates.
LoadedImage loadImageFile(const std::string& path, const ImageLoadOptions& options = {});

// The same for a file's content in memory; name stands for the path in messages and in
// the choice by extension.
LoadedImage loadImageFileFromMemory(const unsigned char* bytes, std::size_t size, const std::string& name,
                                    const ImageLoadOptions& options = {});

// The file's values as stored (limited as loadImageFile limits them), and what turns them
// into what loadImageFile gives: toLoadedImage(loadStoredImage(p, o)) has the bits of
// loadImageFile(p, o). A front end that keeps both converts a copy.
StoredImage loadStoredImage(const std::string& path, const ImageLoadOptions& options = {});
LoadedImage toLoadedImage(StoredImage stored);

// What loadImageFile(path, options).info would say, from the header alone where the format
// allows (an .omi file is read whole, as its reader checks its size against the header).
ImageFileInfo readImageFileInfo(const std::string& path, const ImageLoadOptions& options = {});

}  // namespace pellax
