/*
 * Checks what the page wants to notify, shows it through the backend and turns a click reported by
 * the server back into the page's own id. `notify` stores the pair of server notification and page
 * id; `on_action` takes it out again, closes the notification and emits an event if the page is
 * listening; `on_closed` drops it unused. The id list and the listening flag each have their own
 * mutex, because calls come from workers and from the main thread.
 */
#include "lib/notifications.hpp"

#include <algorithm>
#include <iostream>

namespace jabberden {

using nlohmann::json;

namespace {

constexpr std::int64_t kLargestPageId = (std::int64_t{1} << 53) - 1;  // exact in JavaScript

// The listener argument of register/remove: only clicks can be listened to.
Status check_listener(const json& args) {
  const auto it = args.find("event");
  if (it == args.end() || !it->is_string() || it->get<std::string>() != kNotificationActionListener)
    return fail("unknown notification listener: only `" + std::string(kNotificationActionListener) +
                "` exists");
  return ok_status();
}

}  // namespace

Result<NotifyRequest> read_notify_args(const json& args) {
  const auto& id = args.at("id");
  // JSON numbers arrive as whole or fractional: 3.0 is the page's 3, 3.5 is no id.
  std::int64_t page_id = 0;
  if (id.is_number_integer()) {
    // An integer past the signed 64-bit range turns negative in this conversion and fails the
    // range check below.
    page_id = id.get<std::int64_t>();
  } else if (id.is_number_float()) {
    const double d = id.get<double>();
    // The range is tested before the cast, since casting a double outside int64_t is undefined;
    // the negated form also refuses NaN. 3.5 casts to 3 and differs, 3.0 stays equal.
    if (!(d >= 1 && d <= static_cast<double>(kLargestPageId)) ||
        d != static_cast<double>(static_cast<std::int64_t>(d)))
      return fail(
          "invalid args for command plugin:notification|notify: `id` must be a whole number from "
          "1");
    page_id = static_cast<std::int64_t>(d);
  }
  // Also refuses an `id` that is no number, which left `page_id` at 0.
  if (page_id < 1 || page_id > kLargestPageId)
    return fail(
        "invalid args for command plugin:notification|notify: `id` must be a whole number from 1");

  NotifyRequest r;
  r.id = page_id;
  r.title = args.at("title").get<std::string>();
  r.body = args.at("body").get<std::string>();
  if (r.title.empty())
    return fail("invalid args for command plugin:notification|notify: `title` is empty");
  // Bytes, not characters: 1024 are accepted, and a two-byte letter such as é counts twice.
  if (r.title.size() > kNotificationTitleMax)
    return fail("invalid args for command plugin:notification|notify: `title` is longer than " +
                std::to_string(kNotificationTitleMax) + " bytes");
  if (r.body.size() > kNotificationBodyMax)
    return fail("invalid args for command plugin:notification|notify: `body` is longer than " +
                std::to_string(kNotificationBodyMax) + " bytes");
  return r;
}

json click_payload(std::int64_t page_id) {
  return json{{"id", page_id}, {"action", std::string(kTapAction)}};
}

// Must run once per text, since a second pass would escape the ampersands of the entities made by
// the first. Multi-byte UTF-8 characters pass unchanged, as their bytes never equal these three.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void NotificationIds::remember(const platform::ShownNotification& shown, std::int64_t page_id) {
  const std::lock_guard lock(mutex_);
  // A server may reuse an id once its notification is gone: the newer one counts.
  std::erase_if(entries_, [&](const Entry& e) {
    return e.shown.system_id == shown.system_id && e.shown.sender == shown.sender;
  });
  // New entries go to the back, so the front is the oldest; the 257th pushes it out.
  entries_.push_back({shown, page_id});
  while (entries_.size() > kMaxKept) entries_.pop_front();
}

std::optional<std::int64_t> NotificationIds::take_click(const std::string& sender,
                                                        std::uint32_t system_id,
                                                        const std::string& action) {
  if (action != "default") return std::nullopt;
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.shown.system_id == system_id && e.shown.sender == sender;
  });
  if (it == entries_.end()) return std::nullopt;
  // Finding and erasing under one lock lets a click count once; a repeated report finds nothing.
  const std::int64_t page_id = it->page_id;
  entries_.erase(it);
  return page_id;
}

void NotificationIds::forget(const std::string& sender, std::uint32_t system_id) {
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) {
    return e.shown.system_id == system_id && e.shown.sender == sender;
  });
}

std::size_t NotificationIds::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::string NotificationService::permission() {
  return backend_.server_available() ? "granted" : "denied";
}

Result<json> NotificationService::notify(const json& args) {
  auto request = read_notify_args(args);
  if (!request) return request.error();
  auto shown = backend_.show(request.value().title, request.value().body);
  if (!shown) return shown.error();
  ids_.remember(shown.value(), request.value().id);
  return json(nullptr);
}

Result<json> NotificationService::set_listening(const json& args, bool listening) {
  if (auto st = check_listener(args); !st) return st.error();
  const std::lock_guard lock(mutex_);
  listening_ = listening;
  return json(nullptr);
}

void NotificationService::on_action(const std::string& sender, std::uint32_t system_id,
                                    const std::string& action) {
  // Taken before the listening flag is read, so the notification is closed even when the page does
  // not listen.
  const auto page_id = ids_.take_click(sender, system_id, action);
  if (!page_id) return;
  // The click is handled: the notification has done its work (some servers keep it).
  backend_.close(system_id);
  bool listening = false;
  {
    // The flag is copied under the lock and the event emitted after its release, so a callback
    // that calls `set_listening` cannot deadlock on this mutex.
    const std::lock_guard lock(mutex_);
    listening = listening_;
  }
  if (listening) emit_(std::string(kNotificationActionEvent), click_payload(*page_id));
}

void NotificationService::on_closed(const std::string& sender, std::uint32_t system_id) {
  ids_.forget(sender, system_id);
}

}  // namespace jabberden
