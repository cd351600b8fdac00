// The main window with its web view. Public operations call the backend's *_impl hooks; every
// operation runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/navigation.hpp"
#include "lib/resources.hpp"
#include "lib/result.hpp"
#include "window/window_state.hpp"

namespace jabberden::platform {

struct WebWindowConfig {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::uint32_t background_rgb = 0;  // 0xRRGGBB, fully opaque
  std::string app_scheme;            // served by `serve`
  std::string start_url;
  std::string bridge_script;    // injected at document start, main frame only
  std::string message_handler;  // script message handler name
  std::string data_dir;
  std::string cache_dir;
  bool automation = false;  // test builds: allow WebDriver to drive this view
  std::optional<RestoredGeometry> geometry;
};

struct WebWindowHooks {
  std::function<void(std::string json_text)> on_message;
  std::function<Result<ServedResource>(const std::string& path)> serve;
  std::function<NavigationDecision(const std::string& url)> decide_navigation;
  std::function<NavigationDecision(const std::string& url)> decide_new_window;
  std::function<NavigationDecision(const std::string& url)> decide_main_frame_response;
  std::function<void(const std::string& url)> open_external;
  std::function<void()> on_close_requested;
  std::function<void()> on_closed_by_automation;
};

class WebWindow {
 public:
  virtual ~WebWindow() = default;

  void show() { show_impl(); }
  void hide() { hide_impl(); }
  void focus() { focus_impl(); }
  void unminimize() { unminimize_impl(); }
  void evaluate(const std::string& script) { evaluate_impl(script); }
  void start_dragging() { start_dragging_impl(); }
  void toggle_maximize() { toggle_maximize_impl(); }
  // The state the window-state service records.
  WindowState state() const { return state_impl(); }

 protected:
  virtual void show_impl() = 0;
  virtual void hide_impl() = 0;
  virtual void focus_impl() = 0;
  virtual void unminimize_impl() = 0;
  virtual void evaluate_impl(const std::string& script) = 0;
  virtual void start_dragging_impl() = 0;
  virtual void toggle_maximize_impl() = 0;
  virtual WindowState state_impl() const = 0;
};

// Creates the window hidden and starts loading `start_url`.
Result<std::unique_ptr<WebWindow>> create_web_window(const WebWindowConfig& config,
                                                     WebWindowHooks hooks);

}  // namespace jabberden::platform
