#pragma once

// The tray icon of this desktop: Qt's system tray icon, over a StatusNotifier watcher where one
// runs and the XEmbed tray otherwise. A press on it opens no menu by itself: it is reported,
// and the menu opens when asked. Linux draws no text beside a tray icon, so the title (the
// speed lines) goes into the tool tip, below the tray's name.

#include <functional>
#include <memory>

#include <QIcon>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace vornix {

class TrayStatusItem {
 public:
  // None when no tray host runs (no watcher and no XEmbed tray); `hostAvailable` may stand in
  // for the desktop's answer.
  static std::unique_ptr<TrayStatusItem> make(std::function<void()> onMenuRequested,
                                              const std::function<bool()>& hostAvailable = {});
  ~TrayStatusItem();
  TrayStatusItem(const TrayStatusItem&) = delete;
  TrayStatusItem& operator=(const TrayStatusItem&) = delete;

  // The icon shows from its first image on.
  void setImage(const QIcon& image);
  void setToolTip(const QString& toolTip);
  void setTitle(const QString& title);
  // Opens `menu` below the icon (at the pointer where the icon's place is unknown).
  void openMenu(QMenu* menu);

  QSystemTrayIcon& icon() { return *_icon; }
  QString toolTipShown() const;

 private:
  explicit TrayStatusItem(std::function<void()> onMenuRequested);
  void _applyToolTip();

  std::unique_ptr<QSystemTrayIcon> _icon;
  QString _toolTip;
  QString _title;
};

}  // namespace vornix
