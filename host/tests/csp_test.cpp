/*
 * Checks the content security policy from its inputs to its place in the page. Settings with a
 * given service origin go into build_csp, whose text is compared in full or in parts, and
 * embed_policy_meta puts a policy into several shapes of HTML. The last tests cover the origin
 * check and the settings that supply those inputs.
 */
#include "lib/csp.hpp"

#include <gtest/gtest.h>

#include "lib/build_settings.hpp"

namespace jabberden {
namespace {

// Only the service origin varies, so differences between the policies below come from that value
// alone.
BuildSettings sample(const std::string& origin) {
  BuildSettings s;
  s.service_origin = origin;
  s.spotify_api_origin = "https://api.spotify.com";
  s.spotify_accounts_origin = "https://accounts.spotify.com";
  s.youtube_image_domain = "ytimg.com";
  s.dumpert_domain = "dumpert.nl";
  s.soundcloud_media_domain = "sndcdn.com";
  s.spotify_image_domains = {"scdn.co", "spotifycdn.com"};
  s.dumpert_media_host = "https://media.dumpert.nl";
  return s;
}

// The whole text is compared, so a new source or another order breaks this test and has to be a
// conscious change. Directives are in alphabetical order, and the https origin appears again as
// wss in connect-src.
TEST(Csp, FullPolicyForAnHttpsServiceInItsFixedOrder) {
  EXPECT_EQ(build_csp(sample("https://praat.example.nl")),
            "base-uri 'none'; "
            "connect-src 'self' jabberden-ipc: jabberden-ipc://localhost https://praat.example.nl "
            "wss://praat.example.nl https://api.spotify.com https://accounts.spotify.com blob: "
            "dumpert: http://dumpert.localhost; "
            "default-src 'self'; "
            "font-src 'self'; "
            "form-action 'none'; "
            "frame-ancestors 'none'; "
            "frame-src https://praat.example.nl; "
            "img-src 'self' data: blob: https://praat.example.nl https://*.ytimg.com "
            "https://*.dumpert.nl https://*.sndcdn.com https://*.scdn.co https://*.spotifycdn.com "
            "dumpert: http://dumpert.localhost; "
            "media-src 'self' blob: https://praat.example.nl https://media.dumpert.nl dumpert: "
            "http://dumpert.localhost; "
            "object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; "
            "worker-src 'self' blob:");
}

TEST(Csp, HttpServiceKeepsItsSchemeAndGetsThePlainWebSocketForm) {
  const auto csp = build_csp(sample("http://127.0.0.1:7580"));
  EXPECT_NE(csp.find("connect-src 'self' jabberden-ipc: jabberden-ipc://localhost "
                     "http://127.0.0.1:7580 ws://127.0.0.1:7580 https://api.spotify.com"),
            std::string::npos)
      << csp;
  // An http service must not gain a secure form next to its own: the browser would then be allowed
  // to reach an origin that nobody configured.
  EXPECT_EQ(csp.find("wss://"), std::string::npos);
  EXPECT_EQ(csp.find("https://127.0.0.1"), std::string::npos);
  EXPECT_NE(csp.find("frame-src http://127.0.0.1:7580;"), std::string::npos);
}

TEST(Csp, ThePolicyAsAMetaElementOpensTheHead) {
  // The ampersand and double quotes test the escaping. Single quotes stay as they are, since the
  // attribute itself uses double ones.
  const std::string policy = "default-src 'self'; connect-src https://a.example/?q=1&b=\"x\"";
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; connect-src "
      "https://a.example/?q=1&amp;b=&quot;x&quot;\">";
  // A policy in a meta element does not cover what comes before it, so it must precede the first
  // script. It goes after the head tag, else after html, else after the doctype, else at the very
  // start. A header tag must not be taken for a head.
  struct Case {
    const char* html;
    const char* before;  // the text the element follows
  } cases[] = {
      {"<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\"><script src=x>", "<head>"},
      {"<!DOCTYPE html>\n<HTML>\n<HEAD data-x=\"1\">\n<script>", "<HEAD data-x=\"1\">"},
      {"<!doctype html><html><header></header><head><script>", "<header></header><head>"},
      {"<!doctype html><script src=a.js></script>", "<!doctype html>"},
      {"<html><body>", "<html>"},
      {"<p>bare", ""},
  };
  for (const auto& c : cases) {
    const std::string out = embed_policy_meta(c.html, policy);
    const std::string before = c.before;
    const auto at = out.find(meta);
    ASSERT_NE(at, std::string::npos) << c.html;
    EXPECT_EQ(out.substr(at - before.size(), before.size()), before) << c.html;
    // Nothing of the page is lost or changed.
    EXPECT_EQ(out.substr(0, at) + out.substr(at + meta.size()), c.html);
  }
}

TEST(Csp, WebSocketForm) {
  // Only the scheme changes; host and port are kept.
  EXPECT_EQ(websocket_form("https://a.example"), "wss://a.example");
  EXPECT_EQ(websocket_form("http://a.example:81"), "ws://a.example:81");
}

TEST(BuildSettings, OnlyPlainWebOriginsAreAccepted) {
  EXPECT_TRUE(is_web_origin("http://127.0.0.1:7580"));
  EXPECT_TRUE(is_web_origin("https://praat.example.nl"));
  for (const char* bad :
       {"", "ftp://x", "https://", "https://x/path", "https://x y", "https://x; script-src *",
        "https://u@x", "https://:80", "jabberden-app://localhost"}) {
    EXPECT_FALSE(is_web_origin(bad)) << bad;
  }
}

TEST(BuildSettings, CompiledOriginIsUsedAndTrailingSlashDropped) {
  // The lookup finds nothing, so the result rests on the compiled values alone.
  auto s = effective_settings([](const char*) { return std::optional<std::string>(); });
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_TRUE(is_web_origin(s.value().service_origin));
  EXPECT_EQ(s.value().spotify_image_domains.size(), 2u);
}

}  // namespace
}  // namespace jabberden
