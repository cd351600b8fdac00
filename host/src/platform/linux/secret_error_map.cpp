#include "platform/linux/secret_error_map.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace jabberden::platform {

using secrets::Failure;
using secrets::FailureKind;

secrets::Failure map_secret_error(const GError* error, const char* operation) {
  Failure f;
  if (error == nullptr) return f;
  f.error = error->message ? error->message : "";

  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED:
        f.kind = FailureKind::kAccessDenied;
        return f;
      case SECRET_ERROR_NO_SUCH_OBJECT:
        f.kind = FailureKind::kNoEntry;
        return f;
      case SECRET_ERROR_INVALID_FILE_FORMAT:
        f.kind = FailureKind::kBadEncoding;
        return f;
      case SECRET_ERROR_PROTOCOL:
      default:
        f.kind = FailureKind::kPlatformCall;
        return f;
    }
  }

  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
      case G_IO_ERROR_TIMED_OUT:
        f.kind = FailureKind::kNoAnswer;
        return f;
      case G_IO_ERROR_PERMISSION_DENIED:
        f.kind = FailureKind::kAccessDenied;
        return f;
      case G_IO_ERROR_NOT_SUPPORTED:
        f.kind = FailureKind::kNotSupported;
        f.operation = operation;
        return f;
      case G_IO_ERROR_INVALID_DATA:
        f.kind = FailureKind::kBadEncoding;
        return f;
      case G_IO_ERROR_NOT_FOUND:
        // No session bus to reach (no address, no socket).
        f.kind = FailureKind::kNoStorage;
        return f;
      default:
        f.kind = FailureKind::kPlatformCall;
        return f;
    }
  }

  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
        f.kind = FailureKind::kNoStorage;
        return f;
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
        f.kind = FailureKind::kNoAnswer;
        return f;
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
        f.kind = FailureKind::kAccessDenied;
        return f;
      case G_DBUS_ERROR_NOT_SUPPORTED:
      case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        f.kind = FailureKind::kNotSupported;
        f.operation = operation;
        return f;
      case G_DBUS_ERROR_LIMITS_EXCEEDED:
        f.kind = FailureKind::kAttributeTooLong;
        f.attribute = "account";
        f.limit = "64";
        return f;
      case G_DBUS_ERROR_INVALID_ARGS:
        f.kind = FailureKind::kAttributeInvalid;
        f.attribute = "account";
        f.reason = f.error;
        return f;
      default:
        f.kind = FailureKind::kPlatformCall;
        return f;
    }
  }

  f.kind = FailureKind::kOther;
  return f;
}

}  // namespace jabberden::platform
