#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/colour_settings.h"
#include "colour/colour_space.h"
#include "util/printable_text.h"

namespace pellax {

class Image;

// A colour setting that cannot be used. Config: the config file cannot be read or makes no
// transform (malformed, a LUT file missing); UnknownName: a space, display, view or look the
// config does not have; Combination: settings that cannot go together (an output space for
// a view whose display's colours the config does not state). The message names the file or
// the name, and what the config offers.
class ColourError : public std::runtime_error {
public:
    enum class Kind { Config, UnknownName, Combination };
    // Names and the library's texts come from a config file: shown escaped, on one line.
    ColourError(Kind kind, const std::string& message) : std::runtime_error(printableMessage(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The environment variable every OpenColorIO application reads its config from.
constexpr const char* OCIO_ENVIRONMENT_VARIABLE = "OCIO";
// $OCIO, or "" when it is not set.
std::string ocioConfigFromEnvironment();

// OpenColorIO for the pipeline: the config (read once per path and change of its file), the
// input conversion of RGB files, and the display/view transform of the "OCIO view" tone
// mapping. Processors are built once per change of config, space, display, view or look and
// kept; OpenColorIO's optimised CPU processor is applied on every thread in bands of rows.
//
// The working RGB. Where the config's cie_xyz_d65_interchange role is a scene-referred space,
// Pellax's linear Rec. 709 working RGB is placed colorimetrically: files are converted to that
// role (CIE XYZ, D65) on reading, and the view starts from it. Otherwise the working RGB after
// the white balance is taken to be the config's scene_linear space, as Blender and Nuke treat
// it: files are converted to scene_linear and read as if that were Rec. 709, and the view
// starts from scene_linear.
//
// The output space through a view. Untagged, the picture is the view's own encoding. A tagged
// output space needs the display's colours: where the view's colour space is display-referred
// and the role is the display-referred CIE XYZ (D65) every display-referred space is relative
// to (as OpenColorIO's own configs define it), the view ends in that XYZ and the picture is
// encoded in the output space from it; other views are refused with the output space.
//
// Not thread-safe: one thread at a time (the pass's).
class ColourManagement {
public:
    ColourManagement();
    ~ColourManagement();
    ColourManagement(const ColourManagement&) = delete;
    ColourManagement& operator=(const ColourManagement&) = delete;

    // Reads the config and builds every transform the settings name, so that a bad setting
    // is reported before anything is rendered. Throws ColourError. Settings without a config
    // pass when they name nothing of one.
    void check(const ColourSettings& settings, bool ocio_view);

    // The input space of an RGB file: --input-space when given; nothing (the file's own
    // chromaticities) when it names them; the config's file rules for `path` when they name
    // a space; the scene_linear role. Empty without a config, and for CIE XYZ (.omi).
    std::string inputSpaceOf(const ColourSettings& settings, const SourceColour& source, const std::string& path);
    // Converts a loaded file's XYZ (read as Rec. 709 when it names no primaries) from its
    // input space into the pipeline's XYZ. Nothing changes without a config, for .omi, for a
    // file with chromaticities, or when the input space is the working space. Throws
    // ColourError.
    void convertInput(const ColourSettings& settings, const SourceColour& source, const std::string& path, Image& xyz);

    // The display/view transform (and look) of the settings, for a caller that spreads the
    // work over threads itself: applies it in place to `rows` rows of packed working RGB on
    // the calling thread, ending in the output space's encoding when one is chosen; may be
    // called from many threads at once. Throws ColourError.
    using ViewFunction = std::function<void(float* rgb, long width, long rows)>;
    ViewFunction view(const ColourSettings& settings);

    // What the config offers, for menus and messages. Throw ColourError for a bad config.
    std::vector<std::string> colourSpaces(const std::string& config_path);
    std::vector<std::string> displays(const std::string& config_path);
    std::vector<std::string> views(const std::string& config_path, const std::string& display);
    std::vector<std::string> looks(const std::string& config_path);
    // The display and view the settings come to (the config's defaults for empty names).
    std::string displayOf(const ColourSettings& settings);
    std::string viewOf(const ColourSettings& settings);
    // Whether the config's cie_xyz_d65_interchange role is scene-referred (see above).
    bool usesXyzInterchange(const std::string& config_path);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pellax
