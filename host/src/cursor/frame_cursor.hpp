// Cursor framing over the stage's embedded players. Arrives with later work; the host already
// keeps its state.
#pragma once

#include <atomic>

namespace jabberden {

struct FrameCursor {
  std::atomic<bool> framing{false};
};

}  // namespace jabberden
