#pragma once

#include <string>
#include <vector>

#include "cli/command_options.h"

namespace pellax {

// Exit codes of pellax-cli.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;         // unreadable input, failed pass, failed write
constexpr int EXIT_USAGE = 2;          // bad option, unknown preset, output name of no picture kind
constexpr int EXIT_INTERRUPTED = 130;  // stopped by SIGINT or SIGTERM

// Each command's file adds its subcommand, with the options it owns, to the program and
// returns what runs it.
Command addInfoCommand(CLI::App& app);
Command addRenderCommand(CLI::App& app);
Command addBatchCommand(CLI::App& app);
Command addCompareCommand(CLI::App& app);
Command addSampleCommand(CLI::App& app);

}  // namespace pellax
