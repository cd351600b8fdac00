// Reveal, show and hide of the main window.
#pragma once

#include <atomic>

#include "platform/web_window.hpp"

namespace jabberden {

// Set once the main window has been revealed; never returns to false.
struct Revealed {
  std::atomic<bool> flag{false};
};

class MainWindowControl {
 public:
  explicit MainWindowControl(Revealed& revealed) : revealed_(revealed) {}

  void attach(platform::WebWindow* window) { window_ = window; }
  platform::WebWindow* window() const { return window_; }

  // Shows and focuses the window the first time it is called; later calls do nothing.
  void reveal();
  // Before the reveal: nothing (the reveal will show it). After: un-minimise, show, focus.
  void show();
  void hide();

 private:
  Revealed& revealed_;
  platform::WebWindow* window_ = nullptr;
};

}  // namespace jabberden
