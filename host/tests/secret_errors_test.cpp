/*
 * Checks how errors from GLib, D-Bus and libsecret become the failure kinds that the secret
 * commands understand. The first test walks through pairs of error domain and code; the second
 * passes the mapped failure on to failure_text and checks the sentence the member reads. Each
 * GError is made by the test and freed by it after use.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "platform/linux/secret_error_map.hpp"

namespace jabberden::platform {
namespace {

using secrets::FailureKind;

// Domain and code are needed together, because code numbers are only unique within their domain.
// Cancelled, timed out and no reply all count as kNoAnswer, while an unknown service or a name
// without an owner means there is no store at all. An error from a domain without a mapping, here
// G_FILE_ERROR, ends as kOther.
TEST(SecretErrorMap, GErrorsMapToTheirKinds) {
  struct Case {
    GQuark domain;
    int code;
    FailureKind kind;
  } cases[] = {
      {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, FailureKind::kAccessDenied},
      {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, FailureKind::kNoEntry},
      {SECRET_ERROR, SECRET_ERROR_PROTOCOL, FailureKind::kPlatformCall},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, FailureKind::kNoAnswer},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, FailureKind::kNoAnswer},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, FailureKind::kNoStorage},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, FailureKind::kAccessDenied},
      {G_IO_ERROR, G_IO_ERROR_FAILED, FailureKind::kPlatformCall},
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, FailureKind::kNoStorage},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, FailureKind::kNoAnswer},
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, FailureKind::kAccessDenied},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE, FailureKind::kNotSupported},
      // gnome-keyring answers this for a collection that does not exist (no default keyring).
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, FailureKind::kPlatformCall},
      {G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED, FailureKind::kAttributeTooLong},
      {G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, FailureKind::kAttributeInvalid},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, FailureKind::kOther},
  };
  for (const auto& c : cases) {
    GError* e = g_error_new_literal(c.domain, c.code, "the store's words");
    // The second argument names the libsecret call that failed. The message of the error is kept
    // word for word, whatever the kind.
    const auto f = map_secret_error(e, "secret_password_store");
    EXPECT_EQ(f.kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(f.error, "the store's words");
    // map_secret_error leaves the error with its caller, so it is freed here, once the checks are
    // done.
    g_error_free(e);
  }
}

// The two halves show which words end up in the text. For a locked store it is the message from
// the GError; for an unsupported call it is the name of the function, and the message "No such
// method" does not appear.
TEST(SecretErrorMap, TextsCarryTheStoresOwnWords) {
  GError* e = g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
                                  "Cannot get secret of a locked object");
  EXPECT_EQ(secrets::failure_text(map_secret_error(e, "secret_password_lookup"), "session.token",
                                  secrets::Operation::kGet),
            "De sleutelhanger gaf geen toegang om session.token te lezen (Cannot get secret of a "
            "locked object). Staat hij op slot?");
  // Freed before e is pointed at the next error, since the pointer is the only handle on the first
  // one.
  g_error_free(e);
  e = g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "No such method");
  EXPECT_EQ(secrets::failure_text(map_secret_error(e, "secret_password_clear"), "session.token",
                                  secrets::Operation::kDelete),
            "De sleutelhanger kan session.token niet wissen: secret_password_clear.");
  g_error_free(e);
}

}  // namespace
}  // namespace jabberden::platform
