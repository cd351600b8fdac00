// Flags a user's environment may hand the web view's engine.
#pragma once

#include <string>

namespace jabberden {

// The flags without those that open the engine to other programs (a remote-debugging port or
// pipe): only a test build may open one, and only through its own setting.
std::string without_debugging_flags(const std::string& flags);

}  // namespace jabberden
