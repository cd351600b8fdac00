// System-wide hotkeys: combinations the window system delivers to the host whichever program has
// the focus, with key down and key up. Which combinations to take, and what a press means, is
// decided by the caller (shortcuts/), never by the backend.
#pragma once

#include <functional>
#include <memory>

#include "shortcuts/accelerator.hpp"

namespace jabberden::platform {

class GlobalHotkeys {
 public:
  // Key activity of a grabbed combination, on the main thread: the slot it was grabbed for and
  // whether the key went down. A held key repeats as further downs, never as up-and-down pairs.
  using OnKey = std::function<void(int slot, bool down)>;

  virtual ~GlobalHotkeys() = default;

  // Takes the combination for `slot`; false when the window system refuses it (another program
  // holds it, or the keyboard has no such key). Safe from any thread; waits for the grab.
  bool grab(int slot, const shortcuts::Accelerator& accelerator) {
    return grab_impl(slot, accelerator);
  }
  // Gives back every combination this program took. Safe from any thread.
  void release_all() { release_all_impl(); }

 protected:
  virtual bool grab_impl(int slot, const shortcuts::Accelerator& accelerator) = 0;
  virtual void release_all_impl() = 0;
};

// The backend of this platform (after init_toolkit). Nothing when the window system has no
// global hotkeys; the host then registers none.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(GlobalHotkeys::OnKey on_key);

}  // namespace jabberden::platform
