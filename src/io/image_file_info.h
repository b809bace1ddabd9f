#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_space.h"
#include "io/image_file_kind.h"

namespace pellax {

// What the header of an HDR file says, for the load log and `pellax-cli info`, and the
// defaults the file brings to the pipeline.
struct ImageFileInfo {
    ImageFileKind kind = ImageFileKind::Omi;
    // The picture's size: for .omi the stored size divided by the supersample factor, for
    // OpenEXR the display window.
    int width = 0;
    int height = 0;
    std::string channels;      // as the file names them, e.g. "R, G, B, A"
    std::string channel_type;  // "float", "half", "half, float", ...
    std::string compression;   // "none", "ZIP", "RLE", ...
    // OpenEXR: the layer shown and every layer of every part ("default" is the unnamed
    // layer of an unnamed part; a part's name leads its layers' names).
    std::string layer;
    std::vector<std::string> layers;
    int supersample_factor = 1;  // the file's for .omi, 1 otherwise
    // The RGB primaries and white the file names (an OpenEXR chromaticities attribute); RGB
    // of a file that names none is read as Rec. 709 unless colour management says otherwise.
    std::optional<RgbPrimaries> chromaticities;
    double num_samples = 0.0;  // .omi only
    // The white point the picture asks for by default, as chromaticity (x, y): equal
    // energy for .omi renderings, the white an OpenEXR file's chromaticities state, D65 for
    // other pictures (already balanced for a display).
    float default_white_x = 1.0f / 3.0f;
    float default_white_y = 1.0f / 3.0f;
    // The luminance in cd/m² of the RGB value (1, 1, 1), where the file states it (an
    // OpenEXR whiteLuminance attribute): what makes its values absolute.
    std::optional<double> white_luminance;
    // Coded pictures (AVIF, HEIC, JPEG XL): how the file names its colour ("CICP 9/16/9",
    // "ICC profile '...'", "JPEG XL colour encoding"), its transfer and primaries by name,
    // the bits per sample, and what the reader did not read (each a sentence).
    std::string colour_encoding;
    std::string transfer;
    std::string primaries;
    int bit_depth = 0;
    std::vector<std::string> notes;
    // Pixels with a NaN or infinite component, as reading the values found them (see
    // limitPixelValues); 0 from the header alone.
    std::uint64_t non_finite_pixels = 0;

    std::string kindName() const { return imageFileKindName(kind); }
    // What colour management starts from.
    SourceColour sourceColour() const { return {kind == ImageFileKind::Omi, chromaticities}; }
};

// "a, b, c": a list in a header line. The items are names from the file, each shown as
// printableName.
std::string listText(const std::vector<std::string>& items);

// The header lines the viewer's load log and `pellax-cli info` print. For .omi the first
// four are "width: N", "height: N", "supersample_factor: N", "num_samples: N" (the
// picture's size); every kind then gives its kind, channels, channel type and compression,
// OpenEXR its layer and layers, and a file that states it its white luminance; coded
// pictures their colour encoding, transfer, primaries, bit depth and notes.
// The names in them are printable (printable_text.h).
std::vector<std::string> imageFileInfoLines(const ImageFileInfo& info);

}  // namespace pellax
