#include "gui/pellax_app.h"

#include <string>
#include <vector>

#include "gui/main_window/main_window.h"

namespace pellax {

bool PellaxApp::OnInit() {
    // Every argument is a file to open.
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        paths.emplace_back(static_cast<const char*>(argv[i].fn_str()));

    MainWindow* frame = new MainWindow("Pellax Tone Mapper", wxPoint(50, 50), wxSize(1000, 800), wxDEFAULT_FRAME_STYLE);
    frame->Show(true);

    // Runs before the event loop: the update this requests starts on the first tick.
    if (!paths.empty())
        frame->openImages(paths);
    return true;
}

}  // namespace pellax
