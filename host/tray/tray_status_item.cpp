#include "host/tray/tray_status_item.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vornix {

std::unique_ptr<TrayStatusItem> TrayStatusItem::make(std::function<void()> onMenuRequested,
                                                     const std::function<bool()>& hostAvailable) {
  const bool available = hostAvailable ? hostAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  if (!available) return nullptr;
  return std::unique_ptr<TrayStatusItem>(new TrayStatusItem(std::move(onMenuRequested)));
}

TrayStatusItem::TrayStatusItem(std::function<void()> onMenuRequested) : _icon(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(_icon.get(), &QSystemTrayIcon::activated,
                   [onMenuRequested = std::move(onMenuRequested)](QSystemTrayIcon::ActivationReason reason) {
                     // The left and the right button alike; the second press of a double click
                     // already sent its own.
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) onMenuRequested();
                   });
}

TrayStatusItem::~TrayStatusItem() {
  if (_icon) _icon->hide();
}

void TrayStatusItem::setImage(const QIcon& image) {
  _icon->setIcon(image);
  if (!_icon->isVisible()) _icon->show();
}

void TrayStatusItem::setToolTip(const QString& toolTip) {
  _toolTip = toolTip;
  _applyToolTip();
}

void TrayStatusItem::setTitle(const QString& title) {
  _title = title;
  _applyToolTip();
}

QString TrayStatusItem::toolTipShown() const {
  if (_title.isEmpty()) return _toolTip;
  if (_toolTip.isEmpty()) return _title;
  return _toolTip + QLatin1Char('\n') + _title;
}

void TrayStatusItem::_applyToolTip() { _icon->setToolTip(toolTipShown()); }

void TrayStatusItem::openMenu(QMenu* menu) {
  const QRect place = _icon->geometry();
  menu->popup(place.isValid() && !place.isEmpty() ? place.bottomLeft() : QCursor::pos());
}

}  // namespace vornix
