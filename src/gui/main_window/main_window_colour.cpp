// The Colour page's side of the frame: colour settings checked against their config and
// taken, the file read again when its input conversion changes.
#include "gui/main_window/main_window.h"

#include <utility>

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
    if (reread && pictures_.shown()) {
        // The shown picture first: when it cannot be read so, nothing changes.
        OpenPicture picture;
        std::string error;
        if (!readPicture(pictures_.shown()->path, pictures_.shown()->layer, picture, error)) {
            colour_ = previous;
            logMessage(error);
            return error;
        }
        *pictures_.shown() = std::move(picture);
        putIntoSession(*pictures_.shown());
        // The others are converted as well; one that no longer reads keeps its old source.
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            OpenPicture& other = pictures_.at(i);
            if (&other == pictures_.shown())
                continue;
            if (readPicture(other.path, other.layer, picture, error))
                other = std::move(picture);
            else
                logMessage(error);
        }
    }
    logMessage("Colour settings applied.");
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
    return std::string();
}

}  // namespace pellax
