/*
 * Turns the build settings into a Content-Security-Policy and writes it into a page. build_csp
 * joins the directives into one line; embed_policy_meta escapes that line and inserts it as a meta
 * tag near the top, because a policy in a meta tag does not govern what the parser met before it.
 */
#include "lib/csp.hpp"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/identity.hpp"

namespace jabberden {

std::string websocket_form(const std::string& web_origin) {
  if (web_origin.rfind("https://", 0) == 0) return "wss://" + web_origin.substr(8);
  if (web_origin.rfind("http://", 0) == 0) return "ws://" + web_origin.substr(7);
  return web_origin;
}

namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

// In a policy this wildcard covers the hosts below the domain but not the domain itself.
std::string subdomains(const std::string& domain) { return "https://*." + domain; }

}  // namespace

// Sources are joined without escaping, so no setting may contain a space, comma or semicolon.
// is_web_origin enforces this for the service origin.
std::string build_csp(const BuildSettings& s) {
  const std::string self = "'self'";
  const std::string none = "'none'";
  const std::string dumpert_scheme = "dumpert:";
  const std::string dumpert_http = "http://dumpert.localhost";

  std::vector<std::string> img = {self,
                                  "data:",
                                  "blob:",
                                  s.service_origin,
                                  subdomains(s.youtube_image_domain),
                                  subdomains(s.dumpert_domain),
                                  subdomains(s.soundcloud_media_domain)};
  for (const auto& d : s.spotify_image_domains) img.push_back(subdomains(d));
  img.push_back(dumpert_scheme);
  img.push_back(dumpert_http);

  // default-src is the fallback for resource types not named here. base-uri and form-action have
  // no such fallback, so they must be spelled out.
  const std::vector<Directive> directives = {
      {"base-uri", {none}},
      {"connect-src",
       {self, std::string(identity::kIpcScheme) + ":", std::string(identity::kIpcOrigin),
        s.service_origin, websocket_form(s.service_origin), s.spotify_api_origin,
        s.spotify_accounts_origin, "blob:", dumpert_scheme, dumpert_http}},
      {"default-src", {self}},
      {"font-src", {self}},
      {"form-action", {none}},
      {"frame-ancestors", {none}},
      {"frame-src", {s.service_origin}},
      {"img-src", img},
      {"media-src",
       {self, "blob:", s.service_origin, s.dumpert_media_host, dumpert_scheme, dumpert_http}},
      {"object-src", {none}},
      {"script-src", {self, "'wasm-unsafe-eval'"}},
      {"style-src", {self, "'unsafe-inline'"}},
      {"worker-src", {self, "blob:"}},
  };

  std::string out;
  // The result starts "base-uri 'none'; connect-src 'self' ", with separators only between
  // directives.
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& src : sources) out += " " + src;
  }
  return out;
}

}  // namespace jabberden

namespace jabberden {

namespace {

// A bare double quote would end the content attribute early. Single quotes, as in 'self', may stay
// because the attribute uses double ones.
std::string attribute_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Position just after the opening tag named `name` (case-insensitive), or npos.
std::size_t after_opening_tag(const std::string& html, std::string_view name) {
  // Tries each "<" in turn. Only the page's letters are lowered, so `name` must be given in lower
  // case.
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t i = at + 1;
    std::size_t k = 0;
    while (k < name.size() && i < html.size() &&
           std::tolower(static_cast<unsigned char>(html[i])) == name[k]) {
      ++i;
      ++k;
    }
    if (k != name.size() || i >= html.size()) continue;
    const char next = html[i];
    if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '/')
      continue;  // <header>, <html-like>
    // A tag that is never closed counts as not found.
    const std::size_t close = html.find('>', i);
    return close == std::string::npos ? std::string::npos : close + 1;
  }
  return std::string::npos;
}

}  // namespace

std::string embed_policy_meta(const std::string& html, const std::string& policy) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attribute_text(policy) + "\">";
  std::size_t at = after_opening_tag(html, "head");
  if (at == std::string::npos) {
    // No head of its own: the parser makes one around a leading meta, before any script.
    at = 0;
    // The meta goes after the doctype, since a tag ahead of it would put the browser in quirks
    // mode. "<!doctype html><p>" gets the meta just before "<p>".
    const std::size_t doctype = after_opening_tag(html, "!doctype");
    if (doctype != std::string::npos) at = doctype;
    // Checked last so that an html tag, which follows the doctype, takes precedence over it.
    const std::size_t root = after_opening_tag(html, "html");
    if (root != std::string::npos) at = root;
  }
  std::string out = html;
  out.insert(at, meta);
  return out;
}

}  // namespace jabberden
