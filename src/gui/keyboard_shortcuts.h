#pragma once

#include <string>
#include <utility>
#include <vector>

class wxKeyEvent;
class wxWindow;

namespace pellax {

// The viewer's keys the frame answers itself, before any menu accelerator: single letters,
// digits and brackets (which must not fire while the user types in a text box, and do fire
// wherever else the focus is, a slider included), Page Up and Down, F5, and Ctrl with plus or
// minus (which have several keys each). The frame looks each key press up here.
//
// The menu command of a key press (a MenuId), or 0 when the key is not one of these or is
// typed into `focus`, a text box or spin control.
int viewCommandForKey(const wxKeyEvent& event, const wxWindow* focus);

// Whether `window` is a box the user types into (an editable text box or a spin control).
bool takesTypedText(const wxWindow* window);

// Every key and mouse action of the viewer with what it does, for Help > Keyboard Shortcuts.
std::vector<std::pair<std::string, std::string>> keyboardShortcuts();

}  // namespace pellax
