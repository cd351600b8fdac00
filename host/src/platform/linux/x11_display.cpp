/*
 * Tests for a display with a connection that is closed again at once, and switches the key-repeat
 * reporting of a connection the caller keeps.
 */
#include "platform/linux/x11_display.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace jabberden::platform::x11 {

bool display_reachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

bool use_detectable_auto_repeat(void* display) {
  if (display == nullptr) return false;
  // Xlib reports support through this variable.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(static_cast<Display*>(display), True, &supported);
  return supported == True;
}

}  // namespace jabberden::platform::x11
