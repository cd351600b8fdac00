// The tray through Qt's system tray icon: a StatusNotifierItem where the desktop has a watcher
// for one, else an XEmbed icon in the tray window.
#include <QAction>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "platform/main_thread.hpp"
#include "platform/tray.hpp"

namespace jabberden::platform {

namespace {

// Shows a tray icon with a menu and reports clicks to the caller's hooks. create_tray() checks
// that the desktop has a tray and builds a QtTray, whose constructor fills the menu, draws the
// icon with tray_image() and shows it. Later label and state changes find their menu entry by item
// id through actions_. The hooks run inside guarded(), so an exception from them does not pass
// into Qt.
constexpr int kIconSize = 32;

// The product mark on a rounded square of the given colour, 32 x 32 RGBA.
QImage tray_image(const std::string& svg, std::uint32_t background) {
  QImage image(kIconSize, kIconSize, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, kIconSize, kIconSize), 7, 7);
  // The colour is 0xRRGGBB: 0x3366CC gives 51, 102 and 204. Higher bits are ignored.
  painter.fillPath(square, QColor(static_cast<int>((background >> 16U) & 0xFFU),
                                  static_cast<int>((background >> 8U) & 0xFFU),
                                  static_cast<int>(background & 0xFFU)));
  QSvgRenderer mark(QByteArray::fromStdString(svg));
  // The mark keeps a margin of 4 pixels on each side, so it fills 24 x 24. An SVG that does not
  // parse leaves the plain square.
  if (mark.isValid()) mark.render(&painter, QRectF(4, 4, kIconSize - 8, kIconSize - 8));
  painter.end();
  return image;
}

class QtTray final : public Tray {
 public:
  QtTray(const TrayConfig& config, TrayHooks hooks) : hooks_(std::move(hooks)) {
    for (const auto& item : config.items) {
      // An empty id stands for a separator; it never enters actions_, so it cannot be relabelled
      // or enabled later.
      if (item.id.empty()) {
        menu_.addSeparator();
        continue;
      }
      QAction* action = menu_.addAction(QString::fromStdString(item.label));
      action->setEnabled(item.enabled);
      action->setObjectName(QString::fromStdString(item.id));
      // The slot runs long after the constructor, so it captures its own copy of the id and not a
      // reference into config.
      const std::string id = item.id;
      QObject::connect(action, &QAction::triggered, &menu_, [this, id] {
        guarded("a tray menu item", [&] { hooks_.on_item(id); });
      });
      // If two items share an id, both stay in the menu and report it, but later changes reach the
      // last one.
      actions_[item.id] = action;
    }
    icon_.setIcon(QIcon(QPixmap::fromImage(tray_image(config.icon_svg, config.icon_background))));
    icon_.setToolTip(QString::fromStdString(config.tooltip));
    icon_.setContextMenu(&menu_);
    // Only the left button's click shows the window; the right one opens the menu by itself.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason != QSystemTrayIcon::Trigger) return;
                       guarded("a tray click", [&] { hooks_.on_left_click(); });
                     });
    icon_.show();
  }

 protected:
  Status set_label_impl(const std::string& item_id, const std::string& label) override {
    QAction* action = find(item_id);
    if (action == nullptr) return fail("the tray menu has no item " + item_id);
    action->setText(QString::fromStdString(label));
    return ok_status();
  }
  Status set_enabled_impl(const std::string& item_id, bool enabled) override {
    QAction* action = find(item_id);
    if (action == nullptr) return fail("the tray menu has no item " + item_id);
    action->setEnabled(enabled);
    return ok_status();
  }

 private:
  QAction* find(const std::string& item_id) {
    const auto it = actions_.find(item_id);
    return it == actions_.end() ? nullptr : it->second;
  }

  TrayHooks hooks_;
  // Must be declared before icon_: members are destroyed in reverse order, and QSystemTrayIcon
  // does not own its context menu, so the menu has to outlive the icon. The menu owns the actions
  // that actions_ points to.
  QMenu menu_;
  QSystemTrayIcon icon_;
  std::map<std::string, QAction*> actions_;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_tray(const TrayConfig& config, TrayHooks hooks) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return fail("the desktop has no system tray");
  return std::unique_ptr<Tray>(std::make_unique<QtTray>(config, std::move(hooks)));
}

}  // namespace jabberden::platform
