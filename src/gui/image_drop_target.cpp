/*
 * Turns each dropped file name into a standard string and passes the whole list at once to the
 * open callback; an empty drop is refused.
 */
#include "gui/image_drop_target.h"

#include <utility>

#include "gui/text_conversion.h"

namespace pellax {

ImageDropTarget::ImageDropTarget(std::function<void(const std::vector<std::string>&)> open) : open_(std::move(open)) {}

bool ImageDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    if (files.empty())
        return false;
    std::vector<std::string> paths;
    for (const wxString& file : files)
        paths.push_back(toStdString(file));
    open_(paths);
    return true;
}

}  // namespace pellax
