// pellax-cli: the viewer's processing without a window. `info` prints a file's header (or the
// look a saved picture carries), `render` runs one full pass and saves the picture, `batch`
// renders many files with one look, `compare` measures a picture against a reference,
// `sample` writes a test scene. Each command's file owns its options; main dispatches.

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/number_options.h"
#include "core/thread_budget.h"
#include "util/edit_distance.h"
#include "util/printable_text.h"
#include "util/program_version.h"

using namespace pellax;

namespace {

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
    app.failure_message(oneLineParseError);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("pellax-cli ") + programVersion());

    const std::vector<Command> commands = {addInfoCommand(app), addRenderCommand(app), addBatchCommand(app),
                                           addCompareCommand(app), addSampleCommand(app)};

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
    for (const Command& command : commands) {
        if (command.app->parsed())
            return command.run();
    }
    return EXIT_USAGE;
}
