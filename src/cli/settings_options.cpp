/*
 * SettingsOptions turns command-line options into processing settings. addTo registers --look, one
 * option for each entry of the parameter table, --preset, --layer, the colour options and
 * --output-space, binding each to a member. After parsing, complete() reads the look, keeps only
 * the parameter options actually given and resolves the preset; completeColour() then merges the
 * look's colour settings with the given ones and checks them with ColourManagement. settingsFor
 * applies defaults, the look, the given values, the colour settings and the preset white point in
 * that order, later ones overriding earlier ones, so complete() must run before settings().
 */
#include "cli/settings_options.h"

#include <algorithm>
#include <iostream>

#include "cli/command_options.h"
#include "colour/colour_management.h"
#include "colour/output_space.h"
#include "colour/white_balance.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// The range in help, in the one style of every number option: "[3, 100]" for a whole number
// as for a real one (whose allowed text is its range already).
std::string rangeText(const Parameter& parameter) {
    // Non-integer kinds use their allowed text; an integer from 3 to 100 gives "[3, 100]".
    if (parameter.kind != ParameterKind::Integer)
        return parameter.allowedText();
    return "[" + shortestText(parameter.min_value) + ", " + shortestText(parameter.max_value) + "]";
}

// Accepts a number the parameter takes; NaN is refused.
template <typename T>
CLI::Validator accepting(const Parameter& parameter) {
    return CLI::Validator(
        [&parameter](std::string& text) -> std::string {
            T value{};
            // Text that does not parse as T is refused before any range test.
            if (!CLI::detail::lexical_cast(text, value))
                return quotedArgument(text) + " is not a number";
            // The range test is done in double; a real reads "is outside", any other kind "is
            // not", followed by the allowed text.
            if (!parameter.accepts(static_cast<double>(value)))
                return "value " + quotedArgument(text) +
                       (parameter.kind == ParameterKind::Real ? " is outside " : " is not ") + parameter.allowedText();
            return std::string();
        },
        rangeText(parameter));
}

CLI::Option* optionFor(CLI::App& command, const std::string& key) {
    return command.get_option("--" + key);
}

}  // namespace

void SettingsOptions::addTo(CLI::App& command) {
    command.add_option("--look", look_path_,
                       "Look to apply: a look file (JSON), or a picture saved by Pellax; options given here "
                       "override it");

    // Every parameter of the table: --KEY VALUE, or for a switch the flags --KEY and --no-KEY.
    options_.resize(parameterTable().size());
    std::size_t i = 0;
    for (const Parameter& parameter : parameterTable()) {
        ParameterOption& slot = options_[i++];
        slot.parameter = &parameter;
        const std::string name = std::string("--") + parameter.key;
        switch (parameter.kind) {
        case ParameterKind::Real:
            slot.option = command.add_option(name, slot.real, parameter.help)->check(accepting<float>(parameter));
            break;
        case ParameterKind::Integer:
            slot.option = command.add_option(name, slot.integer, parameter.help)->check(accepting<int>(parameter));
            break;
        case ParameterKind::Switch:
            slot.option = command.add_flag(
                name + ",!--no-" + parameter.key, slot.on,
                std::string(parameter.help) + (parameter.default_value != 0.0f ? " (default on)" : " (default off)"));
            // Skips default_str: the help text already says whether the switch defaults on or off.
            continue;
        case ParameterKind::Choice: {
            std::vector<std::string> keys;
            for (const ParameterChoice& option : parameter.choices)
                keys.push_back(option.key);
            slot.option = command.add_option(name, slot.choice, parameter.help)->check(oneOf(keys));
            break;
        }
        }
        // The default appears in help in the parameter's own display form.
        slot.option->default_str(shownValueText(parameter, parameter.default_value));
    }

    int preset_count = 0;
    const char* const* preset_names = whitepointPresetNames(&preset_count);
    std::string preset_list;
    for (int p = 0; p < preset_count; ++p)
        preset_list += (p ? ", " : "") + std::string(preset_names[p]);
    // A named illuminant cannot be combined with an explicit white point coordinate.
    command.add_option("--preset", preset_, "Source white by illuminant name, in any case: " + preset_list)
        ->excludes(optionFor(command, "whitepoint-x"))
        ->excludes(optionFor(command, "whitepoint-y"));

    // Kept so completeColour can ask whether --layer was given.
    layer_option_ = command.add_option("--layer", given_layer_, LAYER_HELP);

    // Pairs each option with the ColourSettings field it fills, so completeColour copies only the
    // fields whose options were given.
    const auto colour_option = [&](const char* name, std::string ColourSettings::*field, const std::string& help) {
        colour_options_.emplace_back(command.add_option(name, given_colour_.*field, help), field);
    };
    // Registered first on purpose: completeColour reads colour_options_.front() as the
    // --ocio-config option.
    colour_option("--ocio-config", &ColourSettings::config_path,
                  std::string("OpenColorIO config for colour management (default: the look's, else $") +
                      OCIO_ENVIRONMENT_VARIABLE + ")");
    colour_option("--input-space", &ColourSettings::input_space,
                  "Colour space of RGB input files, by the config's name (default: an OpenEXR file's "
                  "chromaticities, else the config's file rules, else its scene_linear role)");
    colour_option("--display", &ColourSettings::display,
                  "OCIO display; with --view, selects the OCIO view tone mapping (default: the config's)");
    colour_option("--view", &ColourSettings::view, "OCIO view of the display (default: the display's)");
    colour_option("--ocio-look", &ColourSettings::look, "OCIO look applied before the view");
    output_space_option_ =
        command
            .add_option("--output-space", output_space_,
                        "Colour space of the picture, tagged with its ICC profile: " + outputSpaceKeys() +
                            " (default: untagged, display gamma 2.2)")
            ->check(oneOf([] {
                std::vector<std::string> keys;
                for (const OutputSpace space : taggedOutputSpaces())
                    keys.emplace_back(outputSpaceKey(space));
                return keys;
            }()));
}

bool SettingsOptions::complete() {
    // The look is read only when --look names one; otherwise look_ keeps its current value.
    if (!look_path_.empty()) {
        try {
            look_ = readLook(look_path_);
        } catch (const LookError& e) {
            std::cerr << "Error: " << e.what() << "\n";
            return false;
        }
    }
    // Cleared first, so calling complete() again does not add duplicates.
    given_.values.clear();
    for (const ParameterOption& slot : options_) {
        // An option not given is left out, so the look's value or the default stays in force.
        if (slot.option->count() == 0)
            continue;
        const Parameter& parameter = *slot.parameter;
        double value = 0.0;
        switch (parameter.kind) {
        case ParameterKind::Real:
            value = static_cast<double>(slot.real);
            break;
        case ParameterKind::Integer:
            value = static_cast<double>(slot.integer);
            break;
        case ParameterKind::Switch:
            value = slot.on ? 1.0 : 0.0;
            break;
        case ParameterKind::Choice:
            // A choice is stored as its index among the parameter's choices.
            value = static_cast<double>(parameter.choiceIndex(slot.choice));
            break;
        }
        given_.values.emplace_back(&parameter, value);
    }
    if (!preset_.empty()) {
        try {
            preset_whitepoint_ = whitepointForPreset(preset_);
        } catch (const WhitepointPresetError& e) {
            std::cerr << "Error: --preset: " << e.what() << "\n";
            return false;
        }
    }
    return completeColour();
}

bool SettingsOptions::completeColour() {
    // The look's colour settings (all of them, when it gives any), then each option given.
    colour_ = look_.colour.value_or(ColourSettings());
    for (const auto& [option, field] : colour_options_) {
        if (option->count() > 0)
            colour_.*field = given_colour_.*field;
    }
    if (output_space_option_->count() > 0)
        colour_.output_space = *outputSpaceByKey(output_space_);
    // --layer wins over the look's layer; with neither, the layer is empty.
    layer_ = layer_option_->count() > 0 ? given_layer_ : look_.layer.value_or(std::string());
    const bool config_given = colour_options_.front().first->count() > 0;
    // Only a config taken from the look is tested here; an unreadable one sets config_unreadable_,
    // which makes render exit with EXIT_FAILED instead of EXIT_USAGE.
    if (!config_given && look_.colour && look_.colour->hasConfig()) {
        std::string note;
        if (const std::string problem = lookConfigProblem(look_, note); !problem.empty()) {
            std::cerr << "Error: " << printableText(look_path_) << " " << printableText(problem)
                      << "; give a config with --ocio-config\n";
            config_unreadable_ = true;
            return false;
        }
        if (!note.empty())
            std::cerr << "Note: " << printableText(look_path_) << ": " << printableText(note) << "\n";
    }
    // With neither --ocio-config nor colour settings in the look, the config comes from the
    // environment.
    if (!config_given && !look_.colour)
        colour_.config_path = ocioConfigFromEnvironment();
    // A display or a view on the command line asks for the OCIO view, unless the tone mapper
    // is given (a look's say only what its own tone mapper used).
    const Parameter& tonemap = *findParameter("tonemap");
    const bool tonemap_given = std::any_of(given_.values.begin(), given_.values.end(),
                                           [&](const auto& value) { return value.first == &tonemap; });
    // For example, --display given without --tonemap adds an OcioView tone mapper; as a given
    // value it overrides the look's tone mapper in settingsFor.
    if (!tonemap_given && (!given_colour_.display.empty() || !given_colour_.view.empty()))
        given_.values.emplace_back(&tonemap, static_cast<double>(ToneMapperKind::OcioView));
    // The white point is a placeholder; only the tone mapper of these settings is read below.
    const ProcessingSettings settings = settingsFor({1.0f / 3.0f, 1.0f / 3.0f});
    try {
        ColourManagement colour;
        // The check takes whether the OCIO view is the tone mapper.
        colour.check(colour_, settings.tone_mapper == ToneMapperKind::OcioView);
        // The display and view by the names they come to, as the viewer's Colour page shows
        // them: what a picture says it was made with.
        if (colour_.hasConfig()) {
            colour_.display = colour.displayOf(colour_);
            colour_.view = colour.viewOf(colour_);
        }
    } catch (const ColourError& e) {
        std::cerr << "Error: " << e.what() << "\n";
        // Only a config error counts as unreadable; other colour errors end as usage errors.
        config_unreadable_ = e.kind() == ColourError::Kind::Config;
        return false;
    }
    return true;
}

ProcessingSettings SettingsOptions::settingsFor(std::pair<float, float> whitepoint) const {
    ProcessingSettings settings;
    settings.whitepoint_x = whitepoint.first;
    settings.whitepoint_y = whitepoint.second;
    // Order sets precedence: the look over the passed white point and defaults, then the given
    // options over the look.
    look_.applyTo(settings);
    given_.applyTo(settings);
    settings.colour = colour_;
    // A preset replaces any white point from the look or from the given values.
    if (preset_whitepoint_) {
        settings.whitepoint_x = preset_whitepoint_->first;
        settings.whitepoint_y = preset_whitepoint_->second;
    }
    return settings;
}

ProcessingSettings SettingsOptions::settings() const {
    // The fallback white point is the one a default-constructed ProcessingSettings holds.
    const ProcessingSettings defaults;
    return settingsFor({defaults.whitepoint_x, defaults.whitepoint_y});
}

}  // namespace pellax
