/*
 * Maps key presses to the view's menu command ids, and lists the shortcuts as text.
 * viewCommandForKey first sorts by modifiers, then handles the keys that act wherever the focus
 * is, and only then the plain letters and digits. It leaves those to a focused box that takes
 * typed text. The shortcut table is read only by keyboardShortcuts, which copies it into key and
 * action pairs.
 */
#include "gui/keyboard_shortcuts.h"

#include <wx/event.h>
#include <wx/spinctrl.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include "gui/main_window/menu_ids.h"

namespace pellax {

namespace {

struct Shortcut {
    const char* keys;
    const char* action;
};

// Text only: nothing here binds a key, and the bindings handled here are those in
// viewCommandForKey.
const Shortcut SHORTCUTS[] = {
    {"Ctrl+O", "Open files (several at once)"},
    {"Ctrl+R or F5", "Reload the file, keeping every setting and the view"},
    {"Ctrl+W", "Close the picture shown"},
    {"Ctrl+S", "Save as PNG"},
    {"Alt+F4", "Quit"},
    {"Esc", "Cancel the update that runs (as the Cancel button beside its progress does)"},
    {"Page Down or ]", "Show the next open picture"},
    {"Page Up or [", "Show the previous open picture"},
    {"F", "Fit the whole picture in the view"},
    {"1", "Show the picture at 100%"},
    {"Ctrl++", "Zoom in (to 3200%; from 1600% every pixel shows its values)"},
    {"Ctrl+-", "Zoom out"},
    {"Ctrl+Mouse wheel", "Zoom about the point under the pointer"},
    {"Mouse wheel", "Scroll"},
    {"Left drag", "Pan the picture"},
    {"J", "Show clipping: red where a channel is at 255, blue where all are 0"},
    {"S", "Take a snapshot of the picture shown"},
    {"C (hold)", "Show the snapshot in place of the picture"},
    {"M", "Mark the picture shown as the reference"},
    {"Alt+1", "Show the picture"},
    {"Alt+2", "Show the reference"},
    {"Alt+3", "Show the signed difference from the reference (blue darker, red brighter)"},
    {"Alt+4", "Show the absolute difference"},
    {"Alt+5", "Show the squared error"},
    {"Alt+6", "Show the relative error |A-B|/(|B|+0.01)"},
    {"Alt+7", "Split view: the picture left of a divider (drag it), the reference right"},
    {"R, G, B, A, L", "Show the red, green, blue, alpha channel or the luminance alone (again: all)"},
    {"H", "Show a heat map of the picture's luminance with its legend (again: the picture)"},
    {"F9", "Show or hide the side panel of controls (drag its edge to resize it)"},
    {"F1", "This list of keys"},
};

}  // namespace

// A box the user types into takes letters and digits as text: the view keys stay out of its
// way. A read-only one (the log) does not.
bool takesTypedText(const wxWindow* window) {
    // A text entry takes typed text only while editable, so letters reach the view from the
    // read-only log. A spin control always takes them.
    if (const wxTextEntry* entry = dynamic_cast<const wxTextEntry*>(window))
        return entry->IsEditable();
    return dynamic_cast<const wxSpinCtrl*>(window) || dynamic_cast<const wxSpinCtrlDouble*>(window);
}

int viewCommandForKey(const wxKeyEvent& event, const wxWindow* focus) {
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Shift is allowed beside Ctrl, and '=' and '_' are accepted, so the same physical key zooms
    // whether or not Shift is held. Any other Ctrl key gives 0, meaning no view command.
    if (modifiers == wxMOD_CONTROL || modifiers == (wxMOD_CONTROL | wxMOD_SHIFT)) {
        if (key == '+' || key == '=' || key == WXK_NUMPAD_ADD)
            return ID_ZOOM_IN;
        if (key == '-' || key == '_' || key == WXK_NUMPAD_SUBTRACT)
            return ID_ZOOM_OUT;
        return 0;
    }
    // Alt and any other modifier combination give 0 here, so Alt+1 yields 0 rather than
    // ID_ZOOM_100.
    if (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)
        return 0;
    if (key == WXK_F5)
        return ID_RELOAD;
    // Paging through the open pictures never edits text either.
    if (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN)
        return ID_NEXT_PICTURE;
    if (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP)
        return ID_PREVIOUS_PICTURE;
    // Esc types nothing: it cancels the update wherever the focus is.
    if (key == WXK_ESCAPE && modifiers == wxMOD_NONE)
        return ID_CANCEL_UPDATE;
    // Past this point a key would be typed as text, so an editable box keeps it. For example, 'F'
    // gives 0 in a spin control but ID_ZOOM_FIT in the log.
    if (takesTypedText(focus))
        return 0;
    // wxWidgets reports letter keys by their upper-case code, so 'F' and Shift+F both match.
    switch (key) {
    case 'F':
        return ID_ZOOM_FIT;
    case '1':
    case WXK_NUMPAD1:
        return ID_ZOOM_100;
    case 'J':
        return ID_SHOW_CLIPPING;
    case 'S':
        return ID_TAKE_SNAPSHOT;
    case 'C':
        return ID_HOLD_SNAPSHOT;
    case 'M':
        return ID_MARK_REFERENCE;
    case 'R':
        return ID_CHANNEL_RED;
    case 'G':
        return ID_CHANNEL_GREEN;
    case 'B':
        return ID_CHANNEL_BLUE;
    case 'A':
        return ID_CHANNEL_ALPHA;
    case 'L':
        return ID_CHANNEL_LUMINANCE;
    case 'H':
        return ID_FALSE_COLOUR;
    case ']':
        return ID_NEXT_PICTURE;
    case '[':
        return ID_PREVIOUS_PICTURE;
    default:
        return 0;
    }
}

// Keeps the table's order.
std::vector<std::pair<std::string, std::string>> keyboardShortcuts() {
    std::vector<std::pair<std::string, std::string>> list;
    for (const Shortcut& shortcut : SHORTCUTS)
        list.emplace_back(shortcut.keys, shortcut.action);
    return list;
}

}  // namespace pellax
