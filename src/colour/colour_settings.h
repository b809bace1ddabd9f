#pragma once

#include <string>

namespace pellax {

// The space a saved picture is encoded in. Untagged is the program's original output: linear
// sRGB primaries, the plain display gamma, no colour tag; the others carry a tag that says
// what they are (an ICC profile, and cICP in PNG where a code point fits).
enum class OutputSpace { Untagged, Srgb, DisplayP3, Rec2020 };

// The colour management of a pass: an OpenColorIO config and the names chosen in it, and the
// output space. Without a config every name is empty and only the output space applies.
struct ColourSettings {
    std::string config_path;  // empty: no config
    std::string input_space;  // empty: the file's chromaticities, the config's file rules, scene_linear
    std::string display;      // the "OCIO view" tone mapping: display, view and optional look
    std::string view;
    std::string look;
    OutputSpace output_space = OutputSpace::Untagged;

    bool hasConfig() const { return !config_path.empty(); }
    bool operator==(const ColourSettings& o) const {
        return config_path == o.config_path && input_space == o.input_space && display == o.display && view == o.view &&
               look == o.look && output_space == o.output_space;
    }
    bool operator!=(const ColourSettings& o) const { return !(*this == o); }
};

}  // namespace pellax
