// Everything the host fixes before it starts: identity, window defaults, security policy,
// the resource table and the permission tables.
#pragma once

#include <cstdint>
#include <string>

#include "lib/build_settings.hpp"
#include "lib/commands.hpp"
#include "lib/resources.hpp"
#include "lib/result.hpp"

namespace jabberden {

struct WindowDefaults {
  std::string title;
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 600;
  std::uint32_t background_rgb = 0x0B0B0B;
};

struct AppContext {
  BuildSettings settings;
  WindowDefaults window;
  std::string csp;
  ResourceTable resources;
  const Grant* grant = nullptr;
};

Result<AppContext> build_app_context(const EnvLookup& env, ResourceTable resources);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when that thread cannot be made.
inline constexpr const char* kNoContextThreadText = "unable to create thread with 8MiB stack";

Result<AppContext> build_app_context_on_large_stack(const EnvLookup& env, ResourceTable resources);

}  // namespace jabberden
