// Stand-ins for the platform in unit tests.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/notifications.hpp"
#include "platform/secret_backend.hpp"
#include "platform/web_window.hpp"

namespace jabberden::testing_support {

class FakeWindow : public platform::WebWindow {
 public:
  std::vector<std::string> calls;

 protected:
  void show_impl() override { calls.emplace_back("show"); }
  void hide_impl() override { calls.emplace_back("hide"); }
  void focus_impl() override { calls.emplace_back("focus"); }
  void unminimize_impl() override { calls.emplace_back("unminimize"); }
  void evaluate_impl(const std::string&) override { calls.emplace_back("evaluate"); }
  void start_dragging_impl() override { calls.emplace_back("start_dragging"); }
  void toggle_maximize_impl() override { calls.emplace_back("toggle_maximize"); }
  WindowState state_impl() const override { return {}; }
};

class FakeSecrets : public platform::SecretBackend {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::optional<secrets::Failure> fail_with;
  bool throws = false;  // the worker itself fails
  std::mutex mutex;

  platform::SecretOutcome lookup(const std::string& s, const std::string& a) override {
    if (throws) throw std::runtime_error("the worker died");
    std::lock_guard lock(mutex);
    if (fail_with) return {fail_with, std::nullopt};
    const auto it = items.find({s, a});
    if (it == items.end()) return {};
    return {std::nullopt, it->second};
  }
  platform::SecretOutcome store(const std::string& s, const std::string& a,
                                const std::string& v) override {
    if (throws) throw std::runtime_error("the worker died");
    std::lock_guard lock(mutex);
    if (fail_with) return {fail_with, std::nullopt};
    items[{s, a}] = v;
    return {};
  }
  platform::SecretOutcome clear(const std::string& s, const std::string& a) override {
    if (throws) throw std::runtime_error("the worker died");
    std::lock_guard lock(mutex);
    if (fail_with) return {fail_with, std::nullopt};
    items.erase({s, a});
    return {};
  }
};

// A notification server that takes notes; `up` false is a desktop without one.
class FakeNotifications : public platform::NotificationBackend {
 public:
  struct Shown {
    std::string title;
    std::string body;
  };
  bool up = true;
  std::string sender = ":1.7";
  std::uint32_t next_id = 41;
  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;

 protected:
  bool server_available_impl() override { return up; }
  Result<platform::ShownNotification> show_impl(const std::string& title,
                                                const std::string& body) override {
    if (!up) return fail("the notification could not be shown: nobody answers");
    shown.push_back({title, body});
    return platform::ShownNotification{next_id++, sender};
  }
  void close_impl(std::uint32_t system_id) override { closed.push_back(system_id); }
};

// A fresh folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "jabberden-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace jabberden::testing_support
