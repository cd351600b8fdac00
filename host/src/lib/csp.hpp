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

namespace jabberden {

// The policy as a <meta http-equiv> element, placed first in the document's head so that it
// governs every script and style the document loads. For web views that cannot add response
// headers to the pages they are handed. Without a head, the element opens the document.
std::string embed_policy_meta(const std::string& html, const std::string& policy);

}  // namespace jabberden
