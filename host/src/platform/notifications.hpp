// The desktop's notification server. Public calls go to the backend's *_impl hooks; what the
// page may send and what a click means is decided outside (lib), and reaches the backend only
// as the hooks' callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/result.hpp"

namespace jabberden::platform {

// One notification the server took: its own id and the bus name of the server that took it
// (only that sender's reports about the id are believed).
struct ShownNotification {
  std::uint32_t system_id = 0;
  std::string sender;
};

struct NotificationHooks {
  // The server reports an action on a notification (main thread).
  std::function<void(const std::string& sender, std::uint32_t system_id, const std::string& action)>
      on_action;
  // The server closed a notification, for whatever reason (main thread).
  std::function<void(const std::string& sender, std::uint32_t system_id)> on_closed;
};

class NotificationBackend {
 public:
  virtual ~NotificationBackend() = default;

  // Whether a notification server answers. Blocks for at most a short time limit: call it
  // off the main thread.
  bool server_available() { return server_available_impl(); }
  // Shows a notification whose activation is the `default` action. Blocks like the above.
  Result<ShownNotification> show(const std::string& title, const std::string& body) {
    return show_impl(title, body);
  }
  // Takes a shown notification away; failures are only logged.
  void close(std::uint32_t system_id) { close_impl(system_id); }

 protected:
  virtual bool server_available_impl() = 0;
  virtual Result<ShownNotification> show_impl(const std::string& title,
                                              const std::string& body) = 0;
  virtual void close_impl(std::uint32_t system_id) = 0;
};

// The session's notification server. Call on the main thread: reports arrive on its loop.
std::unique_ptr<NotificationBackend> make_notification_backend(NotificationHooks hooks);

}  // namespace jabberden::platform
