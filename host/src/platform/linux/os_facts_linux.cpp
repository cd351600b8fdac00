#include <glib.h>

#include "platform/os_facts.hpp"

namespace jabberden::platform {

std::string host_name() { return g_get_host_name(); }

const char* platform_kind() { return "other"; }

std::string application_folder(const char* identifier) {
  // g_get_user_config_dir honours XDG_CONFIG_HOME and falls back to ~/.config.
  return std::string(g_get_user_config_dir()) + "/" + identifier;
}

std::string runtime_folder() { return g_get_user_runtime_dir(); }

}  // namespace jabberden::platform
