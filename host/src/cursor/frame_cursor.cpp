#include "cursor/frame_cursor.hpp"

namespace jabberden::cursor {

bool frame(FrameCursor& state, std::optional<bool> idle, std::optional<CursorPoint> reading,
           const std::function<void(bool hidden)>& set_pointer_hidden) {
  if (!idle.has_value()) reading.reset();
  std::scoped_lock guard(state.lock);
  bool moved = false;
  bool hide = false;
  if (reading) {
    // Exact comparison: any change of the reported position is movement.
    moved = !state.position || state.position->x != reading->x || state.position->y != reading->y;
    state.position = reading;
    hide = idle.value_or(false) && !moved;
  } else {
    state.position.reset();
  }
  if (hide != state.hidden) {
    state.hidden = hide;
    set_pointer_hidden(hide);
  }
  return moved;
}

void release(FrameCursor& state, const std::function<void(bool hidden)>& set_pointer_hidden) {
  (void)frame(state, std::nullopt, std::nullopt, set_pointer_hidden);
}

}  // namespace jabberden::cursor
