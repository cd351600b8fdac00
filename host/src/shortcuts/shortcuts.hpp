// Global shortcuts. Registration arrives with later work; the host already keeps their state.
#pragma once

#include <atomic>
#include <mutex>

namespace jabberden {

struct Shortcuts {
  std::mutex registration;            // one re-registration at a time
  std::atomic<bool> ptt_held{false};  // push-to-talk currently held
};

}  // namespace jabberden
