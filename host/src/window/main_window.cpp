/*
 * Shows the main window once through reveal() and lets show() act only after that, with the shared
 * flag telling the two stages apart.
 */
#include "window/main_window.hpp"

namespace jabberden {

void MainWindowControl::reveal() {
  if (window_ == nullptr) return;
  if (revealed_.flag.exchange(true)) return;
  window_->show();
  window_->focus();
}

void MainWindowControl::show() {
  if (window_ == nullptr || !revealed_.flag.load()) return;
  window_->unminimize();
  window_->show();
  window_->focus();
}

void MainWindowControl::hide() {
  if (window_ != nullptr) window_->hide();
}

}  // namespace jabberden
