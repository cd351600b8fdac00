// Cursor framing over the stage's embedded players: tells the page whether the system pointer
// moved, and hides the pointer over the window while the viewer sits still.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

namespace jabberden {

struct CursorPoint {
  double x = 0;  // physical screen pixels
  double y = 0;
};

struct FrameCursor {
  std::mutex lock;
  std::optional<CursorPoint> position;  // remembered by the last call
  bool hidden = false;                  // the host hid the pointer over the main window
};

namespace cursor {

// One `frame_cursor` call. `reading` is nothing when `idle` is null or the window cannot report
// a position (hidden, not focused, or the query failed). `set_pointer_hidden` is called only
// when the hidden state changes. Answers whether the pointer moved.
bool frame(FrameCursor& state, std::optional<bool> idle, std::optional<CursorPoint> reading,
           const std::function<void(bool hidden)>& set_pointer_hidden);

// Stops framing (a null call, focus loss, a close request): forgets the position and shows the
// pointer again.
void release(FrameCursor& state, const std::function<void(bool hidden)>& set_pointer_hidden);

}  // namespace cursor
}  // namespace jabberden
