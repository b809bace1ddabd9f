#pragma once

#include <string>
#include <vector>

#include <wx/textctrl.h>

namespace pellax {

// The info panel beside the log: what the shown file's header says and the picture's
// figures. Its text is replaced whole when the picture changes, so the facts stay in view
// however long the log grows.
class InfoPanel : public wxTextCtrl {
public:
    explicit InfoPanel(wxWindow* parent);

    // Shows the facts of a file and its figures, one line each, with an empty line between;
    // no comparison.
    void showPicture(const std::vector<std::string>& facts, const std::vector<std::string>& figures);
    // Shows how the picture compares with the reference below the rest (none when empty).
    void showComparison(const std::vector<std::string>& lines);
    // Nothing open.
    void showNothing();

private:
    void refresh();

    std::vector<std::string> facts_;
    std::vector<std::string> figures_;
    std::vector<std::string> comparison_;
};

}  // namespace pellax
