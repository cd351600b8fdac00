/*
 * Describes the tray menu, turns a clicked item into an action and an action into an event name,
 * and brings the voice items in line with the reported voice status. The item ids tie these
 * together: the menu is built with them, clicks are looked up by them and later label changes
 * address them. No state is kept here; the tray object passed in holds it.
 */
#include "lib/tray.hpp"

namespace jabberden::tray {

namespace {

// Each label names what a click will do, not the present state, so a muted microphone shows the
// unmute label.
constexpr std::string_view kMuteLabel = "Microfoon dempen";
constexpr std::string_view kUnmuteLabel = "Microfoon aanzetten";
constexpr std::string_view kDeafenLabel = "Geluid uitzetten";
constexpr std::string_view kUndeafenLabel = "Geluid aanzetten";

}  // namespace

platform::TrayConfig initial_tray() {
  platform::TrayConfig c;
  c.id = std::string(kTrayId);
  c.tooltip = std::string(kTooltip);
  c.icon_background = kIconBackground;
  // The labels here match a default VoiceStatus, with nothing muted or deafened.
  c.items = {
      {std::string(kItemOpen), "Open Jabberden", true},
      {"", "", true},
      {std::string(kItemMute), std::string(kMuteLabel), false},
      {std::string(kItemDeafen), std::string(kDeafenLabel), false},
      {std::string(kItemLeave), "Spraak verlaten", false},
      {"", "", true},
      {std::string(kItemQuit), "Afsluiten", true},
  };
  return c;
}

Action action_for(std::string_view item_id) {
  if (item_id == kItemOpen) return Action::kShowWindow;
  if (item_id == kItemMute) return Action::kToggleMute;
  if (item_id == kItemDeafen) return Action::kToggleDeafen;
  if (item_id == kItemLeave) return Action::kLeaveVoice;
  if (item_id == kItemQuit) return Action::kQuit;
  // An unknown id does nothing.
  return Action::kNone;
}

std::string_view event_for(Action action) {
  switch (action) {
    case Action::kToggleMute:
      return "jabberden://toggle-mute";
    case Action::kToggleDeafen:
      return "jabberden://toggle-deafen";
    case Action::kLeaveVoice:
      return kLeaveVoiceEvent;
    case Action::kNone:
    case Action::kShowWindow:
    case Action::kQuit:
      break;
  }
  // These actions have no event; callers must test for an empty view before sending.
  return {};
}

Result<nlohmann::json> show_voice_status(platform::Tray* tray, const VoiceStatus& status) {
  if (tray == nullptr) return nlohmann::json(nullptr);
  const std::string mute(kItemMute);
  const std::string deafen(kItemDeafen);
  const std::string leave(kItemLeave);
  if (auto st = tray->set_label(mute, std::string(status.muted ? kUnmuteLabel : kMuteLabel)); !st)
    return st.error();
  if (auto st = tray->set_label(deafen,
                                std::string(status.deafened ? kUndeafenLabel : kDeafenLabel));
      !st)
    return st.error();
  // All three voice items follow the connection alone, whatever the mute and deafen states are.
  for (const auto* id : {&mute, &deafen, &leave}) {
    if (auto st = tray->set_enabled(*id, status.connected); !st) return st.error();
  }
  return nlohmann::json(nullptr);
}

bool hide_on_close(bool have_tray, const nlohmann::json& background_setting) {
  if (!have_tray) return false;
  // A null setting, which is what the store gives for an absent key, still hides the window, and
  // so does the string "false".
  return !(background_setting.is_boolean() && !background_setting.get<bool>());
}

}  // namespace jabberden::tray
