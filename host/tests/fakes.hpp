// Stand-ins for the platform in unit tests.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/global_hotkeys.hpp"
#include "platform/notifications.hpp"
#include "platform/secret_backend.hpp"
#include "platform/tray.hpp"
#include "platform/web_window.hpp"

namespace jabberden::testing_support {

// Writes down each action asked of the window as a word, in call order, so that tests can compare
// the whole sequence. The two queries leave no trace.
class FakeWindow : public platform::WebWindow {
 public:
  std::vector<std::string> calls;

 protected:
  void show_impl() override { calls.emplace_back("show"); }
  void hide_impl() override { calls.emplace_back("hide"); }
  void focus_impl() override { calls.emplace_back("focus"); }
  void unminimize_impl() override { calls.emplace_back("unminimize"); }
  // The script text itself is not kept, only the fact that one was run.
  void evaluate_impl(const std::string&) override { calls.emplace_back("evaluate"); }
  void start_dragging_impl() override { calls.emplace_back("start_dragging"); }
  void toggle_maximize_impl() override { calls.emplace_back("toggle_maximize"); }
  WindowState state_impl() const override { return {}; }
  std::optional<CursorPoint> cursor_position_impl() const override { return cursor; }
  void set_pointer_hidden_impl(bool hidden) override {
    // The flag is turned into two different words, so a test can tell hiding from showing.
    calls.emplace_back(hidden ? "hide_pointer" : "show_pointer");
  }

 public:
  std::optional<CursorPoint> cursor;  // nothing: hidden, not focused or unreadable
};

class FakeSecrets : public platform::SecretBackend {
 public:
  // Keyed by both names together, so the same second name under another first name is a separate
  // item.
  std::map<std::pair<std::string, std::string>, std::string> items;
  // While set, each operation reports this as its outcome and leaves the items alone. It differs
  // from throws, which breaks off the call with an exception.
  std::optional<secrets::Failure> fail_with;
  bool throws = false;  // the worker itself fails
  // Guards the items, as the backend can be called from pool threads.
  std::mutex mutex;

  platform::SecretOutcome lookup(const std::string& s, const std::string& a) override {
    if (throws) throw std::runtime_error("the worker died");
    std::lock_guard lock(mutex);
    if (fail_with) return {fail_with, std::nullopt};
    const auto it = items.find({s, a});
    // A missing item has neither a failure nor a value, which is how callers tell it from an
    // error.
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
    // Erasing a missing key does nothing, so clearing twice succeeds both times.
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
  // Handed out with each notification shown; a test passes the same name to on_action when it
  // plays a click.
  std::string sender = ":1.7";
  std::uint32_t next_id = 41;
  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;

 protected:
  bool server_available_impl() override { return up; }
  Result<platform::ShownNotification> show_impl(const std::string& title,
                                                const std::string& body) override {
    // A failed attempt records nothing and uses up no id.
    if (!up) return fail("the notification could not be shown: nobody answers");
    shown.push_back({title, body});
    // The id is taken before the counter moves on, so the first notification gets 41 and the
    // second 42.
    return platform::ShownNotification{next_id++, sender};
  }
  void close_impl(std::uint32_t system_id) override { closed.push_back(system_id); }
};

// A fresh folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the six X characters, so it needs a buffer of its own
    // that it may change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "jabberden-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The window system's hotkeys: remembers what is taken, refuses what another program holds.
class FakeHotkeys final : public platform::GlobalHotkeys {
 public:
  std::vector<shortcuts::Accelerator> owned_elsewhere;
  std::vector<std::pair<int, shortcuts::Accelerator>> grabs;
  // Counts the calls to release_all_impl, including those that find nothing to release.
  int releases = 0;

  bool taken(int slot, const shortcuts::Accelerator& a) {
    std::scoped_lock lock(mutex_);
    for (const auto& [s, g] : grabs) {
      // Both slot and keys must match; the same keys in another slot do not count.
      if (s == slot && g == a) return true;
    }
    return false;
  }

 protected:
  bool grab_impl(int slot, const shortcuts::Accelerator& a) override {
    std::scoped_lock lock(mutex_);
    // A combination held elsewhere is refused before anything is recorded, so grabs lists only
    // successful ones.
    for (const auto& o : owned_elsewhere) {
      if (o == a) return false;
    }
    grabs.emplace_back(slot, a);
    return true;
  }
  void release_all_impl() override {
    std::scoped_lock lock(mutex_);
    // Releases work on all slots at once; there is no way to free a single one.
    grabs.clear();
    ++releases;
  }

 private:
  std::mutex mutex_;
};

// The tray: its items as the backend would show them, and a change that can be made to fail.
class FakeTray final : public platform::Tray {
 public:
  explicit FakeTray(platform::TrayConfig config) : items(std::move(config.items)) {}

  std::vector<platform::TrayItem> items;
  std::string refuse_changes_of;  // an item whose changes fail
  std::vector<std::string> changes;

  const platform::TrayItem& item(const std::string& id) const {
    for (const auto& i : items) {
      if (i.id == id) return i;
    }
    // Throws on an unknown id, since a reference has no empty value to return; a misspelt id then
    // fails the test at once.
    throw std::out_of_range("no tray item " + id);
  }

 protected:
  Status set_label_impl(const std::string& id, const std::string& label) override {
    return change(id, [&](platform::TrayItem& i) { i.label = label; });
  }
  Status set_enabled_impl(const std::string& id, bool enabled) override {
    return change(id, [&](platform::TrayItem& i) { i.enabled = enabled; });
  }

 private:
  // Both setters come through here. The refusal is checked first, so a refused item keeps its old
  // state. Otherwise the first item with that id is changed and its id recorded, and an unknown id
  // gives a failure.
  template <class F>
  Status change(const std::string& id, F apply) {
    if (id == refuse_changes_of) return fail("menu item " + id + " is gone");
    for (auto& i : items) {
      if (i.id == id && !id.empty()) {
        apply(i);
        changes.push_back(id);
        return ok_status();
      }
    }
    return fail("no tray item " + id);
  }
};

}  // namespace jabberden::testing_support
