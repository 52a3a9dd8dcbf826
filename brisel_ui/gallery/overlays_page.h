#pragma once

#include <QWidget>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {
class LiquidGlassHost;
class PopupMenu;
class ScopeWatcher;
class SnapSheetRoute;
}  // namespace brisel

namespace brisel::gallery {

// Popups and sheets: a popup menu with its submenu (with a titled section) open over the
// dimmed root card, a compact list under glass scrolled to its checked entry, and on a small
// window's content a snap sheet expanded under a second one that fits its short content
// (detents 0.5 and 0.9, the top one lowered to the content) and covers the first.
class OverlaysPage : public QWidget {
 public:
  explicit OverlaysPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  PopupMenu* _menu;
  QWidget* _glassArea;
  LiquidGlassHost* _glassHost;
  QWidget* _backdrop;
  PopupMenu* _compact;
  QWidget* _phone;
  SnapSheetRoute* _below;
  SnapSheetRoute* _sheet;
};

}  // namespace brisel::gallery
