// The window system's event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace jabberden::platform {

struct ToolkitConfig {
  std::string application_name;
  // Schemes the host serves itself: secure contexts whose pages may load module scripts.
  std::vector<std::string> app_schemes;
  // Test builds only: the web view may open its remote-debugging port when the test harness
  // asks for one. A release build never does.
  bool allow_remote_debugging = false;
};

// Connects to the display and sets up the toolkit. Fails when there is no display.
Status init_toolkit(const ToolkitConfig& config);
void run_event_loop();
// Ends run_event_loop() (main thread).
void quit_event_loop();
// Runs `handler` on the main thread when the process is asked to end (SIGTERM, SIGINT).
void on_termination_request(std::function<void()> handler);
// Lets the toolkit go before the process ends (after the last window is gone).
void shut_down_toolkit();

}  // namespace jabberden::platform
