// Maps libsecret / GDBus / GIO errors onto the secret store's failure kinds.
#pragma once

#include <glib.h>

#include "secrets/secret_rules.hpp"

namespace jabberden::platform {

secrets::Failure map_secret_error(const GError* error, const char* operation);

}  // namespace jabberden::platform
