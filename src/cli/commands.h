#pragma once

#include <string>

#include "cli/frame_renderer.h"

namespace CLI {
class App;
}

namespace pellax {

class SettingsOptions;

// Exit codes of pellax-cli.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // unreadable input, failed pass, failed write
constexpr int EXIT_USAGE = 2;   // bad option, unknown preset, output name of no picture kind
constexpr int EXIT_INTERRUPTED = 130;  // stopped by SIGINT or SIGTERM

// Prints the header lines of an image file, or the look a saved picture carries.
int runInfo(const std::string& input);

struct RenderRequest {
    std::string input;
    FrameOutput output;
    bool verbose = false;  // the pass's timing lines on stderr (a failed pass's lines always)
};

// Ends the program on SIGINT and SIGTERM as their default action would, after removing the
// temporary files of the writes under way.
extern "C" void removeTemporariesAndEnd(int signal_number);
void endCleanlyOnSignals();

// Runs one full pass on the file and writes the displayed picture (and the histogram).
int runRender(const RenderRequest& request, const SettingsOptions& options);

// Writes the procedural sample scene as an .omi file.
int runSample(const std::string& output, int width, int height, int supersample_factor);

}  // namespace pellax
