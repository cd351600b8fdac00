/*
 * Keeps window geometry between runs and finds a visible place for a remembered window. On the way
 * in, load_window_states reads the file, parse_window_states keeps the usable records and
 * geometry_to_restore picks one by label; place_on_screens works separately, on plain positions
 * and screen rectangles. On the way out, a WindowStateTracker collects what is reported, record()
 * adds the two flags it is given, and save_window_states writes the whole map as JSON.
 */
#include "window/window_state.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lib/atomic_file.hpp"

namespace jabberden {

using nlohmann::json;

namespace {

bool read_record(const json& j, WindowState& out) {
  if (!j.is_object()) return false;
  // A field that is absent or not an integer keeps the default already in out.
  const auto num = [&](const char* k, int& field) {
    const auto it = j.find(k);
    if (it == j.end()) return;
    if (it->is_number_integer()) field = it->get<int>();
  };
  const auto flag = [&](const char* k, bool& field) {
    const auto it = j.find(k);
    if (it != j.end() && it->is_boolean()) field = it->get<bool>();
  };
  const auto w = j.find("width");
  const auto h = j.find("height");
  // A record is of no use without a size; the other fields may be missing.
  if (w == j.end() || h == j.end() || !w->is_number_integer() || !h->is_number_integer())
    return false;
  num("width", out.width);
  num("height", out.height);
  num("x", out.x);
  num("y", out.y);
  num("prev_x", out.prev_x);
  num("prev_y", out.prev_y);
  flag("maximized", out.maximized);
  flag("visible", out.visible);
  flag("decorated", out.decorated);
  flag("fullscreen", out.fullscreen);
  return out.width > 0 && out.height > 0;
}

}  // namespace

WindowStates parse_window_states(const std::string& text) {
  WindowStates out;
  // The false turns exceptions off, so broken JSON comes back as a discarded value.
  const auto j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  for (const auto& [label, record] : j.items()) {
    WindowState s;
    if (read_record(record, s)) out[label] = s;
  }
  return out;
}

std::string serialise_window_states(const WindowStates& states) {
  json j = json::object();
  for (const auto& [label, s] : states) {
    j[label] = {{"width", s.width},
                {"height", s.height},
                {"x", s.x},
                {"y", s.y},
                {"prev_x", s.prev_x},
                {"prev_y", s.prev_y},
                {"maximized", s.maximized},
                {"visible", s.visible},
                {"decorated", s.decorated},
                {"fullscreen", s.fullscreen}};
  }
  return j.dump(2) + "\n";
}

std::optional<RestoredGeometry> geometry_to_restore(const WindowStates& states,
                                                    const std::string& label, int min_width,
                                                    int min_height) {
  const auto it = states.find(label);
  if (it == states.end()) return std::nullopt;
  const WindowState& s = it->second;
  RestoredGeometry g{std::max(s.width, min_width), std::max(s.height, min_height),
                     std::make_pair(s.x, s.y), s.maximized};
  return g;
}

namespace {

// Enough of a window to take hold of it again: a patch of the title bar's size.
constexpr int kGraspWidth = 64;
constexpr int kGraspHeight = 32;

long long overlap(int a0, int a_len, int b0, int b_len) {
  const long long lo = std::max<long long>(a0, b0);
  // The ends are added as long long, since position plus length may not fit an int. Ranges that do
  // not meet give a negative difference, which becomes 0.
  const long long hi =
      std::min<long long>(static_cast<long long>(a0) + a_len, static_cast<long long>(b0) + b_len);
  return std::max<long long>(0, hi - lo);
}

// How far a point lies outside a rectangle (0 inside), squared.
long long distance2(long long px, long long py, const ScreenRect& r) {
  const long long dx = px < r.x ? r.x - px : (px > r.x + r.width ? px - (r.x + r.width) : 0);
  const long long dy = py < r.y ? r.y - py : (py > r.y + r.height ? py - (r.y + r.height) : 0);
  return dx * dx + dy * dy;
}

int fit(int at, int length, int start, int room) {
  // Also keeps the bounds of clamp in order: with length above room, the upper one would fall
  // below start.
  if (length >= room) return start;
  return std::clamp(at, start, start + room - length);
}

}  // namespace

std::pair<int, int> place_on_screens(int x, int y, int width, int height,
                                     const std::vector<ScreenRect>& screens) {
  const ScreenRect* nearest = nullptr;
  long long best = 0;
  const long long cx = x + width / 2;
  const long long cy = y + height / 2;
  for (const auto& s : screens) {
    if (s.width <= 0 || s.height <= 0) continue;
    // A window smaller than the patch only has to show completely. On a screen from 0 to 1920, a
    // window 800 wide at 1900 shows 20 pixels, under the 64 needed, so it is not kept there; fit
    // would move it to 1920 - 800 = 1120.
    if (overlap(x, width, s.x, s.width) >= std::min(kGraspWidth, width) &&
        overlap(y, height, s.y, s.height) >= std::min(kGraspHeight, height))
      return {x, y};
    const long long d = distance2(cx, cy, s);
    // On equal distance the earlier screen wins; best has no meaning until nearest is set.
    if (nearest == nullptr || d < best) {
      nearest = &s;
      best = d;
    }
  }
  if (nearest == nullptr) return {x, y};
  return {fit(x, width, nearest->x, nearest->width), fit(y, height, nearest->y, nearest->height)};
}

WindowStateTracker::WindowStateTracker(int width, int height,
                                       std::optional<std::pair<int, int>> position) {
  s_.width = width;
  s_.height = height;
  if (position) {
    s_.x = s_.prev_x = position->first;
    s_.y = s_.prev_y = position->second;
  }
}

void WindowStateTracker::configured(int width, int height, int x, int y) {
  // The flags come from state_changed, so it has to be called before the maximised or full-screen
  // size is reported here, or that size replaces the normal one.
  if (s_.maximized || s_.fullscreen) return;
  s_.width = width;
  s_.height = height;
  s_.x = s_.prev_x = x;
  s_.y = s_.prev_y = y;
}

void WindowStateTracker::state_changed(bool maximized, bool fullscreen) {
  s_.maximized = maximized;
  s_.fullscreen = fullscreen;
}

WindowState WindowStateTracker::record(bool visible, bool decorated) const {
  WindowState out = s_;
  out.visible = visible;
  out.decorated = decorated;
  return out;
}

Result<WindowStates> load_window_states(const std::filesystem::path& file) {
  auto read = read_file(file);
  if (!read) return read.error();
  // A missing file counts as no saved windows, while a failed read is passed on as an error.
  if (read.value().missing) return WindowStates{};
  return parse_window_states(read.value().contents);
}

Status save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  return write_file_atomically(file, serialise_window_states(states));
}

}  // namespace jabberden
