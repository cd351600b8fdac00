/*
 * Checks how the host answers page loads, new windows and device requests from its web view.
 * Tables of URLs run through decide_navigation together with a policy that holds our own origin; a
 * main-frame load can be shown, refused or handed to the browser, while a frame load is shown or
 * refused. For a web URL in the main frame, the cause and the time since the last input decide
 * whether the browser opens. decide_new_window works without a policy, and decide_permission
 * weighs an origin against a requested feature. The tests share just constants, so their order
 * does not matter.
 */
#include "lib/navigation.hpp"

#include <gtest/gtest.h>

namespace jabberden {
namespace {

using enum NavigationDecision;
using enum NavigationCause;

// The origin has no port and no trailing slash. A URL matches when scheme and host agree
// regardless of letter case and it carries neither a port nor user info.
const NavigationPolicy kPolicy{"jabberden-app://localhost"};
using std::chrono::milliseconds;
// Must lie between 0 and kMemberGestureWindow: the rows that expect kOpenInBrowser rely on this
// counting as a fresh input.
const auto kJustClicked = milliseconds(40);

TEST(Navigation, TheMainFrameShowsOnlyOurOwnOrigin) {
  struct Case {
    const char* url;
    NavigationDecision expected;
  } cases[] = {
      {"jabberden-app://localhost/", kAllow},
      {"jabberden-app://localhost/settings?x=1#y", kAllow},
      {"JABBERDEN-APP://LOCALHOST/index.html", kAllow},
      {"jabberden-app://localhost:8080/", kRefuse},     // a port where ours has none
      {"jabberden-app://user@localhost/", kRefuse},     // user name
      {"jabberden-app://user:pw@localhost/", kRefuse},  // user name and password
      {"jabberden-app://other/", kRefuse},
      {"https://example.org/page", kOpenInBrowser},
      {"http://127.0.0.1:7580/api/x", kOpenInBrowser},
      {"https://", kRefuse},
      {"file:///etc/passwd", kRefuse},
      {"about:blank", kRefuse},
      {"javascript:alert(1)", kRefuse},
      {"mailto:iemand@example.nl", kRefuse},
      {"not a url", kRefuse},
  };
  // The request is filled by position: URL, main-frame flag, cause, time since the last input.
  // Reordering those fields would change what these tests ask.
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation({c.url, true, kLinkClick, kJustClicked}, kPolicy), c.expected)
        << c.url;
}

// Uses one fixed web URL and varies cause and timing. Both must hold: the cause is a link click,
// and the input lies from 0 up to and including kMemberGestureWindow milliseconds back. One
// millisecond more is refused, which pins the upper bound as inclusive.
TEST(Navigation, OnlyALinkTheMemberFollowedReachesTheBrowser) {
  const std::string web = "https://example.org/page";
  const std::optional<milliseconds> never;
  struct Case {
    NavigationCause cause;
    // Empty means that no input was seen, which is different from 0, an input at this very moment.
    std::optional<milliseconds> since_input;
    NavigationDecision expected;
  } cases[] = {
      {kLinkClick, kJustClicked, kOpenInBrowser},
      {kLinkClick, milliseconds(0), kOpenInBrowser},
      {kLinkClick, kMemberGestureWindow, kOpenInBrowser},
      // A script's or a timer's navigation, long after any input or without any.
      {kLinkClick, kMemberGestureWindow + milliseconds(1), kRefuse},
      {kLinkClick, never, kRefuse},
      {kLinkClick, milliseconds(-5), kRefuse},  // a clock that went backwards proves nothing
      {kRedirect, kJustClicked, kRefuse},
      {kTyped, kJustClicked, kRefuse},
      {kFormSubmit, kJustClicked, kRefuse},
      {kHistory, kJustClicked, kRefuse},
      {kOther, kJustClicked, kRefuse},
  };
  // Every row runs twice, once with the web URL and once with a page of our own, to show that
  // cause and timing have no say over our own origin. In the failure text an absent time prints as
  // -1, a value that no row uses as a real time.
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation({web, true, c.cause, c.since_input}, kPolicy), c.expected)
        << static_cast<int>(c.cause) << " " << (c.since_input ? c.since_input->count() : -1);
    // Our own pages load whatever brought them.
    EXPECT_EQ(
        decide_navigation({"jabberden-app://localhost/x", true, c.cause, c.since_input}, kPolicy),
        kAllow);
  }
}

// The same URL can get another answer here than in the main frame: an http page is shown inside
// the frame instead of going to the browser, and about:blank is allowed instead of refused.
// Schemes that reach files, scripts or other programs stay refused.
TEST(Navigation, FramesStayInsideTheViewAndNeverOpenTheBrowser) {
  struct Case {
    const char* url;
    NavigationDecision expected;
  } cases[] = {
      {"http://127.0.0.1:7580/embed/youtube?v=x", kAllow},   // a player page of the service
      {"https://www.youtube-nocookie.com/embed/x", kAllow},  // the player inside it
      {"about:blank", kAllow},
      {"about:srcdoc", kAllow},
      {"blob:https://w.soundcloud.com/1234", kAllow},
      {"jabberden-app://localhost/", kAllow},
      {"file:///etc/passwd", kRefuse},
      {"javascript:alert(1)", kRefuse},
      {"jabberden-ipc://localhost/x", kRefuse},
      {"mailto:a@b.nl", kRefuse},
  };
  for (const auto& c : cases) {
    // A redirect or kOther would make a main-frame web URL refused. Running every URL with these
    // causes as well, 10 URLs times 3 causes, shows that the cause does not change the answer for
    // a frame.
    for (auto cause : {kLinkClick, kRedirect, kOther}) {
      EXPECT_EQ(decide_navigation({c.url, false, cause, kJustClicked}, kPolicy), c.expected)
          << c.url;
    }
  }
}

TEST(Navigation, PortsMustMatchOrBothBeAbsent) {
  // A policy whose origin is itself an http URL with a port. Foreign URLs below are web URLs too,
  // so a mismatch leads to the browser rather than to a refusal.
  const NavigationPolicy dev{"http://127.0.0.1:5173"};
  EXPECT_EQ(decide_navigation({"http://127.0.0.1:5173/x", true, kLinkClick, kJustClicked}, dev),
            kAllow);
  // A missing port is not a wildcard: 5173 against none is as much a mismatch as 5173 against
  // 5174.
  EXPECT_EQ(decide_navigation({"http://127.0.0.1/x", true, kLinkClick, kJustClicked}, dev),
            kOpenInBrowser);
  EXPECT_EQ(decide_navigation({"http://127.0.0.1:5174/x", true, kLinkClick, kJustClicked}, dev),
            kOpenInBrowser);
  // Host and port are equal here, so the scheme alone makes this another origin.
  EXPECT_EQ(decide_navigation({"https://127.0.0.1:5173/x", true, kLinkClick, kJustClicked}, dev),
            kOpenInBrowser);
  // User info makes the URL foreign although scheme, host and port all match. With the app's own
  // scheme the same mistake ends in kRefuse, since that scheme is no web URL.
  EXPECT_EQ(decide_navigation({"http://u:p@127.0.0.1:5173/x", true, kLinkClick, kJustClicked}, dev),
            kOpenInBrowser);
}

// The second argument tells whether the member caused the request. There is no result that creates
// a window: a web URL with a gesture goes to the browser, and the rest is refused.
TEST(Navigation, NewWindowsNeverOpen) {
  EXPECT_EQ(decide_new_window("https://example.org/", true), kOpenInBrowser);
  EXPECT_EQ(decide_new_window("http://example.org/", true), kOpenInBrowser);
  // A script that opens a window by itself gets nothing at all.
  EXPECT_EQ(decide_new_window("https://example.org/", false), kRefuse);
  // Even our own origin gets no second window; the function takes no policy, so it cannot tell our
  // origin from another one.
  EXPECT_EQ(decide_new_window("jabberden-app://localhost/", true), kRefuse);
  EXPECT_EQ(decide_new_window("about:blank", true), kRefuse);
  EXPECT_EQ(decide_new_window("file:///tmp/x", true), kRefuse);
  EXPECT_EQ(decide_new_window("", true), kRefuse);
}

TEST(Navigation, OnlyOurPagesGetTheMicrophoneAndNothingElse) {
  using enum PageFeature;
  const std::string own = "jabberden-app://localhost/";
  EXPECT_TRUE(decide_permission(own, kMicrophone, kPolicy));
  // The origin is accepted with and without a trailing slash, so the comparison cannot be a plain
  // string match on one spelling.
  EXPECT_TRUE(decide_permission("jabberden-app://localhost", kMicrophone, kPolicy));
  // Microphone and camera asked together are refused as a whole, not cut down to the microphone.
  // kOther means PageFeature::kOther here: the using enum inside this function hides the
  // NavigationCause name from the namespace.
  for (auto feature : {kCamera, kMicrophoneAndCamera, kScreenCapture, kGeolocation, kNotifications,
                       kPointerLock, kOther})
    EXPECT_FALSE(decide_permission(own, feature, kPolicy)) << static_cast<int>(feature);
  // The last entries differ from our origin by a port or a user name, and an empty origin is
  // refused too.
  for (const char* other : {"http://127.0.0.1:7580", "https://www.youtube.com",
                            "jabberden-app://localhost:1", "jabberden-app://x@localhost", ""})
    EXPECT_FALSE(decide_permission(other, kMicrophone, kPolicy)) << other;
}

// is_web_url wants http or https in either letter case plus a host. scheme_of returns the scheme
// in lower case with its colon, and an empty string when there is none, so callers can compare the
// result directly.
TEST(Navigation, WebUrlsAndSchemes) {
  EXPECT_TRUE(is_web_url("https://example.org"));
  EXPECT_TRUE(is_web_url("HTTP://example.org/x"));
  EXPECT_FALSE(is_web_url("https://"));
  EXPECT_FALSE(is_web_url("ftp://example.org"));
  EXPECT_FALSE(is_web_url("mailto:a@b.c"));
  EXPECT_EQ(scheme_of("mailto:a@b.c"), "mailto:");
  EXPECT_EQ(scheme_of("HTTPS://x"), "https:");
  EXPECT_EQ(scheme_of("jabberden-app://x"), "jabberden-app:");
  EXPECT_EQ(scheme_of("no scheme"), "");
  // A URL scheme has to start with a letter, so "1http" does not count as one.
  EXPECT_EQ(scheme_of("1http://x"), "");
  EXPECT_EQ(scheme_of(""), "");
}

}  // namespace
}  // namespace jabberden
