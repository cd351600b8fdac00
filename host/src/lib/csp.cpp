#include "lib/csp.hpp"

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

std::string subdomains(const std::string& domain) { return "https://*." + domain; }

}  // namespace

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
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& src : sources) out += " " + src;
  }
  return out;
}

}  // namespace jabberden
