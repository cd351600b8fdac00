// The one way to get work onto the main thread, where every window operation runs.
#pragma once

#include <functional>

namespace jabberden::platform {

// Queues `task` to run on the main thread's event loop; safe from any thread, returns at once.
// Tasks run in the order they were queued.
void run_on_main(std::function<void()> task);

// Runs every callback from C code through this: an exception never crosses into the toolkit.
void guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace jabberden::platform
