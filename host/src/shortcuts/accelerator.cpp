/*
 * Reads shortcut texts into a modifier mask plus one key name, and decides which combinations may
 * be grabbed globally. accept_for_global is the whole path: it trims, bounds the length, has
 * parse_accelerator split the text at the plus signs, and then asks leaves_typing_alone about the
 * result. A refusal at any of these steps comes back as an empty optional, without a reason. Names
 * must match exactly, including case.
 */
#include "shortcuts/accelerator.hpp"

#include <algorithm>
#include <array>

namespace jabberden::shortcuts {

namespace {

constexpr auto kNamedKeys = std::to_array<std::string_view>({
    "NumpadAdd",     "NumpadSubtract", "NumpadMultiply", "NumpadDivide",       "NumpadDecimal",
    "NumpadEnter",   "ArrowUp",        "ArrowDown",      "ArrowLeft",          "ArrowRight",
    "Space",         "Enter",          "Tab",            "Backspace",          "Escape",
    "Delete",        "Insert",         "Home",           "End",                "PageUp",
    "PageDown",      "Backquote",      "Minus",          "Equal",              "BracketLeft",
    "BracketRight",  "Backslash",      "IntlBackslash",  "Semicolon",          "Quote",
    "Comma",         "Period",         "Slash",          "CapsLock",           "ScrollLock",
    "Pause",         "PrintScreen",    "MediaPlayPause", "MediaStop",          "MediaTrackNext",
    "MediaTrackPrevious", "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute", "Numpad0",
    "Numpad1",       "Numpad2",        "Numpad3",        "Numpad4",            "Numpad5",
    "Numpad6",       "Numpad7",        "Numpad8",        "Numpad9",
});

// Keys that type nothing, so a global grab of them alone takes nothing from other programs.
constexpr auto kSilentKeys = std::to_array<std::string_view>({
    "PrintScreen",    "ScrollLock",      "Pause",           "MediaPlayPause", "MediaStop",
    "MediaTrackNext", "MediaTrackPrevious", "AudioVolumeDown", "AudioVolumeMute", "AudioVolumeUp",
});

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// "F1" to "F24".
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Keeps one spelling per key: "F05" would otherwise count as 5 and pass the range check.
  if (key[1] == '0') return false;
  return n >= 1 && n <= 24;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint8_t> modifier_of(std::string_view part) {
  if (part == "Ctrl") return kCtrl;
  if (part == "Alt") return kAlt;
  if (part == "Shift") return kShift;
  if (part == "Super") return kSuper;
  return std::nullopt;
}

}  // namespace

bool is_key_position(std::string_view key) {
  // Letters and digits are matched by pattern, "KeyA" to "KeyZ" and "Digit0" to "Digit9"; the
  // other names are function keys or stand in the table.
  if (key.size() == 4 && key.substr(0, 3) == "Key") return key[3] >= 'A' && key[3] <= 'Z';
  if (key.size() == 6 && key.substr(0, 5) == "Digit") return key[5] >= '0' && key[5] <= '9';
  return is_function_key(key) || listed(kNamedKeys, key);
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  bool have_key = false;
  while (true) {
    const auto plus = text.find('+');
    // Without a further plus sign find gives npos, and substr then takes the whole rest.
    const std::string_view part = trim(text.substr(0, plus));
    // Refuses an empty text, and also "Ctrl+" and "Ctrl++KeyM", where a sign has nothing after it.
    if (part.empty()) return std::nullopt;
    if (have_key) return std::nullopt;  // the key comes last, and only once
    if (auto m = modifier_of(part)) {
      if ((a.modifiers & *m) != 0) return std::nullopt;
      // For "Ctrl+Alt+KeyM" the mask goes from 1 to 1 | 2 = 3 before the key is read.
      a.modifiers = static_cast<std::uint8_t>(a.modifiers | *m);
    } else {
      if (!is_key_position(part)) return std::nullopt;
      // The part is a view into the caller's text, so the key gets its own copy.
      a.key = std::string(part);
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  if (!have_key) return std::nullopt;
  return a;
}

bool leaves_typing_alone(const Accelerator& accelerator) {
  // Shift is left out of the mask because Shift with a letter still types: "Shift+KeyM" is
  // refused, while "Shift+F5" passes on its key.
  if ((accelerator.modifiers & (kCtrl | kAlt | kSuper)) != 0) return true;
  return is_function_key(accelerator.key) || listed(kSilentKeys, accelerator.key);
}

std::optional<Accelerator> accept_for_global(std::string_view text) {
  const std::string_view trimmed = trim(text);
  // The limit applies after trimming, so surrounding white space does not count towards it.
  if (trimmed.empty() || trimmed.size() > kMaxAcceleratorBytes) return std::nullopt;
  auto parsed = parse_accelerator(trimmed);
  if (!parsed || !leaves_typing_alone(*parsed)) return std::nullopt;
  return parsed;
}

}  // namespace jabberden::shortcuts
