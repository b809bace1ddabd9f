#pragma once

class wxWindow;

namespace pellax {

// Lays out again every window from `window`'s parent up to its frame, once a size that only
// shows late has changed (rows that wrap at the width given, a text box's margins known once
// it is on screen): a sizer asks for the smallest sizes before either is known.
void relayoutAncestors(wxWindow* window);

}  // namespace pellax
