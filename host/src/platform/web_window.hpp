// The main window with its web view. Public operations call the backend's *_impl hooks; every
// operation runs on the main thread. What the view may load, open and use is decided by the
// hooks (policy passed in), never by the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cursor/frame_cursor.hpp"
#include "lib/navigation.hpp"
#include "lib/resources.hpp"
#include "lib/result.hpp"
#include "media_proxy/media_proxy.hpp"
#include "window/window_state.hpp"

namespace jabberden::platform {

struct WebWindowConfig {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::uint32_t background_rgb = 0;  // 0xRRGGBB, fully opaque
  std::string app_scheme;            // served by `serve`; registered by init_toolkit
  std::string media_scheme;          // answered by `fetch_media`; registered by init_toolkit
  std::string start_url;
  std::string bridge_script;  // injected at document creation, main frame only
  std::string data_dir;       // persistent web view data (local storage)
  std::string cache_dir;
  std::string icon_svg;  // the window icon, as SVG text; empty for the toolkit's default
  std::optional<RestoredGeometry> geometry;
};

struct WebWindowHooks {
  // A text the page's bridge posted.
  std::function<void(std::string json_text)> on_message;
  std::function<Result<ServedResource>(const std::string& path)> serve;
  // A request of the media scheme; the answer goes to the sink, from any thread.
  std::function<void(media_proxy::ProxyRequest request, std::shared_ptr<MediaSink> sink)>
      fetch_media;
  std::function<NavigationDecision(const NavigationRequest& request)> decide_navigation;
  std::function<NavigationDecision(const std::string& url, bool user_initiated)> decide_new_window;
  std::function<bool(const std::string& security_origin, PageFeature feature)> decide_permission;
  // Whether a page (or an origin) is the host's own: only it may post to the host or take the
  // screen.
  std::function<bool(const std::string& url)> is_own_page;
  std::function<void(const std::string& url)> open_external;
  std::function<void()> on_close_requested;
  // The window stopped being the active one.
  std::function<void()> on_focus_lost;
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
  // The system pointer's position, when the window is visible and focused; otherwise nothing.
  std::optional<CursorPoint> cursor_position() const { return cursor_position_impl(); }
  // Hides or shows the system pointer over the window.
  void set_pointer_hidden(bool hidden) { set_pointer_hidden_impl(hidden); }

 protected:
  virtual void show_impl() = 0;
  virtual void hide_impl() = 0;
  virtual void focus_impl() = 0;
  virtual void unminimize_impl() = 0;
  virtual void evaluate_impl(const std::string& script) = 0;
  virtual void start_dragging_impl() = 0;
  virtual void toggle_maximize_impl() = 0;
  virtual WindowState state_impl() const = 0;
  virtual std::optional<CursorPoint> cursor_position_impl() const = 0;
  virtual void set_pointer_hidden_impl(bool hidden) = 0;
};

// The script expression through which the bridge posts to this backend (see BridgeFacts).
std::string bridge_transport();

// Creates the window hidden and starts loading `start_url`.
Result<std::unique_ptr<WebWindow>> create_web_window(const WebWindowConfig& config,
                                                     WebWindowHooks hooks);

}  // namespace jabberden::platform
