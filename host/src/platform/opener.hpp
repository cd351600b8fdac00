// Opening web addresses in the user's default browser.
#pragma once

#include <string>

#include "lib/result.hpp"

namespace jabberden::platform {

// May block; call it off the main thread. Never goes through a shell.
Status open_in_browser(const std::string& url);

}  // namespace jabberden::platform
