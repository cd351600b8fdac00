#include "lib/navigation.hpp"

#include <glib.h>

#include "platform/gobject_ptr.hpp"

namespace jabberden {

namespace {

GUriPtr parse(const std::string& text) {
  return GUriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
}

bool same_text_ci(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return g_ascii_strcasecmp(a, b) == 0;
}

bool is_http_scheme(const char* scheme) {
  return same_text_ci(scheme, "http") || same_text_ci(scheme, "https");
}

}  // namespace

std::string scheme_of(const std::string& url) {
  // Interned and already lower-cased by GLib.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr) return "";
  return std::string(scheme) + ":";
}

bool is_web_url(const std::string& url) {
  const auto uri = parse(url);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri.get());
  return is_http_scheme(g_uri_get_scheme(uri.get())) && host != nullptr && *host != '\0';
}

namespace {

// Same scheme, host and port (or both without a port), and no user name or password.
bool same_origin(const std::string& url, const std::string& origin) {
  const auto target = parse(url);
  const auto own = parse(origin);
  if (!target || !own) return false;
  return same_text_ci(g_uri_get_scheme(target.get()), g_uri_get_scheme(own.get())) &&
         same_text_ci(g_uri_get_host(target.get()), g_uri_get_host(own.get())) &&
         g_uri_get_port(target.get()) == g_uri_get_port(own.get()) &&
         g_uri_get_user(target.get()) == nullptr && g_uri_get_password(target.get()) == nullptr;
}

}  // namespace

NavigationDecision decide_navigation(const std::string& url, const std::string& own_origin,
                                     const std::string& service_origin) {
  if (same_origin(url, own_origin)) return NavigationDecision::kAllow;
  if (!service_origin.empty() && same_origin(url, service_origin))
    return NavigationDecision::kAllowInFrame;
  if (is_web_url(url)) return NavigationDecision::kOpenInBrowser;
  return NavigationDecision::kRefuse;
}

NavigationDecision decide_main_frame_response(const std::string& url,
                                              const std::string& own_origin) {
  if (same_origin(url, own_origin)) return NavigationDecision::kAllow;
  if (is_web_url(url)) return NavigationDecision::kOpenInBrowser;
  return NavigationDecision::kRefuse;
}

NavigationDecision decide_new_window(const std::string& url) {
  return is_web_url(url) ? NavigationDecision::kOpenInBrowser : NavigationDecision::kRefuse;
}

}  // namespace jabberden
