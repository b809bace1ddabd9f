#pragma once

#include <wx/defs.h>

namespace pellax {

// Menu commands, the events the frame dispatches on by id. The one-key accelerators reach
// them through the frame's key handling first (keyboard_shortcuts.h), which keeps them out of
// text boxes.
enum MenuId {
    ID_EXIT = 1,
    ID_OPEN,
    ID_RELOAD,
    ID_WATCH,
    ID_SAVE_PNG,
    ID_SAVE_JPEG,
    ID_SAVE_PNG16,
    ID_SAVE_EXR,
    ID_LOAD_LOOK,
    ID_SAVE_LOOK,
    ID_ZOOM_FIT,
    ID_ZOOM_100,
    ID_ZOOM_IN,
    ID_ZOOM_OUT,
    ID_SHOW_CLIPPING,
    ID_TAKE_SNAPSHOT,
    ID_SHORTCUTS,
    // The side panel of controls shown or hidden.
    ID_SHOW_CONTROLS,
    ID_CLOSE_PICTURE,
    ID_NEXT_PICTURE,
    ID_PREVIOUS_PICTURE,
    ID_MARK_REFERENCE,
    // What the view shows: the picture, the reference, or a difference picture of the two.
    ID_VIEW_CURRENT,
    ID_VIEW_REFERENCE,
    ID_VIEW_SIGNED,
    ID_VIEW_ABSOLUTE,
    ID_VIEW_SQUARED,
    ID_VIEW_RELATIVE,
    ID_VIEW_SPLIT,
    // One channel of the shown picture as grey.
    ID_CHANNEL_RED,
    ID_CHANNEL_GREEN,
    ID_CHANNEL_BLUE,
    ID_CHANNEL_ALPHA,
    ID_CHANNEL_LUMINANCE,
    // A heat map of the source's luminance, with its legend, in place of the picture.
    ID_FALSE_COLOUR,
    // Not menu items: C held down shows the snapshot; Esc (and the Cancel button beside the
    // progress) cancels the update that runs.
    ID_HOLD_SNAPSHOT,
    ID_CANCEL_UPDATE,
    ID_ABOUT = wxID_ABOUT
};

}  // namespace pellax
