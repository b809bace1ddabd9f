// pellax-cli: the viewer's processing without a window. `info` prints a file's header,
// `render` runs one full pass and saves the picture, `sample` writes a test scene.

#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "pipeline/parameters.h"
#include "pipeline/white_balance.h"

using namespace pellax;

namespace {

template <typename T>
std::string numberText(T value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Accepts a number within [low, high] (the bounds of the viewer's control); NaN is refused.
template <typename T>
CLI::Validator within(T low, T high) {
    const std::string description = "[" + numberText(low) + ", " + numberText(high) + "]";
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            T value{};
            if (!CLI::detail::lexical_cast(text, value))
                return "'" + text + "' is not a number";
            if (!(value >= low && value <= high))
                return "value " + text + " is outside [" + numberText(low) + ", " + numberText(high) + "]";
            return std::string();
        },
        description);
}

// One command-line option made from a row of the parameter table, and where its text lands.
struct ParameterOption {
    const Parameter* parameter = nullptr;
    CLI::Option* option = nullptr;
    float real = 0.0f;  // parsed as a float directly, as the viewer's text boxes read it
    int integer = 0;
    bool on = false;
    std::string choice;
};

// Accepts a number the parameter takes; NaN is refused.
template <typename T>
CLI::Validator accepting(const Parameter& parameter) {
    return CLI::Validator(
        [&parameter](std::string& text) -> std::string {
            T value{};
            if (!CLI::detail::lexical_cast(text, value))
                return "'" + text + "' is not a number";
            if (!parameter.accepts(static_cast<double>(value)))
                return "value " + text + (parameter.kind == ParameterKind::Real ? " is outside " : " is not ") +
                       parameter.allowedText();
            return std::string();
        },
        parameter.allowedText());
}

// Adds an option for every parameter of the table: --KEY VALUE, or for a switch the flags
// --KEY and --no-KEY.
void addParameterOptions(CLI::App& command, std::vector<ParameterOption>& options) {
    options.resize(parameterTable().size());
    std::size_t i = 0;
    for (const Parameter& parameter : parameterTable()) {
        ParameterOption& slot = options[i++];
        slot.parameter = &parameter;
        const std::string name = std::string("--") + parameter.key;
        const std::string default_text = valueText(parameter, parameter.default_value);
        switch (parameter.kind) {
        case ParameterKind::Real:
            slot.option = command.add_option(name, slot.real, parameter.help)->check(accepting<float>(parameter));
            break;
        case ParameterKind::Integer:
            slot.option = command.add_option(name, slot.integer, parameter.help)->check(accepting<int>(parameter));
            break;
        case ParameterKind::Switch:
            slot.option = command.add_flag(name + ",!--no-" + parameter.key, slot.on,
                                           std::string(parameter.help) + (parameter.default_value != 0.0f ? " (default on)" : ""));
            continue;
        case ParameterKind::Choice: {
            std::vector<std::string> keys;
            for (const ParameterChoice& option : parameter.choices)
                keys.push_back(option.key);
            slot.option = command.add_option(name, slot.choice, parameter.help)->check(CLI::IsMember(keys));
            break;
        }
        }
        slot.option->default_str(default_text);
    }
}

CLI::Option* optionFor(const std::vector<ParameterOption>& options, const std::string& key) {
    for (const ParameterOption& slot : options) {
        if (key == slot.parameter->key)
            return slot.option;
    }
    return nullptr;
}

// Puts the values given on the command line into the settings; the rest keep theirs.
void applyParameterOptions(const std::vector<ParameterOption>& options, ProcessingSettings& settings) {
    for (const ParameterOption& slot : options) {
        if (slot.option->count() == 0)
            continue;
        const Parameter& parameter = *slot.parameter;
        switch (parameter.kind) {
        case ParameterKind::Real:
            parameter.set(settings, static_cast<double>(slot.real));
            break;
        case ParameterKind::Integer:
            parameter.set(settings, static_cast<double>(slot.integer));
            break;
        case ParameterKind::Switch:
            parameter.set(settings, slot.on ? 1.0 : 0.0);
            break;
        case ParameterKind::Choice:
            parameter.set(settings, static_cast<double>(parameter.choiceIndex(slot.choice)));
            break;
        }
    }
}

void addRenderOptions(CLI::App& render, RenderRequest& request, std::vector<ParameterOption>& options,
                      std::string& preset) {
    render.add_option("input", request.input, "HDR image file (.omi)")->required();
    render.add_option("-o,--output", request.output, "Picture to write: .png, or .jpg/.jpeg (quality 90)")
        ->required();
    render.add_option("--histogram", request.histogram_path, "Also write the pass's histogram as JSON");

    addParameterOptions(render, options);

    int preset_count = 0;
    const char* const* preset_names = whitepointPresetNames(&preset_count);
    std::string preset_list;
    for (int i = 0; i < preset_count; ++i)
        preset_list += (i ? ", " : "") + std::string(preset_names[i]);
    render.add_option("--preset", preset, "Source white by illuminant name: " + preset_list)
        ->excludes(optionFor(options, "whitepoint-x"))
        ->excludes(optionFor(options, "whitepoint-y"));

    render.add_option("--histogram-bins", request.settings.histogram_bins, "Number of histogram bins")
        ->check(within(1, 65536))
        ->capture_default_str();
}

// Turns the parsed options into the settings. Returns false (after saying why) for an
// unknown preset.
bool completeSettings(const std::vector<ParameterOption>& options, const std::string& preset, ProcessingSettings& s) {
    applyParameterOptions(options, s);
    if (!preset.empty()) {
        try {
            const std::pair<float, float> white = whitepointForPreset(preset);
            s.whitepoint_x = white.first;
            s.whitepoint_y = white.second;
        } catch (const WhitepointPresetError& e) {
            std::cerr << "Error: " << e.what() << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write should fail and be reported (the atomic writer then
    // removes its temporary file), not kill the program with the file half written.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App app("Pellax Tone Mapper, command-line edition: inspect, render and create .omi HDR images",
                 "pellax-cli");
    app.require_subcommand(1);

    std::string info_input;
    CLI::App* info = app.add_subcommand("info", "Print the picture size, supersample factor and sample count of an .omi file");
    info->add_option("input", info_input, "HDR image file (.omi)")->required();

    RenderRequest request;
    request.settings.histogram_bins = 256;
    std::vector<ParameterOption> options;
    std::string preset;
    CLI::App* render = app.add_subcommand("render", "Process an .omi file with the viewer's pipeline and save the picture");
    addRenderOptions(*render, request, options, preset);

    std::string sample_output;
    int sample_width = 1280;
    int sample_height = 720;
    int sample_factor = 2;
    CLI::App* sample = app.add_subcommand("sample", "Write a procedurally rendered HDR test scene as an .omi file");
    sample->add_option("output", sample_output, "File to write (.omi)")->required();
    sample->add_option("--width", sample_width, "Output width in pixels")->check(within(1, 20000))->capture_default_str();
    sample->add_option("--height", sample_height, "Output height in pixels")
        ->check(within(1, 20000))
        ->capture_default_str();
    sample->add_option("--supersample", sample_factor, "Samples per output pixel along each axis")
        ->check(within(1, 1000))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? EXIT_OK : EXIT_USAGE;
    }

    if (info->parsed())
        return runInfo(info_input);
    if (sample->parsed())
        return runSample(sample_output, sample_width, sample_height, sample_factor);
    if (!completeSettings(options, preset, request.settings))
        return EXIT_USAGE;
    return runRender(request);
}
