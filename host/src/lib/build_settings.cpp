/*
 * Collects the compiled-in values of build_config into one BuildSettings. effective_settings picks
 * the service origin, strips its trailing slashes and checks it, and only then has settings_from
 * fill in the rest.
 */
#include "lib/build_settings.hpp"

#include <sstream>

#include "build_config.hpp"

namespace jabberden {

namespace {

// Any run of whitespace separates words, so an empty or blank text gives an empty list.
std::vector<std::string> split_spaces(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

}  // namespace

bool is_web_origin(const std::string& origin) {
  std::string rest;
  if (origin.rfind("http://", 0) == 0) {
    rest = origin.substr(7);
  } else if (origin.rfind("https://", 0) == 0) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  if (rest.empty()) return false;
  for (char c : rest) {
    // Anything that could end the authority or smuggle a second CSP source is refused.
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == ';' || c == ',' || c == '\'' ||
        c == '"' || static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      return false;
  }
  return rest.front() != ':';
}

// Takes the origin as given; the check is in effective_settings.
BuildSettings settings_from(std::string service_origin) {
  BuildSettings s;
  s.service_origin = std::move(service_origin);
  s.spotify_api_origin = build_config::kSpotifyApiOrigin;
  s.spotify_accounts_origin = build_config::kSpotifyAccountsOrigin;
  s.youtube_image_domain = build_config::kYoutubeImageDomain;
  s.dumpert_domain = build_config::kDumpertDomain;
  s.soundcloud_media_domain = build_config::kSoundcloudMediaDomain;
  s.spotify_image_domains = split_spaces(build_config::kSpotifyImageDomains);
  s.dumpert_media_host = build_config::kDumpertMediaHost;
  s.updater_path = build_config::kUpdaterPath;
  s.updater_pubkey = build_config::kUpdaterPubkey;
  return s;
}

Result<BuildSettings> effective_settings(const EnvLookup& env) {
  std::string origin = build_config::kServiceOrigin;
  // Other builds never consult `env`. An unset or empty variable keeps the compiled-in origin.
  if constexpr (build_config::kTestBuild) {
    if (auto over = env(kServiceOriginOverrideVar); over && !over->empty()) origin = *over;
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  if (!is_web_origin(origin)) {
    return fail("the service origin \"" + origin + "\" is not an http(s) origin");
  }
  return settings_from(std::move(origin));
}

}  // namespace jabberden
