#include "platform/secret_backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes.hpp"

namespace jabberden::platform {
namespace {

// Without any session bus there is no Secret Service, and the backend says so at once.
TEST(SecretBackend, NoSessionBusMeansNoStorage) {
  testing_support::TempDir runtime;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");  // no autolaunch of a bus for the test
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  auto backend = make_secret_backend(std::chrono::milliseconds(5000));
  const auto outcome = backend->lookup("dev.moorfink.pellow", "session.token");
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(outcome.failure->kind, secrets::FailureKind::kNoStorage) << outcome.failure->error;
  EXPECT_EQ(secrets::failure_text(*outcome.failure, "session.token", secrets::Operation::kGet),
            "Er is geen sleutelhanger op dit systeem. Mèh.");
}

}  // namespace
}  // namespace jabberden::platform
