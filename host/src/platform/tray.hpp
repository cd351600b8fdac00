// The notification-area icon with its menu. The backend shows what it is given and reports
// clicks; what an item does is the caller's decision (lib/tray.hpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace jabberden::platform {

struct TrayItem {
  std::string id;  // empty: a separator
  std::string label;
  bool enabled = true;
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::string icon_svg;           // the product mark, drawn on a rounded square
  std::uint32_t icon_background;  // 0xRRGGBB of that square
  std::vector<TrayItem> items;    // top to bottom
};

struct TrayHooks {
  std::function<void(const std::string& item_id)> on_item;  // a menu item was chosen
  std::function<void()> on_left_click;                      // the icon itself, left button
};

class Tray {
 public:
  virtual ~Tray() = default;

  Status set_label(const std::string& item_id, const std::string& label) {
    return set_label_impl(item_id, label);
  }
  Status set_enabled(const std::string& item_id, bool enabled) {
    return set_enabled_impl(item_id, enabled);
  }

 protected:
  virtual Status set_label_impl(const std::string& item_id, const std::string& label) = 0;
  virtual Status set_enabled_impl(const std::string& item_id, bool enabled) = 0;
};

// Shows the icon (main thread, after init_toolkit). Fails when the desktop has no tray.
Result<std::unique_ptr<Tray>> create_tray(const TrayConfig& config, TrayHooks hooks);

}  // namespace jabberden::platform
