// Where the main window's web view may go, what happens to everything else, and which
// features a page may use.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace jabberden {

enum class NavigationDecision {
  kAllow,          // loads in the view
  kOpenInBrowser,  // refused here, handed to the default browser
  kRefuse,         // refused, nothing else happens
};

// What made the web view want to go somewhere, as far as the engine can tell.
enum class NavigationCause {
  kLinkClick,  // the member followed a link
  kTyped,      // the host (or a test's driver) asked for the address itself
  kRedirect,   // a server or a script (location, meta refresh, timers) moved on
  kFormSubmit,
  kHistory,  // back, forward, reload
  kOther,
};

struct NavigationRequest {
  std::string url;
  bool main_frame = true;
  NavigationCause cause = NavigationCause::kOther;
  // How long ago the member last pressed a key or a button in the window; nothing when never.
  // The engine calls a script's or a timer's navigation a link click as well: only input of
  // the member's own, just before, tells them apart.
  std::optional<std::chrono::milliseconds> since_member_input;
};

// A navigation this soon after the member's own input is the member's.
inline constexpr std::chrono::milliseconds kMemberGestureWindow{1000};

struct NavigationPolicy {
  std::string own_origin;  // the host's page origin, such as "jabberden-app://localhost"
};

// The main frame only ever shows the host's own origin. Only a link the member followed (a link
// navigation right after the member's input) takes a web address to the default browser;
// anything else that leaves (a redirect, a script, a timer) is refused quietly. Frames stay inside
// the view: the page's policy allows only the service's player pages as frames, and those embed the
// players' own frames in turn.
NavigationDecision decide_navigation(const NavigationRequest& request,
                                     const NavigationPolicy& policy);

// New windows never open: one the member asked for with a web address goes to the browser,
// everything else is dropped.
NavigationDecision decide_new_window(const std::string& url, bool user_initiated);

// Features a page may ask the web view for.
enum class PageFeature {
  kMicrophone,
  kCamera,
  kMicrophoneAndCamera,
  kScreenCapture,
  kGeolocation,
  kNotifications,
  kPointerLock,
  kOther,
};

// The microphone (voice rooms) for the host's own pages, and nothing else for anyone.
bool decide_permission(const std::string& security_origin, PageFeature feature,
                       const NavigationPolicy& policy);

// True for an absolute http or https URL with a host.
bool is_web_url(const std::string& url);

// Lower-cased scheme followed by ":" ("mailto:"), or "" when the text has none.
std::string scheme_of(const std::string& url);

// Same scheme, host and port (or both without a port), and no user name or password.
bool is_same_origin(const std::string& url, const std::string& origin);

}  // namespace jabberden
