// GTK 3 + WebKitGTK 4.1 backend of the main window.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <iostream>

#include "platform/gobject_ptr.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_window.hpp"

namespace jabberden::platform {

namespace {

// Hosts the application's pages in a WebKit view inside one GTK window. create_web_window()
// constructs the object and calls build(), which sets up the web context with the application's
// own scheme, the script bridge, the view and the window, and starts loading last. Afterwards GTK
// and WebKit call the static handlers with the object as user data; they pass resource requests,
// page messages, navigations and close requests to hooks_. Size, position and state events feed
// tracker_, from which state_impl() answers. The other methods need a build() that succeeded.
GdkRGBA rgba_of(std::uint32_t rgb) {
  // GdkRGBA takes channels from 0.0 to 1.0: 0xFF8000 gives 1.0, 128 / 255 (about 0.502) and 0.0,
  // at full opacity.
  return GdkRGBA{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                 1.0};
}

class GtkWebWindow final : public WebWindow {
 public:
  GtkWebWindow(const WebWindowConfig& config, WebWindowHooks hooks)
      : config_(config), hooks_(std::move(hooks)) {}

  // Handlers are disconnected first, because destroying the window can emit signals and they would
  // reach an object already being torn down. The null checks let this run after a build() that
  // stopped halfway.
  ~GtkWebWindow() override {
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      // The view goes down with the window that contains it, so it is disconnected here but not
      // released separately.
      if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(window_);
    }
    if (content_ != nullptr) g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (context_ != nullptr) g_signal_handlers_disconnect_by_data(context_.get(), this);
  }

  // Does the work that can fail, apart from the constructor, so that an error can be returned. The
  // order matters: the context and the content manager are handed to the view when it is created,
  // and the page loads only once the handlers are connected.
  Status build() {
    auto* data_manager =
        webkit_website_data_manager_new("base-data-directory", config_.data_dir.c_str(),
                                        "base-cache-directory", config_.cache_dir.c_str(), nullptr);
    context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager));
    // The context holds its own reference to the manager, so ours is dropped even if the next
    // check fails.
    g_object_unref(data_manager);
    if (!context_) return fail("cannot create the web context");

    webkit_web_context_register_uri_scheme(context_.get(), config_.app_scheme.c_str(),
                                           &GtkWebWindow::on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_.get());
    // Secure and CORS-enabled, never "local": local schemes break the page's module scripts.
    webkit_security_manager_register_uri_scheme_as_secure(security, config_.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                config_.app_scheme.c_str());

    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started",
                       G_CALLBACK(&GtkWebWindow::on_automation_started), this);
    }

    content_ = adopt(webkit_user_content_manager_new());
    // The bridge (and its token) only ever enters pages of our own origin.
    const std::string own_pages = config_.app_scheme + "://localhost/*";
    const gchar* allow_list[] = {own_pages.c_str(), nullptr};
    auto* script =
        webkit_user_script_new(config_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    // The handler's name is the detail of the signal. Connecting before the registration below
    // means that no message can arrive without a receiver.
    const std::string signal = "script-message-received::" + config_.message_handler;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(&GtkWebWindow::on_script_message),
                     this);
    if (!webkit_user_content_manager_register_script_message_handler(
            content_.get(), config_.message_handler.c_str())) {
      return fail("cannot register the script message handler");
    }

    auto* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", config_.automation ? TRUE : FALSE, "enable-media-stream", TRUE,
        "enable-webaudio", TRUE, "enable-webrtc", TRUE, "media-playback-requires-user-gesture",
        FALSE, "javascript-can-open-windows-automatically", FALSE, nullptr);

    // The context, the content manager and the automation flag can be set only at construction,
    // hence g_object_new with properties instead of setters afterwards.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content_.get(), "settings",
                                         settings, "is-controlled-by-automation",
                                         config_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    if (view_ == nullptr) return fail("cannot create the web view");

    // The view paints this behind the page, so no other colour shows before the page draws its own
    // background.
    const GdkRGBA bg = rgba_of(config_.background_rgb);
    webkit_web_view_set_background_color(view_, &bg);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::on_decide_policy), this);
    if (config_.automation) {
      // WebDriver ends a session by closing the view; a page's own window.close() does nothing.
      g_signal_connect(view_, "close", G_CALLBACK(&GtkWebWindow::on_view_close), this);
    }
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkWebWindow::on_permission), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
    apply_background();
    GdkGeometry hints{};
    hints.min_width = config_.min_width;
    hints.min_height = config_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    int width = config_.width;
    int height = config_.height;
    // A saved geometry replaces the configured size as a whole; its position is optional, and
    // without one the window manager places the window.
    if (config_.geometry) {
      width = config_.geometry->width;
      height = config_.geometry->height;
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    std::optional<std::pair<int, int>> position;
    if (config_.geometry && config_.geometry->position) {
      position = config_.geometry->position;
      gtk_window_move(GTK_WINDOW(window_), position->first, position->second);
    }
    // Replaces the empty tracker with one that knows the normal size. This comes before the
    // maximized state is reported, so that the size below a maximized window is not lost.
    tracker_ = WindowStateTracker(width, height, position);
    // Until the window system says otherwise, the restored size is the normal one.
    if (config_.geometry && config_.geometry->maximized) tracker_.state_changed(true, false);
    if (config_.geometry && config_.geometry->maximized) gtk_window_maximize(GTK_WINDOW(window_));

    // The window takes over the view's floating reference here, and from now on owns it.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until revealed
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebWindow::on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkWebWindow::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkWebWindow::on_window_state),
                     this);

    // Comes last: the first load already asks on_decide_policy() for a verdict and
    // on_scheme_request() for the page.
    webkit_web_view_load_uri(view_, config_.start_url.c_str());
    return ok_status();
  }

 protected:
  void show_impl() override { gtk_widget_show(window_); }
  void hide_impl() override { gtk_widget_hide(window_); }
  // Presenting also shows the window if it is hidden.
  void focus_impl() override { gtk_window_present(GTK_WINDOW(window_)); }
  void unminimize_impl() override { gtk_window_deiconify(GTK_WINDOW(window_)); }

  void evaluate_impl(const std::string& script) override {
    // The script runs asynchronously. With no callback given, its result and any error it throws
    // are dropped.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void start_dragging_impl() override {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0;
    int y = 0;
    // A drag asked for by the page comes without a GTK button event, so the pointer's position on
    // the screen is read from the device.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Button 1 is the left one. The time is GDK_CURRENT_TIME when no event is being handled.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
  }

  void toggle_maximize_impl() override {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
  }

  WindowState state_impl() const override {
    // The tracker supplies the geometry it has followed through events; visibility and decoration
    // are read from GTK at the moment of the call.
    return tracker_.record(gtk_widget_get_visible(window_),
                           gtk_window_get_decorated(GTK_WINDOW(window_)));
  }

 private:
  // Gives the window itself the page's background, for the areas and moments the view does not
  // cover. The mask keeps the text at six digits: 0x00000A becomes #00000A.
  void apply_background() {
    char css[96];
    g_snprintf(css, sizeof css, "window { background-color: #%06X; }",
               config_.background_rgb & 0xffffffu);
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    // The style context keeps its own reference, so the provider outlives the local pointer. It
    // applies to this widget alone, not to its children.
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    // WebKit waits until a request is finished. The flag is set only after a finish call, so if
    // guarded() swallowed an exception the request still ends with the error below.
    bool answered = false;
    guarded("serving a resource", [&] {
      const char* path = webkit_uri_scheme_request_get_path(request);
      auto served = self->hooks_.serve(path ? path : "");
      if (!served) {
        GErrorPtr err(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.error().message.c_str()));
        webkit_uri_scheme_request_finish_error(request, err.get());
        answered = true;
        return;
      }
      auto& res = served.value();
      const gsize size = res.body.size();
      // g_bytes_new copies the body, because WebKit may read the stream after served is gone.
      GBytesPtr bytes(g_bytes_new(res.body.data(), size));
      auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
      auto response =
          adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
      webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
      webkit_uri_scheme_response_set_content_type(response.get(), res.media_type.c_str());
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      // Text types get an explicit charset: "text/html" becomes "text/html; charset=utf-8", while
      // "image/png" stays as it is.
      const bool text = res.media_type.rfind("text/", 0) == 0 ||
                        res.media_type == "image/svg+xml" || res.media_type == "application/json";
      const std::string content_type = res.media_type + (text ? "; charset=utf-8" : "");
      soup_message_headers_append(headers, "Content-Type", content_type.c_str());
      if (res.csp)
        soup_message_headers_append(headers, "Content-Security-Policy", res.csp->c_str());
      webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
      webkit_uri_scheme_request_finish_with_response(request, response.get());
      answered = true;
    });
    if (!answered) {
      GErrorPtr err(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "internal error"));
      webkit_uri_scheme_request_finish_error(request, err.get());
    }
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    guarded("a host message", [&] {
      JSCValue* value = webkit_javascript_result_get_js_value(result);
      // Other values than strings are dropped, so the hook always gets text.
      if (value == nullptr || !jsc_value_is_string(value)) return;
      GCharPtr text(jsc_value_to_string(value));
      // Only the page of our own origin talks to the host.
      const char* uri = webkit_web_view_get_uri(self->view_);
      // Only kAllow counts here; an address that may load merely in a frame is not enough. Before
      // the first load there is no address, and the message is dropped.
      if (uri == nullptr || self->hooks_.decide_navigation(uri) != NavigationDecision::kAllow)
        return;
      self->hooks_.on_message(text.get());
    });
  }

  // Serves three kinds of decision: a navigation, a new window and a response. Returning TRUE
  // tells WebKit that the decision was made here, FALSE leaves it to WebKit.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    gboolean handled = FALSE;
    guarded("a navigation decision", [&] {
      if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Subresources and the contents of frames are left to WebKit; only the document of the
        // main frame is judged here.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return;
        const char* uri_c =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        const std::string uri = uri_c ? uri_c : "";
        const auto verdict = self->hooks_.decide_main_frame_response(uri);
        if (verdict == NavigationDecision::kAllow) return;  // WebKit's own handling
        // Any verdict but kAllow stops the load, so kAllowInFrame does not let a page take over
        // the main frame.
        webkit_policy_decision_ignore(decision);
        if (verdict == NavigationDecision::kOpenInBrowser) self->hooks_.open_external(uri);
        handled = TRUE;
        return;
      }
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string uri = uri_c ? uri_c : "";
      const auto verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                               ? self->hooks_.decide_new_window(uri)
                               : self->hooks_.decide_navigation(uri);
      // The hook sees the address but not the frame it is meant for, so both verdicts pass here.
      // The main frame is judged once more when its response arrives.
      const bool may_load =
          verdict == NavigationDecision::kAllow || verdict == NavigationDecision::kAllowInFrame;
      // A new window is never opened, even with a verdict of kAllow; at most its address goes to
      // the browser.
      if (may_load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        if (verdict == NavigationDecision::kOpenInBrowser) self->hooks_.open_external(uri);
      }
      handled = TRUE;
    });
    // Reached when a hook threw before a navigation or new window was settled: it is refused
    // instead of falling back to WebKit's default.
    if (!handled && type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return handled;
  }

  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Voice needs the microphone; device lists come with it. Everything else is refused.
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
        WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    // TRUE means the request has been answered, so WebKit applies no default of its own.
    return TRUE;
  }

  static void on_view_close(WebKitWebView*, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    guarded("closing the view", [&] {
      // The hook is optional; an empty std::function would throw when called.
      if (self->hooks_.on_closed_by_automation) self->hooks_.on_closed_by_automation();
    });
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    guarded("a close request", [&] { self->hooks_.on_close_requested(); });
    // FALSE would let GTK destroy the window and leave window_ and view_ dangling.
    return TRUE;  // the host decides what closing means
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    // These getters match the values that the default size and gtk_window_move() take in build(),
    // so a saved geometry can be given back unchanged.
    gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    self->tracker_.configured(w, h, x, y);
    // FALSE lets GTK go on with its own handling of the event.
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
    auto* self = static_cast<GtkWebWindow*>(self_ptr);
    // new_window_state holds the complete state, not only what changed, so both flags are read
    // afresh on each event.
    self->tracker_.state_changed((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                                 (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    return FALSE;
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
    // WebDriver gets the view that already exists, not a new one, and so drives the application's
    // real page.
    return static_cast<GtkWebWindow*>(self_ptr)->view_;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self_ptr) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Jabberden");
    webkit_application_info_set_version(info, 0, 6, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Connected for each session as it starts, because WebKit asks through this signal for the
    // view to control.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkWebWindow::on_create_web_view),
                     self_ptr);
  }

  // A copy, so the caller's configuration need not outlive the window.
  WebWindowConfig config_;
  WebWindowHooks hooks_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  WebKitWebView* view_ = nullptr;  // owned by window_
  GtkWidget* window_ = nullptr;    // toplevel, destroyed with this object
  // An empty start value; build() replaces it once the window's size is known.
  WindowStateTracker tracker_{0, 0, std::nullopt};
};

}  // namespace

Result<std::unique_ptr<WebWindow>> create_web_window(const WebWindowConfig& config,
                                                     WebWindowHooks hooks) {
  auto window = std::make_unique<GtkWebWindow>(config, std::move(hooks));
  auto built = window->build();
  // On failure the unique_ptr destroys the partly built window, and the caller gets only the
  // error.
  if (!built) return built.error();
  return std::unique_ptr<WebWindow>(std::move(window));
}

}  // namespace jabberden::platform
