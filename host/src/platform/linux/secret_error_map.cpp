#include "platform/linux/secret_error_map.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace jabberden::platform {

using secrets::Failure;
using secrets::FailureKind;

namespace {

struct Rule {
  GQuark domain;
  int code;
  FailureKind kind;
};

// Errors that carry a known meaning; any other error of these domains is a failed call.
const Rule* find_rule(const GError* e) {
  static const Rule kRules[] = {
      {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, FailureKind::kAccessDenied},
      {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, FailureKind::kNoEntry},
      {SECRET_ERROR, SECRET_ERROR_INVALID_FILE_FORMAT, FailureKind::kBadEncoding},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, FailureKind::kNoAnswer},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, FailureKind::kNoAnswer},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, FailureKind::kAccessDenied},
      {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, FailureKind::kNotSupported},
      {G_IO_ERROR, G_IO_ERROR_INVALID_DATA, FailureKind::kBadEncoding},
      // No session bus to reach (no address, no socket).
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, FailureKind::kNoStorage},
      // Nothing on the bus answers for the Secret Service, and nothing can be started for it.
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_FAILED, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, FailureKind::kNoAnswer},
      {G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT, FailureKind::kNoAnswer},
      {G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT, FailureKind::kNoAnswer},
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, FailureKind::kAccessDenied},
      {G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED, FailureKind::kAccessDenied},
      {G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, FailureKind::kNotSupported},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE, FailureKind::kNotSupported},
      {G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED, FailureKind::kAttributeTooLong},
      {G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, FailureKind::kAttributeInvalid},
  };
  for (const auto& r : kRules) {
    if (e->domain == r.domain && e->code == r.code) return &r;
  }
  return nullptr;
}

}  // namespace

secrets::Failure map_secret_error(const GError* error, const char* operation) {
  Failure f;
  if (error == nullptr) return f;
  f.error = error->message ? error->message : "";

  if (const Rule* rule = find_rule(error)) {
    f.kind = rule->kind;
  } else if (error->domain == SECRET_ERROR || error->domain == G_IO_ERROR ||
             error->domain == G_DBUS_ERROR) {
    // Among them gnome-keyring's "Object does not exist" for a missing default collection.
    f.kind = FailureKind::kPlatformCall;
  } else {
    f.kind = FailureKind::kOther;
  }

  switch (f.kind) {
    case FailureKind::kNotSupported:
      f.operation = operation;
      break;
    case FailureKind::kAttributeTooLong:
      // The only attribute of ours with a length limit of its own is the account (the key).
      f.attribute = "account";
      f.limit = "64";
      break;
    case FailureKind::kAttributeInvalid:
      f.attribute = "account";
      f.reason = f.error;
      break;
    default:
      break;
  }
  return f;
}

}  // namespace jabberden::platform
