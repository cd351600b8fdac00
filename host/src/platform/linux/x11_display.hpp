// X11 facts the Linux backend needs, kept apart from Qt's headers (Xlib's macros clash with Qt's
// names).
#pragma once

namespace jabberden::platform::x11 {

// True when the display named by DISPLAY accepts a connection.
bool display_reachable();

// Asks the server to report a held key as repeated presses and one release, instead of
// release-and-press pairs, for the client behind `display` (an Xlib Display*). False when the
// server cannot.
bool use_detectable_auto_repeat(void* display);

}  // namespace jabberden::platform::x11
