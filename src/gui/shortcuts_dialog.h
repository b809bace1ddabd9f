#pragma once

#include <wx/dialog.h>

namespace pellax {

// Help > Keyboard Shortcuts: every key in one column and what it does in the next, each row's
// two parts on one line, scrolled where the screen is lower than the list.
class ShortcutsDialog : public wxDialog {
public:
    explicit ShortcutsDialog(wxWindow* parent);
};

}  // namespace pellax
