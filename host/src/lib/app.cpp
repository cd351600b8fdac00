#include "lib/app.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "build_config.hpp"
#include "cursor/frame_cursor.hpp"
#include "lib/app_context.hpp"
#include "lib/bridge_script.hpp"
#include "lib/deep_links.hpp"
#include "lib/host_commands.hpp"
#include "lib/identity.hpp"
#include "lib/navigation.hpp"
#include "lib/notifications.hpp"
#include "lib/store.hpp"
#include "lib/task_pool.hpp"
#include "lib/tray.hpp"
#include "media_proxy/media_proxy.hpp"
#include "platform/main_thread.hpp"
#include "platform/notifications.hpp"
#include "platform/global_hotkeys.hpp"
#include "platform/opener.hpp"
#include "platform/os_facts.hpp"
#include "platform/secret_backend.hpp"
#include "platform/single_instance.hpp"
#include "platform/toolkit.hpp"
#include "platform/tray.hpp"
#include "platform/web_window.hpp"
#include "secrets/secret_commands.hpp"
#include "shortcuts/shortcuts.hpp"
#include "window/main_window.hpp"
#include "window/window_state.hpp"

namespace jabberden {

namespace {

constexpr int kContextFailedExit = 101;
constexpr auto kRevealFallback = std::chrono::seconds(3);
// The keyring may show an unlock prompt; give the user time, but never hang for ever.
constexpr auto kSecretTimeLimit = std::chrono::seconds(25);

std::optional<std::string> env_lookup(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

struct Options {
  std::vector<std::string> args;  // deep links for the deep-link service
};

// The executable has no options of its own: everything goes to the deep-link service.
Options read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) o.args.emplace_back(argv[i]);
  return o;
}

// Test builds may change a delay through the environment, so that tests can watch a hidden
// window without a race or a keyring time out without waiting long. Release builds never do.
std::chrono::milliseconds test_adjustable(const char* variable, std::chrono::milliseconds delay) {
  if constexpr (build_config::kTestBuild) {
    if (auto v = env_lookup(variable)) {
      char* end = nullptr;
      const long ms = std::strtol(v->c_str(), &end, 10);
      if (end != v->c_str() && *end == '\0' && ms >= 0) delay = std::chrono::milliseconds(ms);
    }
  }
  return delay;
}

// The proxy's settings. A test build may point it at a local media host with a certificate of
// its own; a release build always uses the compiled-in host and the system's certificates.
DumpertProxyConfig dumpert_proxy_config(const BuildSettings& settings) {
  DumpertProxyConfig c;
  c.media_host = settings.dumpert_media_host;
  c.user_agent = std::string(identity::kProductName) + "/" + std::string(identity::kVersion);
  c.page_origin = std::string(identity::kAppOrigin);
  if constexpr (build_config::kTestBuild) {
    if (auto host = env_lookup("JABBERDEN_TEST_DUMPERT_MEDIA_HOST")) c.media_host = *host;
    c.extra_ca_file = env_lookup("JABBERDEN_TEST_DUMPERT_CA_FILE");
  }
  return c;
}

std::chrono::milliseconds reveal_fallback_delay() {
  return test_adjustable("JABBERDEN_TEST_REVEAL_DELAY_MS",
                         std::chrono::duration_cast<std::chrono::milliseconds>(kRevealFallback));
}

// The reveal fallback: sleeps, then asks the main thread to reveal. Stopped and joined on exit.
class RevealFallback {
 public:
  RevealFallback(std::chrono::milliseconds delay, std::function<void()> reveal)
      : thread_([this, delay, reveal = std::move(reveal)](const std::stop_token& stop) {
          name_this_thread("jd-reveal");
          std::mutex m;
          std::unique_lock lock(m);
          if (!cv_.wait_for(lock, stop, delay, [] { return false; })) {
            if (!stop.stop_requested()) platform::run_on_main(reveal);
          }
        }) {}

 private:
  std::condition_variable_any cv_;
  std::jthread thread_;
};

// Everything that lives for the life of the process, in one place.
struct Host {
  AppContext ctx;
  std::string app_folder;

  // Host state.
  FrameCursor frame_cursor;
  Revealed revealed;
  Shortcuts shortcuts;

  std::unique_ptr<platform::SingleInstance> single_instance;
  DeepLinks deep_links;
  WindowStates window_states;
  std::unique_ptr<TaskPool> pool;
  std::unique_ptr<KeyValueStore> store;
  std::unique_ptr<platform::NotificationBackend> notification_backend;
  std::unique_ptr<NotificationService> notifications;
  std::unique_ptr<platform::SecretBackend> secret_backend;
  std::unique_ptr<secrets::SecretCommands> secrets;
  std::unique_ptr<DumpertProxy> dumpert;  // nothing while the proxy is off
  std::unique_ptr<platform::Tray> tray;              // nothing without a system tray
  std::unique_ptr<platform::GlobalHotkeys> hotkeys;  // nothing without the window system's
  std::unique_ptr<CommandRouter> router;
  std::string token;

  MainWindowControl window_control{revealed};
  std::unique_ptr<platform::WebWindow> window;
  std::unique_ptr<RevealFallback> fallback;

  std::string window_state_file() const { return app_folder + "/" + kWindowStateFileName; }

  void open_external(const std::string& url) {
    // Off the main thread, so navigation callbacks return at once.
    pool->post([url] {
      auto opened = platform::open_in_browser(url);
      if (!opened) std::cerr << "Jabberden: " << opened.error().message << "\n";
    });
  }

  void emit(const std::string& event, const nlohmann::json& payload) {
    const std::string script = emit_script(event, payload);
    platform::run_on_main([this, script] {
      if (window) window->evaluate(script);
    });
  }

  void save_window_state() {
    // A window that was never shown has no geometry of the user's to remember: keep what the
    // file holds, or a quit before the reveal would move the next start to the corner.
    if (!window || !revealed.flag.load()) return;
    window_states[std::string(identity::kMainWindowLabel)] = window->state();
    auto saved = save_window_states(window_state_file(), window_states);
    if (!saved)
      std::cerr << "Jabberden: could not save the window state: " << saved.error().message << "\n";
  }

  void on_tray_item(const std::string& id) {
    const auto action = tray::action_for(id);
    switch (action) {
      case tray::Action::kShowWindow:
        window_control.show();
        return;
      case tray::Action::kQuit:
        quit();
        return;
      case tray::Action::kToggleMute:
      case tray::Action::kToggleDeafen:
      case tray::Action::kLeaveVoice:
        emit(std::string(tray::event_for(action)), nullptr);
        return;
      case tray::Action::kNone:
        return;
    }
  }

  // With a tray, closing hides the window so that a call and media go on; the setting
  // `app.background` false makes it end the program instead.
  void on_close_requested() {
    release_cursor();
    if (tray::hide_on_close(tray != nullptr, store->get(std::string(tray::kBackgroundKey)))) {
      if (window) window->hide();
      return;
    }
    quit();
  }

  // Cursor framing ends with a close request or a loss of focus: the pointer shows again.
  void release_cursor() {
    cursor::release(frame_cursor, [this](bool hidden) {
      if (window) window->set_pointer_hidden(hidden);
    });
  }

  void quit() {
    save_window_state();
    platform::quit_event_loop();
  }
};

// Services, in the order the host registers them.
Status register_services(Host& h, const Options& options, bool& handed_over) {
  // 1. Single instance: a later start hands its command line over and ends.
  const std::string socket_path =
      platform::runtime_folder() + "/" + std::string(identity::kIdentifier) + ".sock";
  auto acquired = platform::acquire_single_instance(socket_path, options.args);
  if (!acquired) return acquired.error();
  if (!acquired.value().primary) {
    handed_over = true;
    return ok_status();
  }
  h.single_instance = std::move(acquired.value().primary);

  // 2. Deep links (schemes jabberden and pellow).
  h.deep_links.start_with(options.args);

  // 3. Window state: size, position and maximised state of `.window-state.json`.
  auto states = load_window_states(h.window_state_file());
  if (states) {
    h.window_states = std::move(states).value();
  } else {
    std::cerr << "Jabberden: " << states.error().message << "\n";
  }

  // 4. Updater and 5. process arrive with later work.

  // 6. Notifications. Made here, on the main thread, so that the server's reports about
  // clicks arrive on its loop.
  platform::NotificationHooks notification_hooks;
  notification_hooks.on_action = [&h](const std::string& sender, std::uint32_t id,
                                      const std::string& action) {
    if (h.notifications) h.notifications->on_action(sender, id, action);
  };
  notification_hooks.on_closed = [&h](const std::string& sender, std::uint32_t id) {
    if (h.notifications) h.notifications->on_closed(sender, id);
  };
  h.notification_backend = platform::make_notification_backend(std::move(notification_hooks));
  h.notifications = std::make_unique<NotificationService>(
      *h.notification_backend,
      [&h](const std::string& event, const nlohmann::json& payload) { h.emit(event, payload); });

  // 7. Opener and the task pool it runs on.
  // Secret calls may each wait on the keyring; they get threads of their own as needed.
  h.pool = std::make_unique<TaskPool>(4, "jd-pool", 64);

  // 8. Operating-system facts: platform::host_name() and platform::platform_kind().

  // 9. Key-value store: settings.json.
  h.store = std::make_unique<KeyValueStore>(h.app_folder + "/" + kSettingsFileName);
  auto loaded = h.store->load();
  if (!loaded) std::cerr << "Jabberden: " << loaded.error().message << "\n";

  // 10. Start at login arrives with later work; 11. global shortcuts need the toolkit and come
  // after it (run_host).
  return ok_status();
}

Status set_up(Host& h) {
  // 1. Deep-link arrivals bring the window forward; the page hears about them as well.
  h.deep_links.subscribe([&h](const std::vector<std::string>& urls) {
    h.window_control.show();
    h.emit("deep-link://new-url", urls);
  });
  h.single_instance->listen([&h](const std::vector<std::string>& args) {
    h.deep_links.arrive(args);
    h.window_control.show();
  });

  // 2. The tray; without one the program still runs, and closing the window ends it.
  auto tray_config = tray::initial_tray();
  tray_config.icon_svg = build_config::kWindowIconSvg;
  auto made_tray = platform::create_tray(
      tray_config, {[&h](const std::string& id) { h.on_tray_item(id); },
                    [&h] { h.window_control.show(); }});
  if (made_tray) {
    h.tray = std::move(made_tray).value();
  } else {
    std::cerr << "Jabberden: could not install the tray menu: " << made_tray.error().message
              << "\n";
  }

  // 3. The main window, hidden, with the navigation policy.
  platform::WebWindowConfig config;
  config.title = h.ctx.window.title;
  config.width = h.ctx.window.width;
  config.height = h.ctx.window.height;
  config.min_width = h.ctx.window.min_width;
  config.min_height = h.ctx.window.min_height;
  config.background_rgb = h.ctx.window.background_rgb;
  config.app_scheme = std::string(identity::kAppScheme);
  config.media_scheme = std::string(media_proxy::kScheme);
  config.start_url = std::string(identity::kAppOrigin) + "/";
  const std::string own_origin(identity::kAppOrigin);
  config.bridge_script = bridge_script({platform::platform_kind(), h.ctx.settings.service_origin,
                                        std::string(identity::kVersion), h.token, own_origin,
                                        platform::bridge_transport()});
  config.data_dir = h.app_folder + "/webview/data";
  config.cache_dir = h.app_folder + "/webview/cache";
  config.icon_svg = build_config::kWindowIconSvg;
  config.geometry = geometry_to_restore(h.window_states, std::string(identity::kMainWindowLabel),
                                        config.min_width, config.min_height);

  const NavigationPolicy policy{own_origin};
  platform::WebWindowHooks hooks;
  hooks.serve = [&h](const std::string& path) { return serve(h.ctx.resources, path, h.ctx.csp); };
  hooks.fetch_media = [&h, own_origin](const media_proxy::ProxyRequest& request,
                                       const std::shared_ptr<MediaSink>& sink) {
    if (!h.dumpert) {
      answer_proxy_off(request, own_origin, *sink);
      return;
    }
    h.dumpert->handle(request, sink, *h.pool);
  };
  hooks.decide_navigation = [policy](const NavigationRequest& request) {
    return decide_navigation(request, policy);
  };
  hooks.decide_new_window = [](const std::string& url, bool user_initiated) {
    return decide_new_window(url, user_initiated);
  };
  hooks.decide_permission = [policy](const std::string& origin, PageFeature feature) {
    return decide_permission(origin, feature, policy);
  };
  hooks.is_own_page = [own_origin](const std::string& url) {
    return is_same_origin(url, own_origin);
  };
  hooks.open_external = [&h](const std::string& url) { h.open_external(url); };
  hooks.on_message = [&h](const std::string& text) {
    h.router->handle_message(std::string(identity::kMainWindowLabel), text,
                             [&h](long long id, const Result<nlohmann::json>& result) {
                               const std::string script = reply_script(id, result);
                               platform::run_on_main([&h, script] {
                                 if (h.window) h.window->evaluate(script);
                               });
                             });
  };
  hooks.on_close_requested = [&h] { h.on_close_requested(); };
  hooks.on_focus_lost = [&h] { h.release_cursor(); };
  platform::on_termination_request([&h] { h.quit(); });

  auto window = platform::create_web_window(config, std::move(hooks));
  if (!window) return window.error();
  h.window = std::move(window).value();
  h.window_control.attach(h.window.get());

  // 4. The reveal fallback.
  h.fallback = std::make_unique<RevealFallback>(reveal_fallback_delay(),
                                                [&h] { h.window_control.reveal(); });
  return ok_status();
}

}  // namespace

int run_host(int argc, char** argv) {
  const Options options = read_options(argc, argv);

  // 1. The application context, on its own 8 MiB thread.
  auto ctx = build_app_context_on_large_stack(env_lookup, embedded_resources());
  if (!ctx) {
    std::cerr << (ctx.error().message == kNoContextThreadText
                      ? ctx.error().message
                      : "Jabberden: could not build the application context: " +
                            ctx.error().message)
              << "\n";
    return kContextFailedExit;
  }

  Host h;
  h.ctx = std::move(ctx).value();
  h.app_folder = platform::application_folder(identity::kIdentifier.data());
  h.token = random_token();

  // 2. The Dumpert proxy's HTTP client; without one the proxy is off.
  auto proxy = DumpertProxy::build(dumpert_proxy_config(h.ctx.settings));
  if (proxy) {
    h.dumpert = std::move(proxy).value();
  } else {
    std::cerr << "The Dumpert proxy is off: its HTTP client could not be built ("
              << proxy.error().message << ")\n";
  }

  // 3. Desktop services.
  bool handed_over = false;
  if (auto st = register_services(h, options, handed_over); !st) {
    std::cerr << "Jabberden could not start: " << st.error().message << "\n";
    return 1;
  }
  if (handed_over) return 0;

  // 4. Host state (frame_cursor, revealed, shortcuts) lives in `h` from here on.

  // 5. The `dumpert` scheme: registered with the toolkit below, answered by the window's hook.

  // 6. Host commands.
  h.secret_backend = platform::make_secret_backend(
      test_adjustable("JABBERDEN_TEST_SECRET_LIMIT_MS",
                      std::chrono::duration_cast<std::chrono::milliseconds>(kSecretTimeLimit)));
  h.secrets = std::make_unique<secrets::SecretCommands>(*h.secret_backend,
                                                        std::string(identity::kIdentifier));
  h.router = std::make_unique<CommandRouter>(
      HostServices{h.window_control, *h.store, h.deep_links, *h.secrets, *h.pool, *h.notifications,
                   [&h](const std::string& url) { h.open_external(url); },
                   [] { return platform::host_name(); }, h.shortcuts,
                   [&h] { return h.hotkeys.get(); },
                   [&h](const std::string& event, const nlohmann::json& payload) {
                     h.emit(event, payload);
                   },
                   [&h] { return h.tray.get(); }, h.frame_cursor},
      h.token);

  // 7. Build the application and run its event loop.
  const platform::ToolkitConfig toolkit{
      std::string(identity::kProductName),
      {std::string(identity::kAppScheme), std::string(media_proxy::kScheme)},
      build_config::kTestBuild};
  if (auto st = platform::init_toolkit(toolkit); !st) {
    std::cerr << "Jabberden could not start: " << st.error().message << "\n";
    return 1;
  }
  // 11. Global shortcuts: the window system's hotkeys, once the toolkit has its connection.
  h.hotkeys = platform::make_global_hotkeys([&h](int slot, bool down) {
    shortcuts::on_hotkey(h.shortcuts, [&h](const std::string& event,
                                           const nlohmann::json& payload) { h.emit(event, payload); },
                         slot, down);
  });
  if (!h.hotkeys) std::cerr << "Jabberden: no global shortcuts on this display\n";
  if (auto st = set_up(h); !st) {
    std::cerr << "Jabberden could not start: Failed to setup app: " << st.error().message << "\n";
    return 1;
  }
  platform::run_event_loop();

  // Let a later start become the instance at once, then wind down.
  h.single_instance.reset();
  h.fallback.reset();
  if (h.dumpert) h.dumpert->stop();
  h.pool->shutdown();
  h.window.reset();
  h.hotkeys.reset();
  h.tray.reset();
  platform::shut_down_toolkit();
  return 0;
}

}  // namespace jabberden
