// The build settings the host was made with (build.env), as one value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace jabberden {

struct BuildSettings {
  std::string service_origin;
  std::string spotify_api_origin;
  std::string spotify_accounts_origin;
  std::string youtube_image_domain;
  std::string dumpert_domain;
  std::string soundcloud_media_domain;
  std::vector<std::string> spotify_image_domains;
  std::string dumpert_media_host;
  std::string updater_path;
  std::string updater_pubkey;
};

// Environment variable a test build reads to point the host at a service on a free port.
inline constexpr const char* kServiceOriginOverrideVar = "JABBERDEN_TEST_SERVICE_ORIGIN";

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// The compiled-in settings; a test build applies the override from `env`. Fails when the
// service origin is not a plain http(s) origin.
Result<BuildSettings> effective_settings(const EnvLookup& env);

// Builds settings from explicit values (used by tests and by effective_settings).
BuildSettings settings_from(std::string service_origin);

// True for "http://host[:port]" and "https://host[:port]" with nothing after the authority.
bool is_web_origin(const std::string& origin);

}  // namespace jabberden
