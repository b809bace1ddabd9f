#pragma once

#include <string>

#include "pipeline/processing_settings.h"

namespace pellax {

// Exit codes of pellax-cli.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // unreadable input, failed pass
constexpr int EXIT_USAGE = 2;   // bad option, unknown preset, unwritable output

// Prints the header lines of an .omi file as the viewer logs them after a load.
int runInfo(const std::string& input);

struct RenderRequest {
    std::string input;
    std::string output;          // .png or .jpg / .jpeg
    std::string histogram_path;  // empty: no histogram file
    ProcessingSettings settings;  // supersample_factor is taken from the file
};

// Runs one full pass on the file and writes the displayed picture (and the histogram).
int runRender(const RenderRequest& request);

// Writes the procedural sample scene as an .omi file.
int runSample(const std::string& output, int width, int height, int supersample_factor);

}  // namespace pellax
