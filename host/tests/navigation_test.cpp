#include "lib/navigation.hpp"

#include <gtest/gtest.h>

namespace jabberden {
namespace {

using enum NavigationDecision;

TEST(Navigation, DecisionsForTheMainFrame) {
  const std::string own = "jabberden-app://localhost";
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
      {"file:///etc/passwd", kRefuse},
      {"about:blank", kRefuse},
      {"javascript:alert(1)", kRefuse},
      {"mailto:iemand@example.nl", kRefuse},
      {"not a url", kRefuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.url, own), c.expected) << c.url;
}

TEST(Navigation, PortsMustMatchOrBothBeAbsent) {
  const std::string own = "http://127.0.0.1:5173";
  EXPECT_EQ(decide_navigation("http://127.0.0.1:5173/x", own), kAllow);
  EXPECT_EQ(decide_navigation("http://127.0.0.1/x", own), kOpenInBrowser);
  EXPECT_EQ(decide_navigation("http://127.0.0.1:5174/x", own), kOpenInBrowser);
  EXPECT_EQ(decide_navigation("https://127.0.0.1:5173/x", own), kOpenInBrowser);
  EXPECT_EQ(decide_navigation("http://u:p@127.0.0.1:5173/x", own), kOpenInBrowser);
}

TEST(Navigation, ServicePagesMayLoadInFramesButNeverStayInTheMainFrame) {
  const std::string own = "jabberden-app://localhost";
  const std::string service = "http://127.0.0.1:7580";
  EXPECT_EQ(decide_navigation("http://127.0.0.1:7580/embed/youtube?v=x", own, service),
            kAllowInFrame);
  EXPECT_EQ(decide_navigation("http://127.0.0.1:7581/embed/youtube", own, service), kOpenInBrowser);
  EXPECT_EQ(decide_navigation("http://u@127.0.0.1:7580/embed/youtube", own, service),
            kOpenInBrowser);
  EXPECT_EQ(decide_navigation("https://example.org/", own, service), kOpenInBrowser);
  EXPECT_EQ(decide_navigation("jabberden-app://localhost/x", own, service), kAllow);

  // What the main frame may end up showing.
  EXPECT_EQ(decide_main_frame_response("jabberden-app://localhost/settings", own), kAllow);
  EXPECT_EQ(decide_main_frame_response("http://127.0.0.1:7580/embed/youtube", own), kOpenInBrowser);
  EXPECT_EQ(decide_main_frame_response("https://elders.example/", own), kOpenInBrowser);
  EXPECT_EQ(decide_main_frame_response("about:blank", own), kRefuse);
}

TEST(Navigation, NewWindowsNeverOpen) {
  EXPECT_EQ(decide_new_window("https://example.org/"), kOpenInBrowser);
  EXPECT_EQ(decide_new_window("http://example.org/"), kOpenInBrowser);
  EXPECT_EQ(decide_new_window("jabberden-app://localhost/"), kRefuse);
  EXPECT_EQ(decide_new_window("about:blank"), kRefuse);
  EXPECT_EQ(decide_new_window("file:///tmp/x"), kRefuse);
  EXPECT_EQ(decide_new_window(""), kRefuse);
}

TEST(Navigation, WebUrlsAndSchemes) {
  EXPECT_TRUE(is_web_url("https://example.org"));
  EXPECT_FALSE(is_web_url("https://"));
  EXPECT_FALSE(is_web_url("mailto:a@b.c"));
  EXPECT_EQ(scheme_of("mailto:a@b.c"), "mailto:");
  EXPECT_EQ(scheme_of("HTTPS://x"), "https:");
  EXPECT_EQ(scheme_of("no scheme"), "");
}

}  // namespace
}  // namespace jabberden
