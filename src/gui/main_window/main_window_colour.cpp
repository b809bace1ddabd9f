// The Colour page's side of the frame: colour settings checked against their config and
// taken, the file read again when its input conversion changes.
#include "gui/main_window/main_window.h"

#include "gui/controls/parameter_panel.h"

namespace pellax {

std::string MainWindow::applyColour(const ColourSettings& settings) {
    try {
        colour_management_.check(settings, panel_->settings().tone_mapper == ToneMapperKind::OcioView);
    } catch (const ColourError& e) {
        logMessage(e.what());
        return e.what();
    }
    const ColourSettings previous = colour_;
    colour_ = settings;
    // The input conversion belongs to reading the file.
    const bool reread = settings.config_path != previous.config_path || settings.input_space != previous.input_space;
    if (reread && !image_path_.empty()) {
        ImageFileInfo info;
        std::string error;
        if (!readIntoSession(image_path_, info, error)) {
            colour_ = previous;
            logMessage(error);
            return error;
        }
    }
    logMessage("Colour settings applied.");
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
    return std::string();
}

}  // namespace pellax
