// Routes the page's messages to the command table's handlers, on the thread each one asks for.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cursor/frame_cursor.hpp"
#include "lib/commands.hpp"
#include "lib/deep_links.hpp"
#include "lib/notifications.hpp"
#include "lib/result.hpp"
#include "lib/store.hpp"
#include "lib/task_pool.hpp"
#include "lib/tray.hpp"
#include "secrets/secret_commands.hpp"
#include "shortcuts/shortcuts.hpp"
#include "window/main_window.hpp"

namespace jabberden {

// What the command handlers act on.
struct HostServices {
  MainWindowControl& window;
  KeyValueStore& store;
  DeepLinks& deep_links;
  secrets::SecretCommands& secrets;
  TaskPool& pool;
  NotificationService& notifications;
  // Opens a web address in the default browser (it queues the work itself).
  std::function<void(const std::string& url)> open_url;
  std::function<std::string()> host_name;
  // Global shortcuts: their state, the window system's hotkeys (made with the toolkit, after
  // the services; null: none) and the way their events reach the page.
  Shortcuts& shortcuts;
  std::function<platform::GlobalHotkeys*()> hotkeys;
  shortcuts::Emit emit;
  // The tray's voice items (made in set-up; null: no tray).
  std::function<platform::Tray*()> tray;
  FrameCursor& frame_cursor;
};

class CommandRouter {
 public:
  using Reply = std::function<void(long long id, Result<nlohmann::json> result)>;

  CommandRouter(HostServices services, std::string token)
      : s_(std::move(services)), token_(std::move(token)) {}

  // One message from the page (main thread). Messages that do not carry the bridge's token or
  // a positive id are dropped without an answer; every other message is answered through
  // `reply` exactly once, possibly later and from another thread.
  void handle_message(const std::string& window_label, const std::string& text, const Reply& reply);

 private:
  void run(const CommandSpec& spec, const nlohmann::json& args, long long id, const Reply& reply);
  Result<nlohmann::json> run_answering(const CommandSpec& spec, const nlohmann::json& args);

  HostServices s_;
  std::string token_;
};

}  // namespace jabberden
