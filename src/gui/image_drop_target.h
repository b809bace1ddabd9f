#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/dnd.h>

namespace pellax {

// Files dropped on the viewer's window: all are opened.
class ImageDropTarget : public wxFileDropTarget {
public:
    explicit ImageDropTarget(std::function<void(const std::vector<std::string>&)> open);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    std::function<void(const std::vector<std::string>&)> open_;
};

}  // namespace pellax
