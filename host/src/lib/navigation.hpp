// Where the main window's web view may go, and what happens to everything else.
#pragma once

#include <string>

namespace jabberden {

enum class NavigationDecision {
  kAllow,          // the host's own local origin
  kOpenInBrowser,  // refused here, handed to the default browser
  kRefuse,         // refused, nothing else happens
  // A page of the service origin. The web view asks about frame loads too, and cannot say
  // which frame a load is for: the service's embedded player pages load in frames (the only
  // frames the page's policy allows), so the load goes ahead and a main-frame load is turned
  // away when its response arrives (decide_main_frame_response).
  kAllowInFrame,
};

// `own_origin` is the host's page origin, such as "jabberden-app://localhost"; with
// `service_origin` set, its pages may load in frames.
NavigationDecision decide_navigation(const std::string& url, const std::string& own_origin,
                                     const std::string& service_origin = "");

// The main frame may only ever show the host's own origin; anything else that reaches it (a
// service page, a redirect) is stopped, and web addresses go to the browser.
NavigationDecision decide_main_frame_response(const std::string& url,
                                              const std::string& own_origin);

// New windows never open: web addresses go to the browser, everything else is dropped.
NavigationDecision decide_new_window(const std::string& url);

// True for an absolute http or https URL with a host.
bool is_web_url(const std::string& url);

// Lower-cased scheme followed by ":" ("mailto:"), or "" when the text has none.
std::string scheme_of(const std::string& url);

}  // namespace jabberden
