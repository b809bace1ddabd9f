#include "gui/pellax_app.h"

#include <string>

#include "gui/main_window/main_window.h"

namespace pellax {

bool PellaxApp::OnInit() {
    // The first argument, if any, is the file to open; the rest are ignored.
    std::string path;
    if (argc >= 2)
        path = std::string(static_cast<const char*>(argv[1].fn_str()));

    MainWindow* frame = new MainWindow("Pellax Tone Mapper", wxPoint(50, 50), wxSize(1000, 800),
                                       wxDEFAULT_FRAME_STYLE);
    frame->Show(true);

    // Runs before the event loop: the update this requests starts on the first tick.
    if (!path.empty())
        frame->loadImage(path);
    return true;
}

}  // namespace pellax
