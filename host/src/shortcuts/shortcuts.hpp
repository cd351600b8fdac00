// Global shortcuts: which accelerator each voice action gets, and the host events that key
// activity becomes.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace jabberden {

struct Shortcuts {
  std::mutex registration;            // one re-registration at a time
  std::atomic<bool> ptt_held{false};  // push-to-talk currently held
};

namespace shortcuts {

// The actions, in the order they are handled; the index is the backend's slot.
enum class Action { kPushToTalk = 0, kToggleMute = 1, kToggleDeafen = 2 };

struct ActionInfo {
  Action action;
  std::string_view field;  // in the settings and status objects
};
inline constexpr std::array<ActionInfo, 3> kActions = {{
    {Action::kPushToTalk, "pushToTalk"},
    {Action::kToggleMute, "toggleMute"},
    {Action::kToggleDeafen, "toggleDeafen"},
}};

inline constexpr std::string_view kPttEvent = "jabberden://ptt";
inline constexpr std::string_view kToggleMuteEvent = "jabberden://toggle-mute";
inline constexpr std::string_view kToggleDeafenEvent = "jabberden://toggle-deafen";
inline constexpr std::string_view kSetFailedText =
    "De sneltoetsen konden niet worden ingesteld. Mèh.";

using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// Replaces every global shortcut with the settings object's (`shortcuts_set`); answers the
// status object. Blocks while the window system works; runs on a worker.
Result<nlohmann::json> set_shortcuts(Shortcuts& state, platform::GlobalHotkeys& hotkeys,
                                     const Emit& emit, const nlohmann::json& settings);

// The backend where the window system has no global hotkeys: every combination is refused.
class NoGlobalHotkeys final : public platform::GlobalHotkeys {
 protected:
  bool grab_impl(int /*slot*/, const Accelerator& /*accelerator*/) override { return false; }
  void release_all_impl() override {}
};

// Key activity of a registered combination (main thread).
void on_hotkey(Shortcuts& state, const Emit& emit, int slot, bool down);

}  // namespace shortcuts
}  // namespace jabberden
