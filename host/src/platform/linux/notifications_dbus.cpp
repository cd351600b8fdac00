// org.freedesktop.Notifications over GDBus. The server sends ActionInvoked and
// NotificationClosed only to the connection that called Notify, so one connection is kept for
// the life of the program and every call goes over it. Its signals are subscribed from the
// main thread and so arrive on the main loop.
#include <gio/gio.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

#include "lib/identity.hpp"
#include "lib/notifications.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/main_thread.hpp"
#include "platform/notifications.hpp"

namespace jabberden::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A server answers at once or not at all; the page should not wait long for either.
constexpr int kCallLimitMs = 5000;

// Drops one full reference. It fits call replies, which the caller owns, but not floating
// variants, which the call that consumes them takes over.
struct VariantDeleter {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Keeps one session bus connection and two signal subscriptions from construction to destruction.
// A shown notification is known by the pair of its server's bus name and id: show_impl returns
// that pair, and the signal callbacks hand the same pair to the hooks, so a caller can match a
// click or a close to what it showed.
class DbusNotifications final : public NotificationBackend {
 public:
  explicit DbusNotifications(NotificationHooks hooks) : hooks_(std::move(hooks)) { connect(); }

  ~DbusNotifications() override {
    // The subscriptions hold a raw pointer to this object, so they have to go before it does.
    // Without a bus nothing was subscribed, and the ids are still 0.
    const std::lock_guard lock(mutex_);
    if (bus_) {
      for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    }
  }

  DbusNotifications(const DbusNotifications&) = delete;
  DbusNotifications& operator=(const DbusNotifications&) = delete;

 protected:
  bool server_available_impl() override {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return false;
    GErrorOut err;
    // Only the arrival of a reply counts; its four strings are not read. GDBus turns a reply of
    // another type into an error, so that counts as no server as well.
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, kBusName, kObjectPath, kInterface, "GetServerInformation", nullptr,
        G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, err.out()));
    if (!reply) {
      std::cerr << "Jabberden: no notification server: " << err.message() << "\n";
      return false;
    }
    return true;
  }

  Result<ShownNotification> show_impl(const std::string& title, const std::string& body) override {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return fail("no session bus for notifications");
    // Asked anew for each notification, so the answer fits the server that runs now. It is a
    // blocking call of its own: with a silent server this method can take two limits, 5 s here and
    // 5 s for Notify, about 10 s in all.
    const bool markup = reads_markup(bus);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go as pairs of key and label. The key "default" stands for a click on the
    // notification itself and comes back in ActionInvoked; "Openen" is the text a server may show
    // for it.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Openen");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string shown_body = markup ? escape_markup(body) : body;
    // The 0 replaces no earlier notification, and the -1 leaves the display time to the server.
    // g_variant_new uses up both builders, so neither needs clearing. The result is floating, and
    // set_body below takes it over.
    GVariant* params = g_variant_new("(susssasa{sv}i)", identity::kProductName.data(), 0U, "",
                                     title.c_str(), shown_body.c_str(), &actions, &hints, -1);

    // The message itself, not a plain call: its reply names the server that took it.
    auto message =
        adopt(g_dbus_message_new_method_call(kBusName, kObjectPath, kInterface, "Notify"));
    g_dbus_message_set_body(message.get(), params);
    GErrorOut err;
    auto reply = adopt(g_dbus_connection_send_message_with_reply_sync(
        bus, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallLimitMs, nullptr, nullptr,
        err.out()));
    // No reply at all: the send failed or the time limit ran out.
    if (!reply) return fail(std::string("the notification could not be shown: ") + err.message());
    GErrorOut remote;
    // An error sent by the server is still a reply here, unlike with g_dbus_connection_call_sync,
    // so it has to be turned into a GError separately.
    if (g_dbus_message_to_gerror(reply.get(), remote.out()))
      return fail(std::string("the notification could not be shown: ") + remote.message());
    // Borrowed from the reply, which must outlive its use. The type is checked first because
    // g_variant_get requires a matching format.
    GVariant* answer = g_dbus_message_get_body(reply.get());
    if (answer == nullptr || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(u)")))
      return fail("the notification server gave an answer without an id");
    ShownNotification shown;
    g_variant_get(answer, "(u)", &shown.system_id);
    // The unique bus name of the answering server, the same form in which the signal callbacks
    // receive their sender.
    const char* sender = g_dbus_message_get_sender(reply.get());
    shown.sender = sender != nullptr ? sender : "";
    return shown;
  }

  void close_impl(std::uint32_t system_id) override {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return;
    // Asynchronous: the main thread never waits on the server.
    g_dbus_connection_call(
        bus, kBusName, kObjectPath, kInterface, "CloseNotification",
        g_variant_new("(u)", system_id), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          // Uses nothing of the backend, so the answer may arrive after the backend is gone.
          // Finishing the call also collects the reply, and a failure is only logged, since
          // close_impl has long returned.
          guarded("CloseNotification", [&] {
            GErrorOut err;
            VariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, err.out()));
            if (!reply)
              std::cerr << "Jabberden: could not close a notification: " << err.message() << "\n";
          });
        },
        nullptr);
  }

 private:
  // Made once (at start, on the main thread, so that the signals are dispatched there) and
  // kept; without a bus at start every call fails until the program restarts.
  void connect() {
    GErrorOut err;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
    if (!bus) {
      std::cerr << "Jabberden: notifications are not available: " << err.message() << "\n";
      return;
    }
    // Taken only after the bus has been obtained, so the lock is not held during that blocking
    // call.
    const std::lock_guard lock(mutex_);
    bus_ = std::move(bus);
    // No sender is given, so the match does not depend on which server owns the name, and a server
    // that starts later is heard too. The callbacks pass the sender on instead.
    subscriptions_[0] = g_dbus_connection_signal_subscribe(
        bus_.get(), nullptr, kInterface, "ActionInvoked", kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifications::on_action_invoked, this, nullptr);
    subscriptions_[1] = g_dbus_connection_signal_subscribe(
        bus_.get(), nullptr, kInterface, "NotificationClosed", kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifications::on_notification_closed, this, nullptr);
  }

  // Borrowed pointer: bus_ is set only during construction, so it stays valid as long as this
  // object does. Null means there was no bus at start.
  GDBusConnection* connection() {
    const std::lock_guard lock(mutex_);
    return bus_.get();
  }

  // Whether the server reads markup in bodies (then the page's text is escaped).
  static bool reads_markup(GDBusConnection* bus) {
    GErrorOut err;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, err.out()));
    if (!reply) return true;  // escaped text is only a little uglier where markup is not read
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    bool markup = false;
    const gchar* capability = nullptr;
    // With "&s" the string points into the reply, so there is nothing to free for each item. The
    // loop runs to the end even after a match.
    while (g_variant_iter_loop(iter, "&s", &capability)) {
      if (std::string_view(capability) == "body-markup") markup = true;
    }
    g_variant_iter_free(iter);
    return markup;
  }

  static void on_action_invoked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer self) {
    guarded("ActionInvoked", [&] {
      // Signals of another shape are dropped before g_variant_get reads them.
      if (sender == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
      guint32 id = 0;
      const gchar* action = nullptr;
      // The action key is borrowed from the parameters and is valid only during this callback.
      g_variant_get(parameters, "(u&s)", &id, &action);
      auto* backend = static_cast<DbusNotifications*>(self);
      if (backend->hooks_.on_action) backend->hooks_.on_action(sender, id, action);
    });
  }

  static void on_notification_closed(GDBusConnection*, const gchar* sender, const gchar*,
                                     const gchar*, const gchar*, GVariant* parameters,
                                     gpointer self) {
    guarded("NotificationClosed", [&] {
      if (sender == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      auto* backend = static_cast<DbusNotifications*>(self);
      // The reason is unpacked because the format asks for it, but it is not passed on: expiry,
      // dismissal and our own CloseNotification all look the same to the hook.
      if (backend->hooks_.on_closed) backend->hooks_.on_closed(sender, id);
    });
  }

  NotificationHooks hooks_;
  std::mutex mutex_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscriptions_[2] = {0, 0};
};

}  // namespace

// Never returns null for want of a bus: the backend then reports no server, show fails and close
// does nothing. Call it on the main thread, as the constructor subscribes the signals.
std::unique_ptr<NotificationBackend> make_notification_backend(NotificationHooks hooks) {
  return std::make_unique<DbusNotifications>(std::move(hooks));
}

}  // namespace jabberden::platform
