// pellax-cli: the viewer's processing without a window. `info` prints a file's header,
// `render` runs one full pass and saves the picture, `sample` writes a test scene.

#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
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

struct RenderOptions {
    std::string tonemap = "reinhard";
    std::string noise = "none";
    std::string bloom = "none";
    std::string preset;
    int median_kernel_size = 3;
    int chiu_radius = 3;
    bool no_collapse = false;
};

void addRenderOptions(CLI::App& render, RenderRequest& request, RenderOptions& options) {
    ProcessingSettings& s = request.settings;
    render.add_option("input", request.input, "HDR image file (.omi)")->required();
    render.add_option("-o,--output", request.output, "Picture to write: .png, or .jpg/.jpeg (quality 90)")
        ->required();
    render.add_option("--histogram", request.histogram_path, "Also write the pass's histogram as JSON");

    render.add_option("--tonemap", options.tonemap, "Tone mapper")
        ->check(CLI::IsMember({"reinhard", "linear"}))
        ->capture_default_str();
    render.add_option("--reinhard-prescale", s.reinhard_prescale, "Reinhard pre-scale, in stops")
        ->check(within(-8.0f, 8.0f))
        ->capture_default_str();
    render.add_option("--reinhard-postscale", s.reinhard_postscale, "Reinhard post-scale, in stops")
        ->check(within(-6.0f, 6.0f))
        ->capture_default_str();
    render.add_option("--reinhard-burn", s.reinhard_burn, "Reinhard burn: white point as a multiple of the average")
        ->check(within(0.0f, 10.0f))
        ->capture_default_str();
    render.add_option("--linear-exposure", s.linear_exposure, "Linear exposure, in stops")
        ->check(within(-8.0f, 8.0f))
        ->capture_default_str();
    render.add_option("--linear-contrast", s.linear_contrast, "Linear contrast exponent")
        ->check(within(0.1f, 2.0f))
        ->capture_default_str();

    CLI::Option* white_x = render.add_option("--whitepoint-x", s.whitepoint_x, "Chromaticity x of the source white")
                               ->check(within(0.25f, 0.46f))
                               ->capture_default_str();
    CLI::Option* white_y = render.add_option("--whitepoint-y", s.whitepoint_y, "Chromaticity y of the source white")
                               ->check(within(0.25f, 0.46f))
                               ->capture_default_str();
    int preset_count = 0;
    const char* const* preset_names = whitepointPresetNames(&preset_count);
    std::string preset_list;
    for (int i = 0; i < preset_count; ++i)
        preset_list += (i ? ", " : "") + std::string(preset_names[i]);
    render.add_option("--preset", options.preset, "Source white by illuminant name: " + preset_list)
        ->excludes(white_x)
        ->excludes(white_y);

    render.add_option("--noise", options.noise, "Noise reduction filter")
        ->check(CLI::IsMember({"none", "median", "chiu", "oog"}))
        ->capture_default_str();
    render.add_option("--median-kernel-size", options.median_kernel_size, "Median filter kernel size")
        ->check(within(3, 9))
        ->capture_default_str();
    render.add_option("--chiu-radius", options.chiu_radius, "Chiu filter radius, in pixels")
        ->check(within(3, 9))
        ->capture_default_str();
    render.add_flag("--chiu-include-centre", s.chiu_include_centre, "Chiu filter includes the centre pixel");
    render.add_option("--oog-threshold", s.oog_threshold, "OOG filter threshold")
        ->check(within(1.1f, 2.0f))
        ->capture_default_str();

    render.add_flag("--glare", s.glare_enabled, "Camera glare");
    render.add_option("--glare-directions", s.glare_directions, "Number of glare streak orientations")
        ->check(within(3, 100))
        ->capture_default_str();
    render.add_option("--glare-weight", s.glare_weight, "Glare blend weight")
        ->check(within(0.0f, 0.3f))
        ->capture_default_str();
    render.add_option("--glare-radius", s.glare_radius, "Glare radius, as a fraction of the larger side")
        ->check(within(0.0f, 0.2f))
        ->capture_default_str();

    render.add_flag("--ca", s.ca_enabled, "Chromatic aberration");
    render.add_option("--ca-amount", s.ca_amount, "Chromatic aberration amount")
        ->check(within(0.01f, 0.1f))
        ->capture_default_str();

    render.add_option("--bloom", options.bloom, "Bloom")
        ->check(CLI::IsMember({"none", "gaussian", "diffraction"}))
        ->capture_default_str();
    render.add_option("--gaussian-weight", s.gaussian_weight, "Gaussian bloom blend weight")
        ->check(within(0.0f, 0.8f))
        ->capture_default_str();
    render.add_option("--gaussian-radius", s.gaussian_radius, "Gaussian bloom radius, as a fraction of the larger side")
        ->check(within(0.0f, 0.2f))
        ->capture_default_str();
    render.add_option("--diffraction-radius", s.diffraction_radius, "Diffraction bloom radius, in output pixels")
        ->check(within(0.1f, 2.0f))
        ->capture_default_str();
    render.add_flag("--no-collapse-supersamples", options.no_collapse,
                    "Convolve at the supersampled resolution instead of collapsing first");

    render.add_option("--histogram-bins", s.histogram_bins, "Number of histogram bins")
        ->check(within(1, 65536))
        ->capture_default_str();
}

// Turns the choice options into the settings' flags. Returns false (after saying why) for
// an unknown preset.
bool completeSettings(const RenderOptions& options, ProcessingSettings& s) {
    s.use_reinhard = options.tonemap == "reinhard";
    s.use_linear = options.tonemap == "linear";
    s.median_filter = options.noise == "median";
    s.chiu_filter = options.noise == "chiu";
    s.oog_filter = options.noise == "oog";
    s.gaussian_bloom = options.bloom == "gaussian";
    s.diffraction_bloom = options.bloom == "diffraction";
    s.collapse_supersamples = !options.no_collapse;
    // As the viewer does with its spin controls' values.
    s.median_kernel_size = options.median_kernel_size < 1 ? 1 : options.median_kernel_size;
    s.chiu_radius = static_cast<float>(options.chiu_radius < 1 ? 1 : options.chiu_radius);
    if (!options.preset.empty()) {
        try {
            const std::pair<float, float> white = whitepointForPreset(options.preset);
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
    RenderOptions options;
    CLI::App* render = app.add_subcommand("render", "Process an .omi file with the viewer's pipeline and save the picture");
    addRenderOptions(*render, request, options);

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
    if (!completeSettings(options, request.settings))
        return EXIT_USAGE;
    return runRender(request);
}
