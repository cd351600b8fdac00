// Global hotkeys on X11: passive key grabs on the root window through Qt's xcb connection. A
// grab another client already holds fails with BadAccess, which is the refusal the caller wants.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/global_hotkeys.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/main_thread.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace jabberden::platform {

namespace {

using shortcuts::Accelerator;

// The keysym that the key position carries on a US layout.
xcb_keysym_t keysym_of(const std::string& key) {
  if (key.size() == 4 && key.starts_with("Key")) return XK_a + (key[3] - 'A');
  if (key.size() == 6 && key.starts_with("Digit")) return XK_0 + (key[5] - '0');
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9')
    return XK_F1 + (std::stoi(key.substr(1)) - 1);
  if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9')
    return XK_KP_0 + (key[6] - '0');
  static const std::map<std::string, xcb_keysym_t, std::less<>> kNamed = {
      {"NumpadAdd", XK_KP_Add},
      {"NumpadSubtract", XK_KP_Subtract},
      {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadDivide", XK_KP_Divide},
      {"NumpadDecimal", XK_KP_Decimal},
      {"NumpadEnter", XK_KP_Enter},
      {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},
      {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},
      {"Space", XK_space},
      {"Enter", XK_Return},
      {"Tab", XK_Tab},
      {"Backspace", XK_BackSpace},
      {"Escape", XK_Escape},
      {"Delete", XK_Delete},
      {"Insert", XK_Insert},
      {"Home", XK_Home},
      {"End", XK_End},
      {"PageUp", XK_Prior},
      {"PageDown", XK_Next},
      {"Backquote", XK_grave},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"Backslash", XK_backslash},
      {"IntlBackslash", XK_less},
      {"Semicolon", XK_semicolon},
      {"Quote", XK_apostrophe},
      {"Comma", XK_comma},
      {"Period", XK_period},
      {"Slash", XK_slash},
      {"CapsLock", XK_Caps_Lock},
      {"ScrollLock", XK_Scroll_Lock},
      {"Pause", XK_Pause},
      {"PrintScreen", XK_Print},
      {"MediaPlayPause", XF86XK_AudioPlay},
      {"MediaStop", XF86XK_AudioStop},
      {"MediaTrackNext", XF86XK_AudioNext},
      {"MediaTrackPrevious", XF86XK_AudioPrev},
      {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
      {"AudioVolumeDown", XF86XK_AudioLowerVolume},
      {"AudioVolumeMute", XF86XK_AudioMute},
  };
  const auto it = kNamed.find(key);
  return it == kNamed.end() ? 0 : it->second;
}

std::uint16_t modifier_mask(std::uint8_t modifiers) {
  std::uint16_t mask = 0;
  if ((modifiers & shortcuts::kCtrl) != 0) mask |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & shortcuts::kAlt) != 0) mask |= XCB_MOD_MASK_1;
  if ((modifiers & shortcuts::kShift) != 0) mask |= XCB_MOD_MASK_SHIFT;
  if ((modifiers & shortcuts::kSuper) != 0) mask |= XCB_MOD_MASK_4;
  return mask;
}

constexpr std::uint16_t kMatchedModifiers =
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

// Runs `work` on the main thread and waits for its answer. Throws when the loop never runs it
// (the host is shutting down), so that the command fails instead of hanging.
template <class T>
T on_main_and_wait(std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  run_on_main([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    throw std::runtime_error("the main thread did not take the hotkey work");
  return answer.get();
}

struct Grab {
  int slot;
  Accelerator accelerator;
  std::vector<xcb_keycode_t> keycodes;
  std::uint16_t mask;
};

class X11Hotkeys final : public GlobalHotkeys, public QAbstractNativeEventFilter {
 public:
  X11Hotkeys(xcb_connection_t* connection, void* display, OnKey on_key)
      : connection_(connection), on_key_(std::move(on_key)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    if (!x11::use_detectable_auto_repeat(display))
      std::fprintf(stderr, "Jabberden: the X server has no detectable auto-repeat\n");
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  ~X11Hotkeys() override {
    if (QCoreApplication::instance() != nullptr)
      QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7FU;
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      if (key->event != root_) return false;
      return deliver(key->detail, key->state, kind == XCB_KEY_PRESS);
    }
    if (kind == XCB_MAPPING_NOTIFY) {
      // The keycodes behind a keysym may have moved: take the same combinations anew, after Qt
      // has seen the new mapping too.
      run_on_main([this] { regrab(); });
    }
    return false;
  }

 protected:
  bool grab_impl(int slot, const Accelerator& accelerator) override {
    return on_main_and_wait<bool>([this, slot, accelerator] {
      Grab g{slot, accelerator, keycodes_of(keysym_of(accelerator.key)),
             modifier_mask(accelerator.modifiers)};
      if (!take(g)) return false;
      grabs_.push_back(std::move(g));
      return true;
    });
  }

  void release_all_impl() override {
    on_main_and_wait<bool>([this] {
      for (const auto& g : grabs_) give_back(g);
      grabs_.clear();
      xcb_flush(connection_);
      return true;
    });
  }

 private:
  // Every keycode that carries the keysym, at any level.
  std::vector<xcb_keycode_t> keycodes_of(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> codes;
    if (keysym == 0) return codes;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<std::uint8_t>(count)),
        nullptr);
    if (reply == nullptr) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < per; ++j) {
        if (syms[i * per + j] == keysym) {
          codes.push_back(static_cast<xcb_keycode_t>(first + i));
          break;
        }
      }
    }
    std::free(reply);  // NOLINT: xcb hands out malloc'd replies
    return codes;
  }

  // The modifier bits of NumLock; CapsLock is always the Lock bit.
  std::uint16_t num_lock_mask() {
    std::uint16_t mask = 0;
    const auto num_lock_codes = keycodes_of(XK_Num_Lock);
    auto* reply = xcb_get_modifier_mapping_reply(connection_,
                                                 xcb_get_modifier_mapping(connection_), nullptr);
    if (reply == nullptr) return mask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int per = reply->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m) {
      for (int k = 0; k < per; ++k) {
        const xcb_keycode_t code = codes[m * per + k];
        if (code != 0 && std::find(num_lock_codes.begin(), num_lock_codes.end(), code) !=
                             num_lock_codes.end())
          mask |= static_cast<std::uint16_t>(1U << static_cast<unsigned>(m));
      }
    }
    std::free(reply);  // NOLINT: as above
    return mask;
  }

  // The combination with and without NumLock and CapsLock, which the user does not mean.
  std::vector<std::uint16_t> variants(std::uint16_t mask) {
    const std::uint16_t num = num_lock_mask();
    std::vector<std::uint16_t> out = {mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
    if (num != 0) {
      out.push_back(static_cast<std::uint16_t>(mask | num));
      out.push_back(static_cast<std::uint16_t>(mask | num | XCB_MOD_MASK_LOCK));
    }
    return out;
  }

  // All grabs of one combination, or none: a refusal of any of them gives the others back.
  bool take(const Grab& g) {
    if (g.keycodes.empty()) return false;
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto code : g.keycodes) {
      for (const auto mods : variants(g.mask)) {
        // Not owner_events: with it, while one of our own windows has the focus the server
        // reports the grabbed key's events to that window instead of the root, and the release
        // of a held push-to-talk key never reached us.
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, mods, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    bool refused = false;
    for (const auto cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        refused = true;
        std::free(error);  // NOLINT: as above
      }
    }
    // Giving back also drops the grabs of this combination that did succeed; another client's
    // grabs are never touched by our ungrab.
    if (refused) give_back(g);
    return !refused;
  }

  void give_back(const Grab& g) {
    for (const auto code : g.keycodes) {
      for (const auto mods : variants(g.mask)) xcb_ungrab_key(connection_, code, root_, mods);
    }
  }

  void regrab() {
    std::vector<Grab> old;
    old.swap(grabs_);
    for (const auto& g : old) give_back(g);
    for (auto& g : old) {
      g.keycodes = keycodes_of(keysym_of(g.accelerator.key));
      if (take(g)) grabs_.push_back(g);
    }
    xcb_flush(connection_);
  }

  bool deliver(xcb_keycode_t code, std::uint16_t state, bool down) {
    const std::uint16_t held = state & kMatchedModifiers;
    for (const auto& g : grabs_) {
      if (std::find(g.keycodes.begin(), g.keycodes.end(), code) == g.keycodes.end()) continue;
      // A release counts whatever the modifiers are by then (Ctrl may go up before the key).
      if (!down || held == g.mask) {
        on_key_(g.slot, down);
        return true;
      }
    }
    return false;
  }

  xcb_connection_t* connection_;
  OnKey on_key_;
  xcb_window_t root_ = 0;
  std::vector<Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(GlobalHotkeys::OnKey on_key) {
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<X11Hotkeys>(x11->connection(), x11->display(), std::move(on_key));
}

}  // namespace jabberden::platform
