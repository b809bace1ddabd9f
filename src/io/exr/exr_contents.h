#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/image_file_source.h"
#include "colour/rgb_to_xyz.h"

namespace pellax {

// A rectangle of pixel coordinates, corners included.
struct ExrWindow {
    std::int64_t min_x = 0, min_y = 0, max_x = -1, max_y = -1;

    std::int64_t width() const { return max_x - min_x + 1; }
    std::int64_t height() const { return max_y - min_y + 1; }
};

// OpenEXR's channel types, numbered as the library numbers them.
enum class ExrPixelType { Uint = 0, Half = 1, Float = 2 };

struct ExrChannel {
    std::string name;
    ExrPixelType type = ExrPixelType::Half;
    int x_sampling = 1;
    int y_sampling = 1;
};

struct ExrPart {
    std::string name;  // empty when the part has none
    bool deep = false;
    ExrWindow data_window;
    ExrWindow display_window;
    std::string compression;           // "none", "ZIP", ...
    std::vector<ExrChannel> channels;  // alphabetical, as stored
    std::optional<RgbPrimaries> chromaticities;
};

// What the headers of an OpenEXR file describe.
struct ExrContents {
    std::vector<ExrPart> parts;
};

// Reads the headers with OpenEXR's core library, which never reads or allocates beyond what
// the file holds, and refuses what the pixel decoder must not be given: a picture beyond
// the size limits, or chunk tables longer than the whole file. Throws FileError.
ExrContents readExrContents(const ImageFileSource& source);

// How the shown layer's channels make colour.
enum class ExrLayerMode { Rgb, Luminance, LuminanceChroma };

// The layer the picture is made of: the first part's unprefixed RGB or luminance channels,
// else the first such layer of any part (by part, then by name).
struct ExrLayer {
    int part = 0;
    std::string prefix;  // "" or "diffuse." (with the dot)
    ExrLayerMode mode = ExrLayerMode::Rgb;
    std::vector<std::string> channels;  // the layer's channels, colour first (R, G, B, Y, RY, BY, A)
    std::string channel_type;           // types of the colour channels: "half", "float", "half, float"
    std::string name;                   // as listed by exrLayerNames
};

// Throws FileError when no part has colour channels.
ExrLayer chooseExrLayer(const ExrContents& contents);

// Every layer of every part: the part's name (in multi-part files) and the channel-name
// prefix, joined by a dot; "default" for unprefixed channels of an unnamed part.
std::vector<std::string> exrLayerNames(const ExrContents& contents);

}  // namespace pellax
