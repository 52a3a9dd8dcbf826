#pragma once

// The dashboard's body: from its size over the text scale it chooses the stacked mobile list or
// the fixed desktop grid, and hands both the density and scale through a DashboardDensityScope.

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <map>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/lists/scroll_area.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class UpdateStatusSlot;

namespace detail {
class StartToggle;
}

// The registry's card for a value, as the mobile list shows it.
QWidget* makeDashboardCard(models::DashboardWidget widget, container::ProviderContainer& container);
// The glyph of a card kind, as its placeholder header and the editor's add row show it.
const brisel::GlyphPtr& dashboardCardGlyph(models::DashboardWidget widget);

namespace detail {

// The content of a dashboard scroll: it paints the resting shadows of the cards the grid laid
// out on it, under all of them, at their boxes. A paint (a pulse inside a card reaches it too)
// draws only the shadows its region meets and looks for no card.
class CardShadowHolder final : public QWidget {
 public:
  struct Placed {
    // The laid-out widget (a card, or what holds one filling it); its shadow shows while it
    // is shown here.
    QPointer<QWidget> cell;
    // The widget whose box casts the shadow: the cell itself, or the card a slot holds.
    QPointer<QWidget> card;
  };

  explicit CardShadowHolder(QWidget* parent = nullptr);
  void setCards(std::vector<Placed> cards);
  // The boxes whose shadows show now, in layout order.
  std::vector<QRect> shadowBoxes() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _shows(const Placed& placed) const;
  QRect _boxOf(const Placed& placed) const;

  std::vector<Placed> _cards;
  brisel::ScopeWatcher* _watcher;
  double _radius = 0;
  bool _dark = false;
};

// A scroll view whose content holds cards and paints their shadows under all of them.
class DashboardScroll : public brisel::ScrollArea {
 public:
  explicit DashboardScroll(QWidget* parent = nullptr);
  CardShadowHolder* content() const { return _content; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  virtual void relayout() = 0;

 private:
  CardShadowHolder* _content;
};

// The fixed grid of 2 or 4 columns; it does not read the user's card list.
class DesktopDashboard final : public DashboardScroll {
 public:
  DesktopDashboard(container::ProviderContainer& container, int columns, double gap, QWidget* parent = nullptr);
  void setColumns(int columns, double gap);
  int columns() const { return _columns; }
  // The card in a named cell, for tests and the entry pages.
  enum class Cell {
    currentOutbound,
    uploadSpeed,
    downloadSpeed,
    outboundMode,
    systemProxyTile,
    tunTile,
    intranetIp,
    profiles,
    serviceStatus,
    memoryInfo,
    connectionStats,
    proxyGroupsSummary,
    connectionsTable,
    proxyGroups,
  };
  QWidget* cell(Cell cell) const { return _cells.at(cell); }

 protected:
  void relayout() override;

 private:
  std::map<Cell, QWidget*> _cells;
  int _columns;
  double _gap;
  brisel::ScopeWatcher* _watcher;
};

// The user's cards in one centred column at most 560 wide.
class MobileDashboard final : public DashboardScroll {
 public:
  static constexpr double kMaxColumn = 560;
  static constexpr double kMinSide = 16;
  static constexpr double kBottomExtra = 16;

  MobileDashboard(container::ProviderContainer& container, double gap, QWidget* parent = nullptr);
  void setGap(double gap);
  const std::vector<models::DashboardWidget>& shown() const { return _shown; }
  QWidget* cardOf(models::DashboardWidget widget) const;
  // The card of a kind, made on first use; the editor borrows it while editing.
  QWidget* cardFor(models::DashboardWidget widget) { return _cardKeyOf(widget); }
  // While the editor shows the cards the list lays nothing out; afterwards it takes them back.
  void setEditing(bool editing);
  bool editing() const { return _editing; }
  UpdateStatusSlot* updateSlot() const { return _updateSlot; }

 protected:
  void relayout() override;

 private:
  void _follow();
  // Cards live as long as the list, so a card keeps its state when the list changes.
  QWidget* _cardKeyOf(models::DashboardWidget widget);

  container::ProviderContainer& _container;
  std::map<models::DashboardWidget, QWidget*> _cards;
  std::vector<models::DashboardWidget> _shown;
  bool _editing = false;
  double _gap;
  brisel::ScopeWatcher* _watcher;
  container::WidgetWatcher* _state;
  UpdateStatusSlot* _updateSlot = nullptr;
};

// The layout builder: density from the body's size divided by the scale, the layout for it.
class DashboardBody final : public QWidget {
 public:
  explicit DashboardBody(container::ProviderContainer& container, QWidget* parent = nullptr);
  DashboardDensityValue densityValue() const;
  // The gap between cards, for the view mode and text scale.
  double gap() const { return _gap; }
  DesktopDashboard* desktop() const { return _desktop; }
  MobileDashboard* mobile() const { return _mobile; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer& _container;
  DashboardDensityScope* _scope;
  brisel::ScopeWatcher* _watcher;
  container::WidgetWatcher* _state;
  DesktopDashboard* _desktop = nullptr;
  MobileDashboard* _mobile = nullptr;
  double _gap = 0;
};

}  // namespace detail
}  // namespace korvel::screens
