// X11 facts the Linux backend needs, kept apart from Qt's headers (Xlib's macros clash with Qt's
// names).
#pragma once

namespace jabberden::platform::x11 {

// True when the display named by DISPLAY accepts a connection.
bool display_reachable();

}  // namespace jabberden::platform::x11
