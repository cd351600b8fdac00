#include "shortcuts/shortcuts.hpp"

#include <algorithm>
#include <vector>

#include "shortcuts/accelerator.hpp"

namespace jabberden::shortcuts {

using nlohmann::json;

namespace {

void send_ptt(const Emit& emit, bool pressed) {
  emit(std::string(kPttEvent), json{{"pressed", pressed}});
}

}  // namespace

Result<json> set_shortcuts(Shortcuts& state, platform::GlobalHotkeys& hotkeys, const Emit& emit,
                           const json& settings) {
  std::scoped_lock lock(state.registration);
  hotkeys.release_all();
  // A change of bindings never leaves a held key "down" in the page.
  if (state.ptt_held.exchange(false)) send_ptt(emit, false);

  json status = json::object();
  std::vector<Accelerator> taken;
  for (const auto& info : kActions) {
    const std::string field(info.field);
    status[field] = false;
    const auto it = settings.find(field);
    if (it == settings.end() || !it->is_string()) continue;
    const auto accepted = accept_for_global(it->get<std::string>());
    if (!accepted) continue;
    // An earlier action keeps a combination that two of them ask for.
    if (std::find(taken.begin(), taken.end(), *accepted) != taken.end()) continue;
    if (!hotkeys.grab(static_cast<int>(info.action), *accepted)) continue;
    taken.push_back(*accepted);
    status[field] = true;
  }
  return status;
}

void on_hotkey(Shortcuts& state, const Emit& emit, int slot, bool down) {
  switch (static_cast<Action>(slot)) {
    case Action::kPushToTalk:
      // Auto-repeat brings further downs; only a change of the held state is news.
      if (state.ptt_held.exchange(down) != down) send_ptt(emit, down);
      return;
    case Action::kToggleMute:
      if (down) emit(std::string(kToggleMuteEvent), nullptr);
      return;
    case Action::kToggleDeafen:
      if (down) emit(std::string(kToggleDeafenEvent), nullptr);
      return;
  }
}

}  // namespace jabberden::shortcuts
