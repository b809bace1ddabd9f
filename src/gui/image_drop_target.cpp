#include "gui/image_drop_target.h"

#include <utility>

#include "gui/text_conversion.h"

namespace pellax {

ImageDropTarget::ImageDropTarget(std::function<void(const std::string&)> open) : open_(std::move(open)) {}

bool ImageDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    if (files.empty())
        return false;
    open_(toStdString(files[0]));
    return true;
}

}  // namespace pellax
