// pellax-cli: the viewer's processing without a window. `info` prints a file's header (or the
// look a saved picture carries), `render` runs one full pass and saves the picture, `batch`
// renders many files with one look, `compare` measures a picture against a reference,
// `sample` writes a test scene.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/batch_command.h"
#include "cli/commands.h"
#include "cli/help_layout.h"
#include "cli/number_options.h"
#include "cli/settings_options.h"
#include "compare/difference_image.h"
#include "core/image_size_limits.h"
#include "core/thread_budget.h"
#include "util/edit_distance.h"
#include "util/printable_text.h"
#include "util/program_version.h"

extern char** environ;

using namespace pellax;

namespace {

template <typename T>
std::string numberText(T value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Accepts a number within [low, high]; NaN is refused.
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

std::map<std::string, std::string> environmentMap() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

// The first argument when it is no option and no command: the message that says so, with
// the nearest command when one is near; empty otherwise.
std::string unknownCommandText(const CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-')
        return std::string();
    const std::string given = argv[1];
    std::string nearest, names;
    std::size_t nearest_distance = 3;  // farther is no suggestion
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == given)
            return std::string();
        names += (names.empty() ? "" : ", ") + command->get_name();
        const std::size_t distance = editDistance(given, command->get_name());
        if (distance < nearest_distance) {
            nearest_distance = distance;
            nearest = command->get_name();
        }
    }
    return "'" + printableText(given) + "' is not a pellax-cli command" +
           (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") + " (the commands are " + names + ")";
}

// Help that names a switch's flags as they are typed ("--ca, --no-ca"), without CLI11's
// "{false}" after the negating one, which reads as the switch's default.
class SwitchNamesFormatter : public WrappingFormatter {
public:
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
        if (is_positional || option->get_items_expected() != 0)
            return CLI::Formatter::make_option_name(option, is_positional);
        std::string names;
        for (const std::string& name : option->get_snames())
            names += (names.empty() ? "-" : ", -") + name;
        for (const std::string& name : option->get_lnames())
            names += (names.empty() ? "--" : ", --") + name;
        return names;
    }
};

const char* const BIT_DEPTH_HELP = "Bits per channel of PNG output: 8, or 16 for the same picture without banding";
const char* const LAYER_HELP =
    "The OpenEXR layer to read: a name `info` lists, a part's name, or a layer's name within a part (default: "
    "the file's own choice)";
const char* const FALSE_COLOUR_HELP =
    "Write the source's luminance as a false-colour heat map instead: stops from middle grey, or cd/m² where the "
    "file states its white luminance";
const char* const SUPERSAMPLE_HELP =
    "Samples per output pixel along each axis, to treat an N-times-oversized render as supersampled (default: "
    "the file's own, 1 for kinds other than .omi)";

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write should fail and be reported (the atomic writer then
    // removes its temporary file), not kill the program with the file half written.
    shortenOpenMpSpin(argv);
    std::signal(SIGXFSZ, SIG_IGN);
    setUpProcessThreads();

    CLI::App app("Pellax Tone Mapper, command-line edition: inspect, render and batch-process HDR images",
                 "pellax-cli");
    app.formatter(std::make_shared<SwitchNamesFormatter>());
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("pellax-cli ") + programVersion());

    std::string info_input;
    CLI::App* info = app.add_subcommand(
        "info",
        "Print what an HDR image's header says (kind, size, channels, type, compression, layers), or the "
        "look a picture saved by Pellax carries");
    info->add_option("input", info_input,
                     "HDR image (.omi, OpenEXR, Radiance .hdr, PFM, float TIFF), or a picture saved by Pellax")
        ->required();

    RenderRequest request;
    std::string render_output;
    int render_bit_depth = 8;
    SettingsOptions render_settings;
    CLI::App* render =
        app.add_subcommand("render", "Process an HDR image with the viewer's pipeline and save the picture");
    render->add_option("input", request.input, "HDR image: .omi, OpenEXR, Radiance .hdr, PFM or float TIFF")
        ->required();
    render
        ->add_option("-o,--output", render_output,
                     "Picture to write: .png, .jpg/.jpeg (quality 90), or .exr for the scene-linear result (effects "
                     "applied, no tone mapping)")
        ->required();
    render->add_option("--bit-depth", render_bit_depth, BIT_DEPTH_HELP)
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    render->add_option("--histogram", request.output.histogram_path, "Also write the pass's histogram as JSON");
    render->add_option("--layer", request.output.layer, LAYER_HELP);
    render->add_flag("--false-colour", request.output.false_colour, FALSE_COLOUR_HELP);
    render->add_option("--supersample-factor", request.output.supersample_factor, SUPERSAMPLE_HELP)
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR));
    render->add_flag("--verbose", request.verbose, "Also print how long the long stages (the blooms) took");
    render_settings.addTo(*render);
    render->add_option("--histogram-bins", request.output.histogram_bins, "Number of histogram bins")
        ->check(within(1, 65536))
        ->capture_default_str();

    BatchRequest batch_request;
    SettingsOptions batch_settings;
    CLI::App* batch =
        app.add_subcommand("batch", "Render many files with one look: every input to one output named by a pattern");
    batch
        ->add_option("inputs", batch_request.inputs,
                     "Input files, folders (every HDR image in them), or frame patterns such as 'shot_####.exr'")
        ->required();
    batch
        ->add_option("-o,--output", batch_request.output_pattern,
                     "Output pattern: {stem} is the input's name without extension, {name} its whole name, "
                     "{frame} its frame number; the extension (.png, .jpg) picks the format")
        ->required();
    batch->add_option("--frames", batch_request.frames,
                      "Frame numbers FIRST-LAST for the inputs' frame patterns (without it, the files that match)");
    batch->add_option("--bit-depth", batch_request.bit_depth, BIT_DEPTH_HELP)
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    batch
        ->add_option("--jobs", batch_request.jobs,
                     "Frames rendered at the same time, each with its share of the cores. Every job holds a frame "
                     "in memory; 1 renders one at a time with every core")
        ->check(within(1, 256))
        ->capture_default_str();
    batch->add_option("--supersample-factor", batch_request.supersample_factor, SUPERSAMPLE_HELP)
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR));
    batch->add_flag("--skip-existing", batch_request.skip_existing,
                    "Leave inputs whose output exists alone (resumes an interrupted batch)");
    batch->add_option("--shard", batch_request.shard,
                      "Render only share K of N of the sorted inputs (every N-th from the K-th, K counted from 0), "
                      "or 'slurm' to take K and N from a Slurm job array");
    batch->add_option("--layer", batch_request.layer, LAYER_HELP);
    batch->add_flag("--false-colour", batch_request.false_colour, FALSE_COLOUR_HELP);
    batch_settings.addTo(*batch);

    CompareRequest compare_request;
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Measure how far a picture is from a reference (mae, mse, rmse, relmse, psnr over the files' "
        "values as stored); exit status 1 when a --fail-above threshold is exceeded");
    compare->add_option("input", compare_request.input, "The picture: an HDR image")->required();
    compare->add_option("reference", compare_request.reference, "The reference, of the same size")->required();
    compare->add_flag("--json", compare_request.json, "Print one JSON object of the metrics (psnr null when infinite)");
    compare->add_option("--fail-above", compare_request.fail_above,
                        "METRIC=VALUE: exit with status 1 when METRIC is above VALUE (repeatable)");
    compare->add_option("--layer", compare_request.layer, LAYER_HELP);
    CLI::Option* compare_output =
        compare->add_option("-o,--output", compare_request.output, "Also write the difference picture (.png, .jpg)");
    compare->add_option("--mode", compare_request.mode, "The difference picture: " + keysText(differenceModeNames()))
        ->needs(compare_output)
        ->capture_default_str();

    std::string sample_output;
    int sample_width = 1280;
    int sample_height = 720;
    int sample_factor = 2;
    CLI::App* sample = app.add_subcommand("sample", "Write a procedurally rendered HDR test scene as an .omi file");
    sample->add_option("output", sample_output, "File to write (.omi)")->required();
    sample->add_option("--width", sample_width, "Output width in pixels")
        ->check(within<int>(1, MAX_IMAGE_SIDE))
        ->capture_default_str();
    sample->add_option("--height", sample_height, "Output height in pixels")
        ->check(within<int>(1, MAX_IMAGE_SIDE))
        ->capture_default_str();
    sample->add_option("--supersample", sample_factor, "Samples per output pixel along each axis")
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR))
        ->capture_default_str();

    readNumbersAsDecimal(app);
    if (const std::string unknown = unknownCommandText(app, argc, argv); !unknown.empty()) {
        std::cerr << "Error: " << unknown << "\n";
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? EXIT_OK : EXIT_USAGE;
    }

    if (info->parsed())
        return runInfo(info_input);
    if (compare->parsed())
        return runCompare(compare_request);
    if (sample->parsed())
        return runSample(sample_output, sample_width, sample_height, sample_factor);
    if (batch->parsed()) {
        if (!batch_settings.complete())
            return batch_settings.configUnreadable() ? EXIT_FAILED : EXIT_USAGE;
        return runBatch(batch_request, batch_settings, environmentMap());
    }
    if (!render_settings.complete())
        return render_settings.configUnreadable() ? EXIT_FAILED : EXIT_USAGE;
    std::string error;
    if (!describeOutput(render_output, render_bit_depth, request.output, error)) {
        std::cerr << "Error: " << error << "\n";
        return EXIT_USAGE;
    }
    // The histogram is of the tone-mapped picture, which a scene-linear result never becomes.
    if (request.output.format == PictureFormat::Exr && !request.output.histogram_path.empty()) {
        std::cerr << "Error: --histogram is for pictures (.png, .jpg); a scene-linear .exr has no histogram\n";
        return EXIT_USAGE;
    }
    if (const std::string problem = falseColourProblem(request.output); !problem.empty()) {
        std::cerr << "Error: " << problem << "\n";
        return EXIT_USAGE;
    }
    return runRender(request, render_settings);
}
