#include "gui/info_panel.h"

#include "gui/text_conversion.h"
#include "util/printable_text.h"

namespace pellax {

InfoPanel::InfoPanel(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(100, 100), wxTE_MULTILINE | wxTE_READONLY,
                 wxDefaultValidator, "info") {}

void InfoPanel::showPicture(const std::vector<std::string>& facts, const std::vector<std::string>& figures) {
    // Facts quote what files say: no byte of them may act on the window.
    std::string text;
    for (const std::string& line : facts)
        text += printableText(line) + "\n";
    if (!figures.empty())
        text += "\n";
    for (const std::string& line : figures)
        text += line + "\n";
    ChangeValue(toWxString(text));
    ShowPosition(0);
}

void InfoPanel::showNothing() { ChangeValue(""); }

}  // namespace pellax
