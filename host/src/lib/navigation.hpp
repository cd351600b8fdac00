// Where the main window's web view may go, and what happens to everything else.
#pragma once

#include <string>

namespace jabberden {

enum class NavigationDecision {
  kAllow,          // the host's own local origin
  kOpenInBrowser,  // refused here, handed to the default browser
  kRefuse,         // refused, nothing else happens
};

// `own_origin` is the host's page origin, such as "jabberden-app://localhost".
NavigationDecision decide_navigation(const std::string& url, const std::string& own_origin);

// New windows never open: web addresses go to the browser, everything else is dropped.
NavigationDecision decide_new_window(const std::string& url);

// True for an absolute http or https URL with a host.
bool is_web_url(const std::string& url);

// Lower-cased scheme followed by ":" ("mailto:"), or "" when the text has none.
std::string scheme_of(const std::string& url);

}  // namespace jabberden
