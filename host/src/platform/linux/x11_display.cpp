#include "platform/linux/x11_display.hpp"

#include <X11/Xlib.h>

namespace jabberden::platform::x11 {

bool display_reachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace jabberden::platform::x11
