// Application identity, fixed at build time.
#pragma once

#include <string_view>

#include "build_config.hpp"

namespace jabberden::identity {

inline constexpr std::string_view kProductName = "Jabberden";
inline constexpr std::string_view kVersion = build_config::kVersion;  // from build.env
inline constexpr std::string_view kIdentifier = "dev.moorfink.pellow";

// The only window the host creates.
inline constexpr std::string_view kMainWindowLabel = "main";

// The page is served from this origin; the command channel is named after it.
inline constexpr std::string_view kAppScheme = "jabberden-app";
inline constexpr std::string_view kAppOrigin = "jabberden-app://localhost";
inline constexpr std::string_view kIpcScheme = "jabberden-ipc";
inline constexpr std::string_view kIpcOrigin = "jabberden-ipc://localhost";

}  // namespace jabberden::identity
