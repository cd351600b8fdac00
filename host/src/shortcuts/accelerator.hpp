// Accelerator texts ("Ctrl+Alt+KeyM") as the client stores them, and which of them the host is
// willing to take from every other program on the desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jabberden::shortcuts {

// Modifier bits, in the order the client writes them.
enum Modifier : std::uint8_t {
  kCtrl = 1U << 0U,
  kAlt = 1U << 1U,
  kShift = 1U << 2U,
  kSuper = 1U << 3U,
};

struct Accelerator {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::string key;             // a key-position name, such as "KeyM" or "F13"

  bool operator==(const Accelerator&) const = default;
};

// Longest accelerator text the host looks at, in UTF-8 bytes.
inline constexpr std::size_t kMaxAcceleratorBytes = 64;

// True for the key-position names of the client's list.
bool is_key_position(std::string_view key);

// Parses the exact form the client produces: modifiers `Ctrl`, `Alt`, `Shift`, `Super` (each at
// most once) and one key position, joined by "+". White space around the parts is allowed.
// Nothing when the text does not parse.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// Whether a global grab of the combination leaves ordinary typing alone: a modifier other than
// Shift, or a key that types nothing (function, media and lock keys).
bool leaves_typing_alone(const Accelerator& accelerator);

// What `shortcuts_set` registers for one text: trimmed, at most 64 bytes, parsed and leaving
// typing alone. Nothing when the action is to be skipped.
std::optional<Accelerator> accept_for_global(std::string_view text);

}  // namespace jabberden::shortcuts
