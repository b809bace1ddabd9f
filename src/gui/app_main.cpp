// The viewer's entry point; everything else lives in the pellax_gui library. --help and
// --version are answered before the toolkit starts, so they need no display.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/thread_budget.h"
#include "gui/pellax_app.h"
#include "util/printable_text.h"
#include "util/program_version.h"

wxIMPLEMENT_APP_NO_MAIN(pellax::PellaxApp);

int main(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
        const std::string option = argv[1];
        if (option == "--version") {
            std::printf("pellax %s\n", pellax::programVersion());
            return 0;
        }
        const bool help = option == "--help" || option == "-h";
        std::fprintf(help ? stdout : stderr,
                     "%sUsage: pellax [FILE]\n"
                     "Pellax Tone Mapper: views and tone-maps an HDR image (.omi, OpenEXR, Radiance .hdr, PFM or\n"
                     "float TIFF). Without FILE it opens empty. pellax-cli renders the same pipeline headless.\n"
                     "  -h, --help     print this help and exit\n"
                     "  --version      print the version and exit\n"
                     "A file whose name starts with '-' is opened as ./-NAME.\n",
                     help ? "" : ("Error: unknown option '" + pellax::printableText(option) + "'\n").c_str());
        return help ? 0 : 2;
    }
    pellax::setUpProcessThreads();
    // The main thread's team (previews, the shown picture's bytes) starts before anything
    // else takes memory.
    pellax::startThreadTeam();
    return wxEntry(argc, argv);
}
