// Qt's application object and event loop. On Linux Qt runs its loop on GLib's default main
// context, so GLib sources (idle tasks, Unix signals, the single-instance socket) are served by
// the same loop.
#include <QApplication>
#include <QWebEngineUrlScheme>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "lib/engine_flags.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/main_thread.hpp"
#include "platform/toolkit.hpp"

// GLib after Qt: its names are harmless to Qt, the other way round is not always so.
#include <glib-unix.h>

namespace jabberden::platform {

namespace {

std::unique_ptr<QApplication>& application() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// Qt keeps references to these for the life of the application object.
int g_argc = 1;
char g_program[] = "jabberden";
char* g_argv[] = {g_program, nullptr};

}  // namespace

void guarded(const char* where, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    std::cerr << "Jabberden: " << where << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "Jabberden: " << where << " failed\n";
  }
}

void run_on_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  // An idle source on the default context: queued in order, run by the main loop.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("a main-thread task", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Status init_toolkit(const ToolkitConfig& config) {
  // The loop must be GLib's (see above), and global shortcuts and the tray speak X11.
  ::unsetenv("QT_NO_GLIB");
  ::setenv("QT_QPA_PLATFORM", "xcb", 0);
  if (!config.allow_remote_debugging) {
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
      ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", without_debugging_flags(flags).c_str(), 1);
  }
  if (!x11::display_reachable()) return fail("cannot open the display");

  // Schemes are registered before the application object exists, or the engine ignores them.
  for (const auto& name : config.app_schemes) {
    QWebEngineUrlScheme scheme(QByteArray::fromStdString(name));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled, never local: local schemes break the page's module scripts.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  application() = std::make_unique<QApplication>(g_argc, g_argv);
  QApplication::setApplicationName(QString::fromStdString(config.application_name));
  QApplication::setApplicationDisplayName(QString::fromStdString(config.application_name));
  QGuiApplication::setDesktopFileName(QStringLiteral("jabberden"));
  // Closing the window is the host's decision (close-to-tray), never Qt's.
  QApplication::setQuitOnLastWindowClosed(false);
  return ok_status();
}

void run_event_loop() {
  if (application()) QApplication::exec();
}

void on_termination_request(std::function<void()> handler) {
  static std::function<void()> stored;
  stored = std::move(handler);
  for (int sig : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        sig,
        [](gpointer) -> gboolean {
          guarded("a termination request", stored);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
}

void quit_event_loop() {
  if (application()) QCoreApplication::quit();
}

void shut_down_toolkit() { application().reset(); }

}  // namespace jabberden::platform
