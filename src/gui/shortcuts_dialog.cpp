/*
 * Builds a dialog that lists keyboardShortcuts() in a vertically scrolling window, as a two-column
 * grid of bold keys beside their actions, with one OK button. The grid's natural height sets the
 * list's minimum size, capped at a share of the display's work area, so a long list scrolls
 * instead of running off the screen.
 */
#include "gui/shortcuts_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/keyboard_shortcuts.h"
#include "gui/text_conversion.h"

namespace pellax {

namespace {

// The list's share of the screen's height at most.
constexpr int MOST_HEIGHT_PERCENT = 80;

}  // namespace

ShortcutsDialog::ShortcutsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Keyboard Shortcuts", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "shortcuts") {
    wxScrolledWindow* list = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    list->SetScrollRate(0, 12);
    // Two columns, with a gap of 4 pixels between rows and 16 between a key and its action.
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 4, 16);
    for (const auto& [keys, action] : keyboardShortcuts()) {
        wxStaticText* key_text = new wxStaticText(list, wxID_ANY, toWxString(keys));
        key_text->SetFont(key_text->GetFont().Bold());
        grid->Add(key_text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxStaticText(list, wxID_ANY, toWxString(action)), 0, wxALIGN_CENTER_VERTICAL);
    }
    wxBoxSizer* list_sizer = new wxBoxSizer(wxVERTICAL);
    list_sizer->Add(grid, 0, wxALL, 8);
    list->SetSizer(list_sizer);

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // The display is taken from the parent, or from the dialog when there is none. If no display
    // is found, display 0 is used.
    const int display = wxDisplay::GetFromWindow(parent ? parent : this);
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    wxSize size = list_sizer->CalcMin();
    // A work area 1000 pixels high caps the list at 800.
    size.y = std::min(size.y, work.height * MOST_HEIGHT_PERCENT / 100);
    // The scrollbar's width is added so that a vertical scrollbar does not cover the action
    // column.
    list->SetMinSize(size + wxSize(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 0));
    sizer->Add(list, 1, wxEXPAND, 0);
    sizer->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    // Sizes the dialog to these minimums before it is centred.
    SetSizerAndFit(sizer);
    CentreOnParent();
}

}  // namespace pellax
