#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "pipeline/look.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"

namespace pellax {

// How a command's pass settings are made: a look file (--look), then the parameter options
// given on the command line (one per row of the parameter table), then --preset for the
// white point. Later ones override earlier ones; what none of them gives keeps its default.
// The colour options and --layer override the look's colour settings and layer one by one;
// the config comes from --ocio-config, else the look, else $OCIO.
class SettingsOptions {
public:
    // Adds --look, --preset, --layer, the colour options and an option for every parameter
    // to `command`.
    void addTo(CLI::App& command);
    // After parsing: reads the look file and checks the colour settings against their
    // OpenColorIO config. False (after saying why on stderr) when the look, the preset or a
    // colour setting is bad; configUnreadable() then tells an unreadable config (or one that
    // makes no transform) from a bad name.
    bool complete();
    bool configUnreadable() const { return config_unreadable_; }
    // The settings for a source image whose own default white point is `whitepoint`.
    ProcessingSettings settingsFor(std::pair<float, float> whitepoint) const;
    // The same for the table's default white point.
    ProcessingSettings settings() const;
    // The layer to read: --layer, else the look's, else "" (each file's default).
    const std::string& layer() const { return layer_; }

private:
    // Reads $OCIO when no config is given, makes the output space, turns a display or a view
    // into the OCIO view, and checks it all against the config.
    bool completeColour();

    // One option made from a row of the table, and where its text lands.
    struct ParameterOption {
        const Parameter* parameter = nullptr;
        CLI::Option* option = nullptr;
        float real = 0.0f;  // parsed as a float directly, as the viewer's text boxes read it
        int integer = 0;
        bool on = false;
        std::string choice;
    };

    std::vector<ParameterOption> options_;
    std::string look_path_;
    std::string preset_;
    Look look_;
    // The values given on the command line, as a look of its own.
    Look given_;
    std::optional<std::pair<float, float>> preset_whitepoint_;
    // --ocio-config, --input-space, --display, --view, --ocio-look, --output-space as given;
    // the colour settings they come to with the look's and $OCIO.
    ColourSettings given_colour_;
    std::string output_space_;
    std::vector<std::pair<CLI::Option*, std::string ColourSettings::*>> colour_options_;
    CLI::Option* output_space_option_ = nullptr;
    ColourSettings colour_;
    CLI::Option* layer_option_ = nullptr;
    std::string given_layer_;
    std::string layer_;
    bool config_unreadable_ = false;
};

}  // namespace pellax
