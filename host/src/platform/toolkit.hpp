// The window system's event loop.
#pragma once

#include <functional>

#include "lib/result.hpp"

namespace jabberden::platform {

// Connects to the display. Fails when there is none.
Status init_toolkit();
void run_event_loop();
// Ends run_event_loop() (main thread).
void quit_event_loop();
// Runs `handler` on the main thread when the process is asked to end (SIGTERM, SIGINT).
void on_termination_request(std::function<void()> handler);

}  // namespace jabberden::platform
