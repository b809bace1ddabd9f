/*
 * Defines the "render" subcommand. Its options fill a shared RenderRequest, and the callback
 * returned with the subcommand runs checkRequest and then one FrameRenderer pass, turning the
 * pass's FrameResult into an exit status. The checks that need no file run first, so a usage
 * mistake ends with EXIT_USAGE before signals are trapped or any image is read.
 */
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/frame_renderer.h"
#include "cli/interrupt.h"
#include "cli/settings_options.h"
#include "core/image_size_limits.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// Filled by the option parser; the callback reads it after parsing.
struct RenderRequest {
    std::string input;
    std::string output;
    int bit_depth = 8;
    FrameOutput frame;
    bool verbose = false;  // the pass's timing lines on stderr (a failed pass's lines always)
    SettingsOptions settings;
};

// The checks of what was asked that need no file: exit status 2 with the message.
int checkRequest(RenderRequest& request) {
    // complete() has to run first: it reads the look and settles the layer and colour settings. An
    // unreadable OCIO config exits with EXIT_FAILED, every other settings error with EXIT_USAGE.
    if (!request.settings.complete())
        return request.settings.configUnreadable() ? EXIT_FAILED : EXIT_USAGE;
    // The layer is only known once complete() has weighed --layer against the look.
    request.frame.layer = request.settings.layer();
    std::string error;
    // describeOutput fills request.frame from the output name and bit depth, so it must come
    // before the checks below that read request.frame.format.
    if (!describeOutput(request.output, request.bit_depth, request.frame, error)) {
        std::cerr << "Error: " << printableText(error) << "\n";
        return EXIT_USAGE;
    }
    // The histogram is of the tone-mapped picture, which a scene-linear result never becomes.
    if (request.frame.format == PictureFormat::Exr && !request.frame.histogram_path.empty()) {
        std::cerr << "Error: --histogram is for pictures (.png, .jpg); a scene-linear .exr has no histogram\n";
        return EXIT_USAGE;
    }
    if (const std::string problem = falseColourProblem(request.frame); !problem.empty()) {
        std::cerr << "Error: " << problem << "\n";
        return EXIT_USAGE;
    }
    // Refuses an output that would overwrite the one input file.
    if (const std::string problem = overwrittenInputProblem(request.frame, SourceFiles({request.input}));
        !problem.empty()) {
        std::cerr << "Error: " << printableText(problem) << "\n";
        return EXIT_USAGE;
    }
    return EXIT_OK;
}

// Runs one full pass on the file and writes the displayed picture (and the histogram).
int runRender(RenderRequest& request) {
    if (const int status = checkRequest(request); status != EXIT_OK)
        return status;
    // Signal handling starts only once the request has passed every check.
    stopOnSignals();
    Console console;
    FrameRenderer renderer(request.settings, console, {request.verbose, Console::isTerminal()});
    const FrameResult result = renderer.render(request.input, request.frame);
    if (!result.message.empty())
        std::cerr << (result.status == FrameResult::Status::OutputFailed ? "Error: " : "")
                  << printableText(result.message) << "\n";
    // Ok gives EXIT_OK, Cancelled gives EXIT_INTERRUPTED, and both failures reach the EXIT_FAILED
    // after the switch.
    switch (result.status) {
    case FrameResult::Status::Ok:
        return EXIT_OK;
    case FrameResult::Status::Cancelled:
        return EXIT_INTERRUPTED;
    case FrameResult::Status::OutputFailed:
    case FrameResult::Status::InputFailed:
        break;
    }
    return EXIT_FAILED;
}

}  // namespace

Command addRenderCommand(CLI::App& app) {
    // Shared so the callback's copy keeps the fields the options are bound to alive after this
    // function returns.
    auto request = std::make_shared<RenderRequest>();
    CLI::App* render =
        app.add_subcommand("render", "Process an HDR image with the viewer's pipeline and save the picture");
    render->add_option("input", request->input, "HDR image: .omi, OpenEXR, Radiance .hdr, PFM or float TIFF")
        ->required();
    render
        ->add_option("-o,--output", request->output,
                     "Picture to write: .png, .jpg/.jpeg (quality 90), or .exr for the scene-linear result (effects "
                     "applied, no tone mapping)")
        ->required();
    render->add_option("--bit-depth", request->bit_depth, BIT_DEPTH_HELP)
        ->check(oneOf({"8", "16"}))
        ->capture_default_str();
    render->add_option("--histogram", request->frame.histogram_path, "Also write the pass's histogram as JSON");
    render->add_flag("--false-colour", request->frame.false_colour, FALSE_COLOUR_HELP);
    render->add_option("--supersample-factor", request->frame.supersample_factor, SUPERSAMPLE_HELP)
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR));
    render->add_flag("--verbose", request->verbose, "Also print how long the long stages (the blooms) took");
    request->settings.addTo(*render);
    render->add_option("--histogram-bins", request->frame.histogram_bins, "Number of histogram bins")
        ->check(within(1, 65536))
        ->capture_default_str();
    // Pairs the subcommand with the callback run when it is chosen.
    return {render, [request] {
                return runRender(*request);
            }};
}

}  // namespace pellax
