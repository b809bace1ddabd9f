#include "gui/controls/relayout.h"

#include <wx/window.h>

namespace pellax {

void relayoutAncestors(wxWindow* window) {
    window->InvalidateBestSize();
    for (wxWindow* parent = window->GetParent(); parent && !parent->IsTopLevel(); parent = parent->GetParent()) {
        // A scrolled window's room follows its contents; any other keeps its size.
        parent->FitInside();
        parent->Layout();
    }
}

}  // namespace pellax
