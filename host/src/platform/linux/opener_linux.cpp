#include <gio/gio.h>

#include "platform/linux/gobject_ptr.hpp"
#include "platform/opener.hpp"

namespace jabberden::platform {

Status open_in_browser(const std::string& url) {
  GErrorOut err;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, err.out())) return ok_status();
  const std::string first = err.message();

  // Desktops without a registered handler usually still have xdg-open. The URL is one argv
  // entry: no shell ever sees it.
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GErrorOut spawn_err;
  if (g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, spawn_err.out())) {
    return ok_status();
  }
  return fail("could not open " + url + ": " + first + "; " + spawn_err.message());
}

}  // namespace jabberden::platform
