// The tray's menu and voice items, what its clicks mean, and whether closing the main window
// hides it to the tray.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "platform/tray.hpp"

namespace jabberden::tray {

inline constexpr std::string_view kTrayId = "jabberden";
inline constexpr std::string_view kTooltip = "Jabberden";
inline constexpr std::uint32_t kIconBackground = 0x66CC22;  // the accent green

inline constexpr std::string_view kItemOpen = "tray.open";
inline constexpr std::string_view kItemMute = "tray.mute";
inline constexpr std::string_view kItemDeafen = "tray.deafen";
inline constexpr std::string_view kItemLeave = "tray.leave";
inline constexpr std::string_view kItemQuit = "tray.quit";

inline constexpr std::string_view kLeaveVoiceEvent = "jabberden://leave-voice";

// The icon and its menu as they start: voice items off until the client reports a session.
platform::TrayConfig initial_tray();

// What choosing a menu item does.
enum class Action { kNone, kShowWindow, kToggleMute, kToggleDeafen, kLeaveVoice, kQuit };
Action action_for(std::string_view item_id);

// The host event an action sends to the main window; empty for the others.
std::string_view event_for(Action action);

struct VoiceStatus {
  bool connected = false;
  bool muted = false;
  bool deafened = false;
};

// `tray_voice`: labels first, then the enabled states; stops at the first failure and gives
// its text. Without a tray there is nothing to change.
Result<nlohmann::json> show_voice_status(platform::Tray* tray, const VoiceStatus& status);

// Closing the main window: hide it to the tray, or let the program end. Only a tray and an
// `app.background` that is the boolean false end it.
bool hide_on_close(bool have_tray, const nlohmann::json& background_setting);

inline constexpr std::string_view kBackgroundKey = "app.background";

}  // namespace jabberden::tray
