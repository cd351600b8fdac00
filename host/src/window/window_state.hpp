// `.window-state.json`: per window label, the fields the window-state service records. Only
// size, position and maximised state are restored.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace jabberden {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState>;

// Unreadable files and records give no state (the window then opens with its defaults).
WindowStates parse_window_states(const std::string& text);
std::string serialise_window_states(const WindowStates& states);

// The geometry to apply at start: size (never below the minimum), position and maximised.
struct RestoredGeometry {
  int width;
  int height;
  std::optional<std::pair<int, int>> position;
  bool maximized;
};
std::optional<RestoredGeometry> geometry_to_restore(const WindowStates& states,
                                                    const std::string& label, int min_width,
                                                    int min_height);

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where a window of this size at this remembered position should open: where it was, unless
// too little of it would show on any screen (a monitor that is gone, a changed layout); then
// on the nearest screen, moved just far enough in to fit (its top-left corner when it is larger
// than that screen). With no screens known, the position stays.
std::pair<int, int> place_on_screens(int x, int y, int width, int height,
                                     const std::vector<ScreenRect>& screens);

// Follows the window's geometry as the window system reports it, and gives the record to
// write. Size and position are those of the normal window: while it is maximised or full screen
// (a video in the page) they are kept from before, so the next start opens at the user's size.
class WindowStateTracker {
 public:
  WindowStateTracker(int width, int height, std::optional<std::pair<int, int>> position);
  void configured(int width, int height, int x, int y);
  void state_changed(bool maximized, bool fullscreen);
  WindowState record(bool visible, bool decorated) const;

 private:
  WindowState s_;
};

Result<WindowStates> load_window_states(const std::filesystem::path& file);
Status save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace jabberden
