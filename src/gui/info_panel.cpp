/*
 * Keeps three groups of lines (the file's facts, its figures and a comparison) and rebuilds the
 * read-only text whole from them after every change. Each line is made printable, empty groups are
 * skipped and an empty line separates the groups that remain.
 */
#include "gui/info_panel.h"

#include "gui/text_conversion.h"
#include "util/printable_text.h"

namespace pellax {

InfoPanel::InfoPanel(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(100, 100), wxTE_MULTILINE | wxTE_READONLY,
                 wxDefaultValidator, "info") {}

void InfoPanel::showPicture(const std::vector<std::string>& facts, const std::vector<std::string>& figures) {
    facts_ = facts;
    figures_ = figures;
    comparison_.clear();
    refresh();
    // A new picture scrolls the text back to its first line.
    ShowPosition(0);
}

void InfoPanel::showComparison(const std::vector<std::string>& lines) {
    // An unchanged comparison leaves the text alone, so the scroll position is not disturbed.
    if (lines == comparison_)
        return;
    comparison_ = lines;
    refresh();
}

void InfoPanel::showNothing() {
    facts_.clear();
    figures_.clear();
    comparison_.clear();
    refresh();
}

void InfoPanel::refresh() {
    // Facts quote what files say: no byte of them may act on the window.
    std::string text;
    for (const std::vector<std::string>* part : {&facts_, &figures_, &comparison_}) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += "\n";
        for (const std::string& line : *part)
            text += printableText(line) + "\n";
    }
    // ChangeValue, unlike SetValue, sends no text-changed event.
    ChangeValue(toWxString(text));
}

}  // namespace pellax
