#include <iostream>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/frame_renderer.h"
#include "cli/interrupt.h"
#include "cli/settings_options.h"
#include "util/printable_text.h"

namespace pellax {

int runRender(const RenderRequest& request, const SettingsOptions& options) {
    stopOnSignals();
    Console console;
    FrameRenderer renderer(options, console, {request.verbose, Console::isTerminal()});
    const FrameResult result = renderer.render(request.input, request.output);
    if (!result.message.empty())
        std::cerr << (result.status == FrameResult::Status::OutputFailed ? "Error: " : "")
                  << printableText(result.message) << "\n";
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

}  // namespace pellax
