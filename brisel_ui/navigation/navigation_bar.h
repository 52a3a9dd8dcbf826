#pragma once

// The plain bottom navigation bar for narrow windows that do not float the dock: an opaque
// strip 80 high plus the bottom safe area, one equal-width destination per entry (an icon in a
// 64 × 32 indicator pill over a short label). The bar reports taps and shows what its owner
// selects.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/icons/glyph.h"

namespace brisel {

class PressRegion;
class ScopeWatcher;

struct NavigationDestination {
  GlyphPtr icon;
  QString label;
};

class NavigationBar : public QWidget {
 public:
  static constexpr double kHeight = 80;

  explicit NavigationBar(QWidget* parent = nullptr);
  ~NavigationBar() override;

  void setDestinations(std::vector<NavigationDestination> destinations);
  // An index outside the list selects nothing.
  void setSelectedIndex(int index);
  int selectedIndex() const { return _selected; }
  // Called on every tap, also of the selected destination.
  void setOnSelected(std::function<void(int)> onSelected) { _onSelected = std::move(onSelected); }
  // The bottom safe area, added below the row.
  void setBottomPadding(double padding);

  int count() const { return int(_destinations.size()); }
  PressRegion* regionAt(int index) const;
  // How far the indicator of a destination has grown in, 0 … 1.
  double indicatorAt(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Destination;
  void relayout();

  std::vector<Destination*> _destinations;
  int _selected = -1;
  double _bottomPadding = 0;
  std::function<void(int)> _onSelected;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
