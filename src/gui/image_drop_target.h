#pragma once

#include <functional>
#include <string>

#include <wx/dnd.h>

namespace pellax {

// Files dropped on the viewer's window: the first one is opened (a picture at a time).
class ImageDropTarget : public wxFileDropTarget {
public:
    explicit ImageDropTarget(std::function<void(const std::string&)> open);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    std::function<void(const std::string&)> open_;
};

}  // namespace pellax
