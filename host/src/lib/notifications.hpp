// System notifications for the page: the rules for what it may send, which of the server's
// notifications belong to which of the page's ids, and what the page hears about a click.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "platform/notifications.hpp"

namespace jabberden {

// The host event a click on a notification becomes; its payload is click_payload().
inline constexpr std::string_view kNotificationActionEvent = "notification://action-performed";
// The only listener the page can register.
inline constexpr std::string_view kNotificationActionListener = "actionPerformed";
// What the server's `default` action (a click on the notification) is called for the page.
inline constexpr std::string_view kTapAction = "tap";

// A title or a body longer than this is refused (in bytes of UTF-8): no notification shows
// that much, and the page never sends it.
inline constexpr std::size_t kNotificationTitleMax = 1024;
inline constexpr std::size_t kNotificationBodyMax = 4096;

struct NotifyRequest {
  std::int64_t id = 0;  // the page's id for the notification
  std::string title;
  std::string body;
};

// `plugin:notification|notify`'s arguments (already of the declared JSON types): the id a
// whole number from 1 to 2^53 - 1, the title not empty, both texts within their limits.
Result<NotifyRequest> read_notify_args(const nlohmann::json& args);

// The payload of kNotificationActionEvent for a click on the page's notification `id`.
nlohmann::json click_payload(std::int64_t page_id);

// Text for a server that reads markup in bodies: &, < and > as entities.
std::string escape_markup(std::string_view text);

// Which of the server's notifications are the page's, and under which id. Thread-safe:
// notifications are sent from workers, reports arrive on the main thread.
class NotificationIds {
 public:
  // The server may never report a close; the oldest are forgotten past this many.
  static constexpr std::size_t kMaxKept = 256;

  void remember(const platform::ShownNotification& shown, std::int64_t page_id);
  // The page's id for a click (`default` action) reported by the server that showed it;
  // forgets the notification. Nothing for other actions, other senders and unknown ids.
  std::optional<std::int64_t> take_click(const std::string& sender, std::uint32_t system_id,
                                         const std::string& action);
  void forget(const std::string& sender, std::uint32_t system_id);
  std::size_t size() const;

 private:
  struct Entry {
    platform::ShownNotification shown;
    std::int64_t page_id;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

// The notification operations the page may call, over a backend.
class NotificationService {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  NotificationService(platform::NotificationBackend& backend, Emit emit)
      : backend_(backend), emit_(std::move(emit)) {}

  // "granted" when a notification server answers, otherwise "denied". Blocks briefly.
  std::string permission();
  // Shows the page's notification; the failure text when no server took it. Blocks briefly.
  Result<nlohmann::json> notify(const nlohmann::json& args);
  // The page listens for clicks (`event` must be kNotificationActionListener), or stops.
  Result<nlohmann::json> set_listening(const nlohmann::json& args, bool listening);

  // The backend's reports (main thread).
  void on_action(const std::string& sender, std::uint32_t system_id, const std::string& action);
  void on_closed(const std::string& sender, std::uint32_t system_id);

  const NotificationIds& ids() const { return ids_; }

 private:
  platform::NotificationBackend& backend_;
  Emit emit_;
  NotificationIds ids_;
  std::mutex mutex_;
  bool listening_ = false;
};

}  // namespace jabberden
