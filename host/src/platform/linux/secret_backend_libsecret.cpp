// The Secret Service through libsecret. Each call runs the asynchronous libsecret operation on
// a private main context of the calling (worker) thread and cancels it after the time limit.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <functional>

#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/secret_error_map.hpp"
#include "platform/secret_backend.hpp"

namespace jabberden::platform {

namespace {

const SecretSchema* schema() {
  // Matched by attributes only, so items stored by other tools under the same service and
  // account are found as well.
  static const SecretSchema kSchema = {"dev.moorfink.pellow.Secret",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// True when a session bus can be found at all; without one there is no Secret Service.
bool session_bus_reachable() {
  GErrorOut err;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  return address != nullptr;
}

secrets::Failure classify(const GError* error, const char* operation) {
  auto failure = map_secret_error(error, operation);
  // GIO reports a missing session bus as a plain failure ("Cannot autolaunch D-Bus …").
  if (failure.kind == secrets::FailureKind::kPlatformCall && error->domain == G_IO_ERROR &&
      !session_bus_reachable()) {
    failure.kind = secrets::FailureKind::kNoStorage;
  }
  return failure;
}

struct SecretValueDeleter {
  void operator()(SecretValue* v) const {
    if (v) secret_value_unref(v);
  }
};

// Runs one asynchronous libsecret call to completion on this thread, with a time limit.
// `start` begins the call with the cancellable and callback it is given; the result is handed
// to `finish` on this thread.
void run_with_limit(std::chrono::milliseconds limit,
                    const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start,
                    const std::function<void(GAsyncResult*)>& finish) {
  GMainContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  auto cancellable = adopt(g_cancellable_new());

  struct Pending {
    GObjectPtr<GAsyncResult> result;
  } pending;

  GSourcePtr timer(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(
      timer.get(),
      [](gpointer c) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(c));
        return G_SOURCE_REMOVE;
      },
      cancellable.get(), nullptr);
  g_source_attach(timer.get(), context.get());

  start(
      cancellable.get(),
      [](GObject*, GAsyncResult* res, gpointer data) {
        static_cast<Pending*>(data)->result = retain(res);
      },
      &pending);

  // A cancelled call still completes (with G_IO_ERROR_CANCELLED), so this loop ends.
  while (!pending.result) g_main_context_iteration(context.get(), TRUE);
  timer.reset();
  finish(pending.result.get());
  g_main_context_pop_thread_default(context.get());
}

class LibsecretBackend final : public SecretBackend {
 public:
  explicit LibsecretBackend(std::chrono::milliseconds limit) : limit_(limit) {}

  SecretOutcome lookup(const std::string& service, const std::string& account) override {
    SecretOutcome out;
    run_with_limit(
        limit_,
        [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
          secret_password_lookup(schema(), c, cb, data, "service", service.c_str(), "account",
                                 account.c_str(), nullptr);
        },
        [&](GAsyncResult* res) {
          GErrorOut err;
          std::unique_ptr<SecretValue, SecretValueDeleter> value(
              secret_password_lookup_binary_finish(res, err.out()));
          if (err) {
            out.failure = classify(err.get(), "secret_password_lookup");
            return;
          }
          if (!value) return;  // nothing stored
          gsize length = 0;
          const gchar* bytes = secret_value_get(value.get(), &length);
          if (bytes == nullptr || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
            out.failure = secrets::Failure{secrets::FailureKind::kBadEncoding, {}, {}, {}, {}, {}};
            return;
          }
          out.value = std::string(bytes, length);
        });
    return out;
  }

  SecretOutcome store(const std::string& service, const std::string& account,
                      const std::string& value) override {
    SecretOutcome out;
    const std::string label = "Jabberden: " + account;
    run_with_limit(
        limit_,
        [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
          secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                c, cb, data, "service", service.c_str(), "account", account.c_str(),
                                nullptr);
        },
        [&](GAsyncResult* res) {
          GErrorOut err;
          if (!secret_password_store_finish(res, err.out())) {
            out.failure = classify(err.get(), "secret_password_store");
          }
        });
    return out;
  }

  SecretOutcome clear(const std::string& service, const std::string& account) override {
    SecretOutcome out;
    run_with_limit(
        limit_,
        [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
          secret_password_clear(schema(), c, cb, data, "service", service.c_str(), "account",
                                account.c_str(), nullptr);
        },
        [&](GAsyncResult* res) {
          GErrorOut err;
          // FALSE without an error means nothing was stored: that is a successful delete.
          secret_password_clear_finish(res, err.out());
          if (err) out.failure = classify(err.get(), "secret_password_clear");
        });
    return out;
  }

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_backend(std::chrono::milliseconds limit) {
  return std::make_unique<LibsecretBackend>(limit);
}

}  // namespace jabberden::platform
