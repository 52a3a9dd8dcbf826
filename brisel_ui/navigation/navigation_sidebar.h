#pragma once

// The vertical navigation rail of wide windows: a toggle at the top and a column of
// destinations (glyph and label), collapsed to an icon rail or extended to 220 with labels. A
// thin pill marks the selection and travels between rows, its leading end first. With a toggle
// callback the owner keeps the extended flag (managed); without one the toggle opens an
// extended copy floating over the content, closed by a tap beside it, Escape or a selection.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "platform/base/subscription.h"

class QScrollArea;

namespace brisel {

class AnimationController;
class PressRegion;
class ScopeWatcher;
class WidgetTickerProvider;
struct SidebarMetrics;

struct SidebarDestination {
  GlyphPtr glyph;
  QString label;
};

class SidebarPane;

class NavigationSidebar : public QWidget {
 public:
  static constexpr auto kExtendDuration = std::chrono::milliseconds(250);

  explicit NavigationSidebar(QWidget* parent = nullptr);
  ~NavigationSidebar() override;

  void setDestinations(std::vector<SidebarDestination> destinations);
  void setSelectedIndex(int index);
  void setExtended(bool extended);
  void setOnDestinationSelected(std::function<void(int)> onSelected);
  // Present: managed mode. Giving one while the floating copy is open removes it at once.
  void setOnToggle(std::function<void()> onToggle);
  void setWindowControlsClearance(QSizeF clearance);

  // The inline pane's extension now, 0 … 1, and the floating copy's (none when hidden).
  double progress() const;
  std::optional<double> overlayProgress() const;
  SidebarPane* pane() const { return _pane; }
  SidebarPane* overlayPane() const;
  void toggle();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Overlay;
  void closeOverlay();

  SidebarPane* _pane;
  bool _extended = false;
  // Whether the sidebar has been drawn: until then nobody saw a width to move from.
  bool _drawn = false;
  std::function<void()> _onToggle;
  std::function<void(int)> _onSelected;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _extension;
  std::unique_ptr<AnimationController> _overlayExpansion;
  Overlay* _overlay = nullptr;
  std::vector<korvel::Subscription> _listeners;
};

// One pane of the sidebar drawn at an extension `progress`.
class SidebarPane : public QWidget {
 public:
  explicit SidebarPane(QWidget* parent = nullptr);
  ~SidebarPane() override;

  void setDestinations(const std::vector<SidebarDestination>& destinations);
  void setSelectedIndex(int index);
  void setProgress(double progress);
  void setExtended(bool extended);
  void setWindowControlsClearance(QSizeF clearance);
  void setOnSelect(std::function<void(int)> onSelect) { _onSelect = std::move(onSelect); }
  void setOnToggle(std::function<void()> onToggle) { _onToggle = std::move(onToggle); }

  double progress() const { return _progress; }
  QSizeF windowControlsClearance() const { return _clearance; }
  const std::vector<SidebarDestination>& destinations() const { return _destinations; }
  int selectedIndex() const { return _selected; }
  double paneWidth() const;
  double buttonHeight() const;
  // The font of the destinations' labels.
  QFont labelFont() const;
  PressRegion* toggleRegion() const { return _toggle; }
  PressRegion* regionAt(int index) const { return _rows.at(index); }
  QString tooltipAt(int index) const;
  // The selection pill in the pane's coordinates; empty without a selection in the list.
  QRectF pillRect() const;
  // The destinations scroll (without a bar) when they do not fit under the toggle.
  QScrollArea* destinationsView() const { return _scroll; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Row;
  class Column;
  void relayout();
  void refreshRows();
  void paintRow(QWidget& row, int index);
  SidebarMetrics metrics() const;
  QRectF pillInColumn() const;

  std::vector<SidebarDestination> _destinations;
  std::vector<PressRegion*> _rows;
  PressRegion* _toggle;
  QScrollArea* _scroll;
  Column* _column;
  int _selected = -1;
  int _pillFrom = -1;
  double _progress = 0;
  bool _extended = false;
  QSizeF _clearance{0, 0};
  std::function<void(int)> _onSelect;
  std::function<void()> _onToggle;
  WidgetTickerProvider* _tickers;
  ScopeWatcher* _watcher;
  std::unique_ptr<AnimationController> _pill;
  korvel::Subscription _pillListener;
};

}  // namespace brisel
