/*
 * Sorts addresses into those the web view may load, those handed to the default browser and those
 * refused. The decisions keep no state: they rest on their arguments and on two readings of the
 * address, libcurl's parse for scheme, host and port, and a plain scan for the scheme alone. An
 * address libcurl cannot parse is neither a web address nor of the same origin, so in the main
 * frame it is refused.
 */
#include "lib/navigation.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace jabberden {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::string> port;
  bool has_credentials = false;
};

// libcurl's parser, told to accept any scheme and never to guess one.
std::optional<ParsedUrl> parse(const std::string& text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    // With flags 0 an absent port stays absent and no default is filled in. The text belongs to
    // libcurl's allocator, so it is copied and then released with curl_free.
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || value == nullptr)
      return std::nullopt;
    std::string out = value;
    curl_free(value);
    return out;
  };
  ParsedUrl p;
  p.scheme = part(CURLUPART_SCHEME).value_or("");
  p.host = part(CURLUPART_HOST).value_or("");
  p.port = part(CURLUPART_PORT);
  p.has_credentials = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
  return p;
}

bool is_http_scheme(const std::string& scheme) {
  return same_text_ci(scheme, "http") || same_text_ci(scheme, "https");
}

// Documents a frame may hold without a network address of their own.
bool is_local_frame_document(const std::string& url) {
  const std::string scheme = scheme_of(url);
  if (scheme == "blob:" || scheme == "data:") return true;
  return url == "about:blank" || url == "about:srcdoc";
}

}  // namespace

// `Mailto:a` gives `mailto:`; `a b:c` stops at the space and gives an empty text, as does a text
// without a colon.
std::string scheme_of(const std::string& url) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  std::string out;
  for (char c : url) {
    if (c == ':') return out + ":";
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') break;
    out.push_back(lower(c));
  }
  return "";
}

bool is_web_url(const std::string& url) {
  const auto p = parse(url);
  return p && is_http_scheme(p->scheme) && !p->host.empty();
}

bool is_same_origin(const std::string& url, const std::string& origin) {
  const auto target = parse(url);
  const auto own = parse(origin);
  if (!target || !own) return false;
  // Ports are compared as written, so a spelled-out 443 differs from no port, even for https.
  return same_text_ci(target->scheme, own->scheme) && same_text_ci(target->host, own->host) &&
         target->port == own->port && !target->has_credentials;
}

NavigationDecision decide_navigation(const NavigationRequest& request,
                                     const NavigationPolicy& policy) {
  // Tested first, so own pages load in the main frame and in frames whatever caused the
  // navigation.
  if (is_same_origin(request.url, policy.own_origin)) return NavigationDecision::kAllow;
  if (!request.main_frame) {
    return is_web_url(request.url) || is_local_frame_document(request.url)
               ? NavigationDecision::kAllow
               : NavigationDecision::kRefuse;
  }
  // Both ends count: 0 ms and 1000 ms are the member's, 1001 ms and a negative age are not.
  const bool members_own = request.since_member_input &&
                           *request.since_member_input >= std::chrono::milliseconds::zero() &&
                           *request.since_member_input <= kMemberGestureWindow;
  if (request.cause == NavigationCause::kLinkClick && members_own && is_web_url(request.url))
    return NavigationDecision::kOpenInBrowser;
  return NavigationDecision::kRefuse;
}

NavigationDecision decide_new_window(const std::string& url, bool user_initiated) {
  return user_initiated && is_web_url(url) ? NavigationDecision::kOpenInBrowser
                                           : NavigationDecision::kRefuse;
}

bool decide_permission(const std::string& security_origin, PageFeature feature,
                       const NavigationPolicy& policy) {
  // The combined microphone and camera request is a value of its own and is refused, even for the
  // own origin.
  return feature == PageFeature::kMicrophone && is_same_origin(security_origin, policy.own_origin);
}

}  // namespace jabberden
