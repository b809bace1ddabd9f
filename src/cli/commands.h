#pragma once

#include <string>
#include <vector>

#include "cli/frame_renderer.h"

namespace CLI {
class App;
}

namespace pellax {

class SettingsOptions;

// Exit codes of pellax-cli.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;         // unreadable input, failed pass, failed write
constexpr int EXIT_USAGE = 2;          // bad option, unknown preset, output name of no picture kind
constexpr int EXIT_INTERRUPTED = 130;  // stopped by SIGINT or SIGTERM

// Prints the header lines of an image file, or the look a saved picture carries.
int runInfo(const std::string& input);

struct RenderRequest {
    std::string input;
    FrameOutput output;
    bool verbose = false;  // the pass's timing lines on stderr (a failed pass's lines always)
};

// Runs one full pass on the file and writes the displayed picture (and the histogram).
int runRender(const RenderRequest& request, const SettingsOptions& options);

// What `pellax-cli compare` was asked to do.
struct CompareRequest {
    std::string input;
    std::string reference;
    std::string layer;                    // of both files; empty: their default layers
    bool json = false;                    // one JSON object instead of a line per metric
    std::vector<std::string> fail_above;  // "METRIC=VALUE"
    std::string output;                   // the difference picture; empty: none
    std::string mode = "abs";             // its DifferenceMode, by key
};

// Compares a picture's stored values with a reference's: prints the metrics, writes the
// difference picture. Exit status 0, 1 when a --fail-above threshold is exceeded (each said
// on stderr), 2 for bad options and for anything that stops the comparison or its picture
// (an unreadable file, an unknown layer, pictures of different sizes, a failed write).
int runCompare(const CompareRequest& request);

// Writes the procedural sample scene as an .omi file.
int runSample(const std::string& output, int width, int height, int supersample_factor);

}  // namespace pellax
