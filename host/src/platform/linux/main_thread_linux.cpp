/*
 * Runs the host's main loop on GTK and GLib. Tasks posted to it wait as idle sources on the
 * default context, and SIGTERM and SIGINT arrive there as ordinary callbacks too. Both kinds of
 * callback run their body through the noexcept wrapper, because a C++ exception must not unwind
 * through GLib's C frames.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <exception>
#include <iostream>

#include "platform/main_thread.hpp"
#include "platform/toolkit.hpp"

namespace jabberden::platform {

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
  // Owned by the source: its destroy notify deletes the box once the source is removed, after the
  // one run.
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

Status init_toolkit() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  return ok_status();
}

void run_event_loop() { gtk_main(); }

void on_termination_request(std::function<void()> handler) {
  static std::function<void()> stored;
  // The signal callbacks carry no user data, so both read this static; a later call replaces the
  // handler.
  stored = std::move(handler);
  for (int sig : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        sig,
        [](gpointer) -> gboolean {
          guarded("a termination request", stored);
          // Keeps the source, so a repeated signal calls the handler again.
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
}

void quit_event_loop() {
  // At level 0 no gtk_main is running, and the call does nothing.
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace jabberden::platform
