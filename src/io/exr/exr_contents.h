#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/rgb_to_xyz.h"
#include "io/image_file_source.h"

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
    bool tiled = false;
    std::int64_t chunks = 0;  // entries in the part's chunk offset table
    ExrWindow data_window;
    ExrWindow display_window;
    std::string compression;           // "none", "ZIP", ...
    int compression_code = 0;          // OpenEXR's number of it
    std::vector<ExrChannel> channels;  // alphabetical, as stored
    std::optional<RgbPrimaries> chromaticities;
    std::optional<double> white_luminance;  // the whiteLuminance attribute: cd/m² of RGB (1, 1, 1)
};

// What the headers of an OpenEXR file describe.
struct ExrContents {
    std::vector<ExrPart> parts;
    std::uint64_t chunk_tables = 0;  // where the parts' chunk offset tables begin, one after another
};

// Reads the headers with OpenEXR's core library, once scanExrHeaders has found their
// attributes' sizes true (exr_header_scan.h), and refuses what the pixel decoder must not be
// given: a header the core library could not parse, a picture beyond the size limits, or
// chunk tables longer than the whole file. Throws FileError.
ExrContents readExrContents(const ImageFileSource& source);

// Refuses (FileError), before any pixel memory is allocated for it, a part whose pixels the
// file does not hold: blocks its chunk table places outside the file or where another block
// is, more pixel data than the part's blocks can decode to with its compression's largest
// ratio, or a display window far larger than the data window (see MAX_PADDED_PIXELS).
void checkExrPixelData(const ImageFileSource& source, const ExrContents& contents, int part);

// A display window may frame its data window with black up to this many pixels in all
// (8K UHD fits); beyond that it may hold at most EXR_PADDING_RATIO times the data window's.
constexpr std::int64_t MAX_PADDED_PIXELS = std::int64_t(1) << 25;
constexpr std::int64_t EXR_PADDING_RATIO = 16;

// How a layer's channels make the picture's R, G and B.
enum class ExrLayerMode {
    Rgb,              // its R, G and B (a missing one is 0)
    Luminance,        // its Y, in all three
    LuminanceChroma,  // Y with subsampled RY and BY, turned into RGB by OpenEXR
    Channels,         // any other channels: the first three (by name) give R, G and B, a
                      // missing third B is 0; a layer of one channel is grey (it in all three)
};

// A layer: the channels of one part that share a name prefix ("diffuse.R", "diffuse.G",
// ...). The unprefixed channels of a part are its default layer, except that where they hold
// colour (R, G, B or Y) each other unprefixed channel ("Z") is a layer of its own.
struct ExrLayer {
    int part = 0;
    std::string prefix;  // "" or "diffuse." (with the dot)
    ExrLayerMode mode = ExrLayerMode::Rgb;
    std::vector<std::string> channels;  // the layer's channels, colour first (R, G, B, Y, RY, BY, A)
    // Luminance and Channels: the channels read into R, G and B in that order (one: grey).
    std::vector<std::string> sources;
    std::string channel_type;  // types of the channels that make the colour: "half", "half, float"
    std::string name;          // as listed by exrLayerNames
};

// Every layer of every part, in the order of the parts and, within one, of the layer names.
std::vector<ExrLayer> exrLayers(const ExrContents& contents);

// Every layer's name: the part's name (in multi-part files) and the layer's own name (the
// channel-name prefix without its dot, or the one channel's name), joined by a dot;
// "default" for the default layer of an unnamed part.
std::vector<std::string> exrLayerNames(const ExrContents& contents);

// The layer a file shows by default: the first part's unprefixed RGB or luminance channels,
// else the first such layer of any part (by part, then by name). Throws FileError when no
// part has colour channels.
ExrLayer chooseExrLayer(const ExrContents& contents);

// The layer `name` calls for: as exrLayerNames lists it; or a part's name, for that part's
// default layer (its unprefixed colour, else its first colour layer, else its first layer);
// or a layer's own name within a part (the first part that has it). Empty: chooseExrLayer's.
// Throws FileError, for an unknown name with the list of the file's layers.
ExrLayer chooseExrLayer(const ExrContents& contents, const std::string& name);

}  // namespace pellax
