// Qt 6 WebEngine backend of the main window.
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>
#include <chrono>
#include <iostream>
#include <optional>

#include "lib/csp.hpp"
#include "platform/linux/dumpert_scheme_qt.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_window.hpp"

namespace jabberden::platform {

namespace {

// BridgeEndpoint is registered under this name and the script from bridge_transport() looks it up
// under the same name, so both sides must use this constant.
constexpr const char* kChannelObject = "jabberden";

// Gives the percent-encoded form, so a space in a path reaches the hooks as %20 and they compare
// one spelling of an address.
std::string text_of(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

NavigationCause cause_of(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return NavigationCause::kLinkClick;
    case QWebEnginePage::NavigationTypeTyped:
      return NavigationCause::kTyped;
    case QWebEnginePage::NavigationTypeRedirect:
      return NavigationCause::kRedirect;
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return NavigationCause::kFormSubmit;
    case QWebEnginePage::NavigationTypeBackForward:
    case QWebEnginePage::NavigationTypeReload:
      return NavigationCause::kHistory;
    default:
      return NavigationCause::kOther;
  }
}

// Both desktop capture kinds, with and without sound, fall together as kScreenCapture; a feature
// not listed becomes kOther, leaving the hook to decide on it.
PageFeature feature_of(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
      return PageFeature::kMicrophone;
    case QWebEnginePage::MediaVideoCapture:
      return PageFeature::kCamera;
    case QWebEnginePage::MediaAudioVideoCapture:
      return PageFeature::kMicrophoneAndCamera;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      return PageFeature::kScreenCapture;
    case QWebEnginePage::Geolocation:
      return PageFeature::kGeolocation;
    case QWebEnginePage::Notifications:
      return PageFeature::kNotifications;
    case QWebEnginePage::MouseLock:
      return PageFeature::kPointerLock;
    default:
      return PageFeature::kOther;
  }
}

// rfind with start 0 can match only at the very beginning, so it is a prefix test: "text/css"
// passes, "image/png" does not.
bool is_text_type(const std::string& type) {
  return type.rfind("text/", 0) == 0 || type == "image/svg+xml" || type == "application/json" ||
         type == "application/javascript";
}

// Answers the app scheme from the embedded resources.
class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  // Keeps a reference to the window's own hooks, so the handler must not outlive the window; its
  // parent, the profile, is deleted in the window's destructor.
  AppSchemeHandler(WebWindowHooks& hooks, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), hooks_(hooks) {}

  // Each job needs one answer. guarded() keeps exceptions from leaving the callback, so `answered`
  // tells whether the body got as far as a reply or a refusal; if it did not, the job is failed at
  // the end instead of leaving the page waiting.
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    bool answered = false;
    guarded("serving a resource", [&] {
      if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        answered = true;
        return;
      }
      const QUrl url = job->requestUrl();
      // Only the path picks the resource: for a request ending in /app.js?v=2 the hook is given
      // /app.js, without the query.
      auto served = hooks_.serve(url.path(QUrl::FullyEncoded).toStdString());
      if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        answered = true;
        return;
      }
      auto& res = served.value();
      // This engine cannot add response headers here: the policy travels inside the page.
      const std::string body = res.csp ? embed_policy_meta(res.body, *res.csp) : res.body;
      // The engine reads the buffer after this method has returned, so it cannot live on the
      // stack; as a child of the job it is freed together with it.
      auto* buffer = new QBuffer(job);
      // This QByteArray constructor copies the bytes, so `body` may go out of scope, and the
      // explicit size keeps zero bytes inside binary resources.
      buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
      // For example "text/html" is sent as "text/html;charset=utf-8", while "image/png" goes out
      // unchanged.
      const std::string type =
          res.media_type + (is_text_type(res.media_type) ? ";charset=utf-8" : "");
      job->reply(QByteArray::fromStdString(type), buffer);
      answered = true;
    });
    if (!answered) job->fail(QWebEngineUrlRequestJob::RequestFailed);
  }

 private:
  WebWindowHooks& hooks_;
};

// The one object the page's bridge reaches over the web channel.
class BridgeEndpoint final : public QObject {
  Q_OBJECT
 public:
  BridgeEndpoint(std::function<void(const QString&)> deliver, QObject* parent)
      : QObject(parent), deliver_(std::move(deliver)) {}

 public slots:
  // Being a public slot is what makes this callable from the page through the web channel. The
  // text is passed on as it came; the origin check happens in QtWebWindow::deliver.
  void post(const QString& text) {
    guarded("a host message", [&] { deliver_(text); });
  }

 private:
  std::function<void(const QString&)> deliver_;
};

// When the member last pressed a key or a button in the window: the engine cannot tell a link
// the member followed from one a script or a timer followed.
class InputWatch final : public QObject {
 public:
  explicit InputWatch(QObject* parent) : QObject(parent) {}
  void watch(const QWidget* window) { window_ = window; }

  // Empty until the first press, which callers must tell apart from a long time ago. The steady
  // clock keeps the age right when the system time is changed.
  std::optional<std::chrono::milliseconds> since_last() const {
    if (!last_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 *last_);
  }

 protected:
  // Installed on the application object, so it sees events for all objects of the main thread,
  // including the child widgets that take the page's input. It only notes the time and returns
  // false, so that every event still reaches its target.
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::TouchBegin: {
        // Comparing the target's top-level window catches presses in nested widgets too; targets
        // that are not widgets give a null cast and are skipped.
        const auto* widget = qobject_cast<const QWidget*>(target);
        if (widget != nullptr && window_ != nullptr && widget->window() == window_)
          last_ = std::chrono::steady_clock::now();
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  const QWidget* window_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// Puts each navigation of the page, in the main frame or a subframe, before the hooks, together
// with its cause and the age of the last input.
class Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, WebWindowHooks& hooks, const InputWatch& input, QObject* parent)
      : QWebEnginePage(profile, parent), hooks_(hooks), input_(input) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    // Starts as a refusal, so an exception in the hook blocks the navigation instead of letting it
    // through.
    bool allow = false;
    guarded("a navigation decision", [&] {
      const std::string target = text_of(url);
      // The input age is taken at the moment of the decision, so the hook can weigh whether a link
      // click closely follows a real press.
      const auto verdict =
          hooks_.decide_navigation({target, main_frame, cause_of(type), input_.since_last()});
      // An address sent to the browser is also refused here, since only kAllow lets the page
      // itself move on.
      if (verdict == NavigationDecision::kOpenInBrowser) hooks_.open_external(target);
      allow = verdict == NavigationDecision::kAllow;
    });
    return allow;
  }

  // New windows are answered through newWindowRequested; nothing is ever created here.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  WebWindowHooks& hooks_;
  const InputWatch& input_;
};

class QtWebWindow;

// The top-level window is the view itself: nothing else shares it.
class View final : public QWebEngineView {
 public:
  // The owner creates this view in build() and deletes it in its destructor, so the reference
  // holds for the view's whole life.
  explicit View(QtWebWindow& owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QtWebWindow& owner_;
};

// Owns the view, profile, page and input watch. The constructor only stores the configuration and
// hooks; build() must run before any other operation, because the *_impl methods use view_ and
// page_ unchecked. Qt's signals and the view's events then flow through here to the hooks, and
// window changes into the tracker.
class QtWebWindow final : public WebWindow {
 public:
  QtWebWindow(const WebWindowConfig& config, WebWindowHooks hooks)
      : config_(config), hooks_(std::move(hooks)) {}

  ~QtWebWindow() override {
    // The view lets go of the page, and the page must go before its profile.
    if (input_ != nullptr) QCoreApplication::instance()->removeEventFilter(input_);
    // Objects not deleted by name go with their parents: the scheme handlers with the profile, the
    // channel and its endpoint with the page.
    delete input_;
    delete view_;
    delete page_;
    delete profile_;
  }

  // The order matters: the profile comes before the page, the page is fully equipped before it is
  // shown in the view, and loading starts last.
  Status build() {
    view_ = new View(*this);
    view_->setWindowTitle(QString::fromStdString(config_.title));
    view_->setMinimumSize(config_.min_width, config_.min_height);
    // The configured colour has no alpha byte, so the opaque one is added: 0x102030 becomes
    // 0xff102030.
    const QColor background(static_cast<QRgb>(config_.background_rgb | 0xff000000u));
    QPalette palette = view_->palette();
    // The widget and, further down, the page get the same colour, so no other background shows
    // before the content is painted.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    view_->setPalette(palette);
    view_->setAutoFillBackground(true);
    apply_icon();

    // A named profile keeps its data (local storage) on disk, in the application folder.
    profile_ = new QWebEngineProfile(QStringLiteral("main"));
    profile_->setPersistentStoragePath(QString::fromStdString(config_.data_dir));
    profile_->setCachePath(QString::fromStdString(config_.cache_dir));
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // Installing a handler does not hand over its ownership; the profile as parent keeps it alive
    // as long as requests can arrive.
    profile_->installUrlSchemeHandler(QByteArray::fromStdString(config_.app_scheme),
                                      new AppSchemeHandler(hooks_, profile_));
    // The media scheme is optional: it needs both a name and a fetch callback, otherwise requests
    // for it get no handler.
    if (!config_.media_scheme.empty() && hooks_.fetch_media) {
      profile_->installUrlSchemeHandler(QByteArray::fromStdString(config_.media_scheme),
                                        make_dumpert_scheme_handler(hooks_.fetch_media, profile_));
    }

    input_ = new InputWatch(nullptr);
    input_->watch(view_);
    QCoreApplication::instance()->installEventFilter(input_);
    // Created without a parent, because the destructor has to control when it goes relative to the
    // profile.
    page_ = new Page(profile_, hooks_, *input_, nullptr);
    page_->setBackgroundColor(background);
    configure_settings(page_->settings());

    // Runs at document creation, before the page's own scripts, so they find the bridge ready. It
    // is placed in the main world to share their globals, and kept out of subframes.
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("jabberden-bridge"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(QString::fromStdString(config_.bridge_script));
    page_->scripts().insert(bridge);

    // The channel is attached to the main world, the same one the bridge script runs in; in
    // another world that script would not find qt.webChannelTransport.
    channel_ = new QWebChannel(page_);
    channel_->registerObject(QString::fromLatin1(kChannelObject),
                             new BridgeEndpoint([this](const QString& t) { deliver(t); }, page_));
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

    QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                     [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                       // Denied unless the hook says yes, also when it throws.
                       bool grant = false;
                       guarded("a permission request", [&] {
                         grant = hooks_.decide_permission(text_of(origin), feature_of(feature));
                       });
                       // Stands outside guarded() so that the engine gets an answer in every case;
                       // without one the page's request would stay pending.
                       page_->setFeaturePermission(origin, feature,
                                                   grant ? QWebEnginePage::PermissionGrantedByUser
                                                         : QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_,
                     [this](QWebEngineNewWindowRequest& request) {
                       guarded("a new-window request", [&] {
                         const std::string url = text_of(request.requestedUrl());
                         // Only kOpenInBrowser has an effect. Any other verdict, kAllow included,
                         // leaves the request unanswered.
                         if (hooks_.decide_new_window(url, request.isUserInitiated()) ==
                             NavigationDecision::kOpenInBrowser)
                           hooks_.open_external(url);
                       });
                       // Not opened anywhere: the request lapses and no window appears.
                     });
    QObject::connect(page_, &QWebEnginePage::fullScreenRequested, page_,
                     [this](QWebEngineFullScreenRequest request) { full_screen(request); });
    QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, page_,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                       // A normal end of the process is no crash and needs no reload.
                       if (status == QWebEnginePage::NormalTerminationStatus) return;
                       std::cerr << "Jabberden: the page's process ended (" << code
                                 << "); loading it again\n";
                       page_->triggerAction(QWebEnginePage::Reload);
                     });

    // By now the settings, bridge script, channel and signal handlers are in place, so nothing the
    // page does can come before them.
    view_->setPage(page_);

    // The configured size is the default for a first start; a saved geometry replaces both values.
    int width = config_.width;
    int height = config_.height;
    if (config_.geometry) {
      width = config_.geometry->width;
      height = config_.geometry->height;
    }
    view_->resize(width, height);
    std::optional<std::pair<int, int>> position;
    if (config_.geometry && config_.geometry->position) {
      // The available area leaves out panels and docks where the system reports them, so the
      // placement is worked out against the space a window can use.
      std::vector<ScreenRect> screens;
      for (const QScreen* s : QGuiApplication::screens()) {
        const QRect r = s->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
      }
      position = place_on_screens(config_.geometry->position->first,
                                  config_.geometry->position->second, width, height, screens);
      view_->move(position->first, position->second);
    }
    // Replaces the empty tracker with one that starts from the size and place just applied.
    // Without a saved position it stays empty, and the window system chooses the place.
    tracker_ = WindowStateTracker(width, height, position);
    if (config_.geometry && config_.geometry->maximized) {
      // Until the window system says otherwise, the restored size is the normal one.
      tracker_.state_changed(true, false);
    }
    // The native window exists from the start, hidden, as the window system's tools expect.
    view_->winId();
    // From here on the view's events reach the tracker. The resize and move above may send events
    // of their own, which are ignored until the tracker holds its real starting values.
    building_ = false;

    page_->load(QUrl(QString::fromStdString(config_.start_url)));
    return ok_status();
  }

  // Events of the view.
  void close_requested() {
    guarded("a close request", [&] { hooks_.on_close_requested(); });
  }
  void geometry_changed() {
    // Sizes and places reported for a hidden window are not recorded; show_impl() calls this again
    // once the window is up to catch up.
    if (building_ || !view_->isVisible()) return;
    const QPoint at = view_->pos();
    tracker_.configured(view_->width(), view_->height(), at.x(), at.y());
  }
  void activation_changed() {
    // The event comes for gaining as well as losing activation; only the loss is passed on, and
    // only if the hook is set.
    if (!view_->isActiveWindow() && hooks_.on_focus_lost)
      guarded("a focus change", [&] { hooks_.on_focus_lost(); });
  }
  void window_state_changed() {
    // Unlike geometry_changed(), this does not ask for visibility, so a state change of a hidden
    // window is recorded too.
    if (building_) return;
    tracker_.state_changed(view_->isMaximized(), view_->isFullScreen());
  }

 protected:
  void show_impl() override {
    // A window restored as maximised opens so. Asked for before the native window exists, Qt
    // would keep it as the widget's own state and never tell the window system.
    if (!shown_once_ && config_.geometry && config_.geometry->maximized) {
      view_->showMaximized();
    } else {
      view_->show();
    }
    // Only the first showing applies the saved maximised state; later ones use a plain show(), so
    // a window the member has since restored is not maximised again.
    shown_once_ = true;
    geometry_changed();
  }
  void hide_impl() override { view_->hide(); }
  void focus_impl() override {
    view_->raise();
    view_->activateWindow();
  }
  void unminimize_impl() override {
    // Clears just the minimised bit: a window that is both minimised and maximised comes back
    // maximised.
    if (view_->isMinimized()) view_->setWindowState(view_->windowState() & ~Qt::WindowMinimized);
  }
  void evaluate_impl(const std::string& script) override {
    // Returns at once; the script runs later in the page's process and its result is dropped.
    page_->runJavaScript(QString::fromStdString(script));
  }
  void start_dragging_impl() override {
    // The window system takes over the move, so no mouse tracking is needed here. Without a native
    // window there is nothing to move.
    if (QWindow* w = view_->windowHandle()) w->startSystemMove();
  }
  void toggle_maximize_impl() override {
    if (view_->isMaximized()) {
      view_->showNormal();
    } else {
      view_->showMaximized();
    }
  }
  // The second argument says whether the window has its frame, hence the negated frameless flag.
  WindowState state_impl() const override {
    return tracker_.record(view_->isVisible(),
                           !view_->windowFlags().testFlag(Qt::FramelessWindowHint));
  }
  std::optional<CursorPoint> cursor_position_impl() const override {
    // There is no position to report while the window is hidden or another one is active.
    if (!view_->isVisible() || !view_->isActiveWindow()) return std::nullopt;
    const QPoint at = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(at);
    // Qt gives logical coordinates; the screen's ratio turns them into device pixels. At 1.5, the
    // point (100, 50) becomes (150, 75). A point on no screen is passed on unscaled.
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    return CursorPoint{at.x() * ratio, at.y() * ratio};
  }
  void set_pointer_hidden_impl(bool hidden) override {
    // An override cursor wins over the cursors the page asks for; the host has no other window.
    if (hidden == pointer_hidden_) return;
    // Qt keeps override cursors on a stack, so hiding twice would need two restores. The early
    // return on an unchanged value keeps at most one entry of ours there.
    pointer_hidden_ = hidden;
    if (hidden) {
      QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
  }

 private:
  static void configure_settings(QWebEngineSettings* s) {
    // Sound and video may start without a click or key press first.
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // Copying a link works; reading the clipboard does not.
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::XSSAuditingEnabled, false);
    // A failed load does not bring up the engine's built-in error page.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Dropping a file or link on the window does not replace the page with it.
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  }

  void apply_icon() {
    // A missing or unreadable SVG leaves the default icon in place and does not make build() fail.
    if (config_.icon_svg.empty()) return;
    QSvgRenderer renderer(QByteArray::fromStdString(config_.icon_svg));
    if (!renderer.isValid()) return;
    QIcon icon;
    // The drawing is rendered afresh at each size, which stays sharper than scaling a single
    // bitmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      QPixmap pixmap(size, size);
      // A new pixmap has undefined contents, so it must be cleared before the drawing goes on top.
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      // Painting has to end before the pixmap is handed to the icon.
      painter.end();
      icon.addPixmap(pixmap);
    }
    view_->setWindowIcon(icon);
    QGuiApplication::setWindowIcon(icon);
  }

  // Called through BridgeEndpoint::post, whose guarded() covers exceptions thrown here. The check
  // uses the address the page has when the message arrives, and a message from any other page is
  // dropped silently.
  void deliver(const QString& text) {
    // Only the page of our own origin talks to the host.
    const std::string url = text_of(page_->url());
    if (!hooks_.is_own_page(url)) return;
    hooks_.on_message(text.toStdString());
  }

  // Entering and leaving both come through here, told apart by toggleOn(). The request must be
  // accepted or rejected; the window itself changes only after acceptance.
  void full_screen(QWebEngineFullScreenRequest& request) {
    if (!hooks_.is_own_page(text_of(request.origin()))) {
      request.reject();
      return;
    }
    request.accept();
    if (request.toggleOn()) {
      // Noted before going full screen, since leaving again has to bring back either the maximised
      // or the normal window.
      was_maximized_ = view_->isMaximized();
      view_->showFullScreen();
    } else if (was_maximized_) {
      view_->showMaximized();
    } else {
      view_->showNormal();
    }
  }

  WebWindowConfig config_;
  WebWindowHooks hooks_;
  // These raw pointers stay null until build() and, except for the channel, are deleted in the
  // destructor in a fixed order.
  View* view_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  Page* page_ = nullptr;
  InputWatch* input_ = nullptr;
  QWebChannel* channel_ = nullptr;
  WindowStateTracker tracker_{0, 0, std::nullopt};
  bool building_ = true;
  bool was_maximized_ = false;
  bool shown_once_ = false;
  bool pointer_hidden_ = false;
};

void View::closeEvent(QCloseEvent* event) {
  // An ignored close event leaves the view open, so the window goes away only when the host hides
  // or destroys it.
  event->ignore();  // the host decides what closing means
  owner_.close_requested();
}
// The base class handles the event first, so the owner reads the view's state after Qt has dealt
// with the change.
void View::moveEvent(QMoveEvent* event) {
  QWebEngineView::moveEvent(event);
  owner_.geometry_changed();
}
void View::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  owner_.geometry_changed();
}
void View::changeEvent(QEvent* event) {
  QWebEngineView::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) owner_.window_state_changed();
  if (event->type() == QEvent::ActivationChange) owner_.activation_changed();
}

// A file that cannot be opened and an empty one both give an empty string, which
// bridge_transport() takes as missing.
QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Returns a JavaScript expression, not a statement: it yields an object with a post(text) method
// for a larger script to use.
std::string bridge_transport() {
  // Qt's own client of the web channel, kept out of the page's globals. Posts made before the
  // channel is up wait in order.
  const QString client = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (client.isEmpty()) {
    std::cerr << "Jabberden: the web channel's script is missing; host commands are off\n";
    return "{ post() {} }";
  }
  // The function wrapper keeps Qt's declarations local. Until the channel's callback runs, post()
  // puts texts in `waiting`; the callback sets `endpoint`, then splice(0) empties the list and
  // sends it first to last. Script callbacks do not interrupt each other, so no later post can
  // overtake the queued ones.
  return R"js((() => {
    )js" +
         client.toStdString() + R"js(
    let endpoint = null;
    const waiting = [];
    new QWebChannel(qt.webChannelTransport, (channel) => {
      endpoint = channel.objects[)js" +
         std::string("\"") + kChannelObject + "\"" + R"js(];
      for (const text of waiting.splice(0)) endpoint.post(text);
    });
    return { post(text) { if (endpoint) endpoint.post(text); else waiting.push(text); } };
  })())js";
}

Result<std::unique_ptr<WebWindow>> create_web_window(const WebWindowConfig& config,
                                                     WebWindowHooks hooks) {
  auto window = std::make_unique<QtWebWindow>(config, std::move(hooks));
  auto built = window->build();
  // On an error the unique_ptr destroys the partly built window; its destructor copes with members
  // that are still null.
  if (!built) return built.error();
  return std::unique_ptr<WebWindow>(std::move(window));
}

}  // namespace jabberden::platform

#include "web_window_qt.moc"
