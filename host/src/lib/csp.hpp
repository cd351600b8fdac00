// The content-security policy carried by every HTML document the host serves.
#pragma once

#include <string>

#include "lib/build_settings.hpp"

namespace jabberden {

// "http://h:p" -> "ws://h:p", "https://h" -> "wss://h".
std::string websocket_form(const std::string& web_origin);

// The policy text, directives in their fixed order, separated by "; ".
std::string build_csp(const BuildSettings& settings);

}  // namespace jabberden
