#pragma once

// The strip of group tabs above the pages of the proxies page's tab layout: a pill per group,
// the selected one following the tab controller while the pages swipe and kept in the middle
// of the strip. Tabs that do not fit fade out at the strip's end, and a "Proxy group" button
// lists every group. Tab widths are measured once per set of names and text settings.

#include <QLocale>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/clash_config.h"
#include "platform/base/subscription.h"
#include "platform/records/collections.h"

namespace brisel {
class AnimationController;
class PopupAnchor;
class ScopeWatcher;
class TabController;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens::proxies {

// The size (64 × 40 unless given) adjusted by the theme's visual density as a button's minimum
// size is. Followed.
QSizeF densityMinSizeOf(brisel::ScopeWatcher& watcher, const QSizeF& size = QSizeF(64, 40));
// `padding` grown by the theme's visual density on each side as a button's is, never below 0.
// Followed.
QMarginsF densityPaddingOf(brisel::ScopeWatcher& watcher, const QMarginsF& padding);

namespace detail {

// What the tab widths depend on; equal keys share one measurement.
struct TabExtentsKey {
  std::vector<std::string> names;
  brisel::TextStyle style;
  bool boldText = false;
  double textScale = 1;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QLocale locale;
  double minWidth = 64;
  double horizontalPadding = 16;
  bool operator==(const TabExtentsKey&) const = default;
};

// The widths of the tabs in group order and where each starts (8 apart).
struct TabExtents {
  TabExtentsKey key;
  std::vector<double> widths;
  std::vector<double> offsets;
  // From the first tab's start to the last one's end; 0 without tabs.
  double total() const { return widths.empty() ? 0 : offsets.back() + widths.back(); }
};

// Each width: the label's laid-out width rounded up, plus the padding on both sides, at least
// the minimum width.
TabExtents measureTabExtents(TabExtentsKey key, const std::function<double(const QString&)>& labelWidth);

}  // namespace detail

class GroupTabs : public QWidget {
 public:
  static constexpr double kGap = 8;
  static constexpr double kEndPadding = 16;
  static constexpr double kFadeExtent = 24;

  explicit GroupTabs(QWidget* parent = nullptr);
  ~GroupTabs() override;

  // Not owned; it must outlive this strip or be replaced first.
  void setController(brisel::TabController* controller);
  brisel::TabController* controller() const { return _controller; }
  void setGroups(const List<models::Group>& groups);

  // The content is wider than the strip.
  bool overflow() const { return _overflow.value(); }
  // How much of the end edge is faded, 0 … 1.
  double fade() const { return _fade.value(); }
  // The index shown as selected.
  int selected() const { return _selected.value(); }
  const detail::TabExtents* extents() const { return _extents ? &*_extents : nullptr; }
  // Times the tab labels were measured.
  int measureCount() const { return _measureCount; }
  double pixels() const { return _pixels; }
  double maxScrollExtent() const;
  // Times the strip started moving to a newly selected tab.
  int selectionScrollCount() const { return _selectionScrolls; }
  // The pill of tab `index` when it is built (in view), else null.
  QWidget* tabAt(int index) const;
  // The group-menu button; null while the tabs fit.
  brisel::PopupAnchor* menuAnchor() const;
  std::vector<brisel::PopupMenuItem> menuEntries() const;
  void jumpTo(double pixels);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Strip;
  class Tab;
  void refreshScopes();
  void remeasure();
  void handleAnimation();
  void scrollToSelected(bool jump);
  void placeMenu();
  void stripMetricsChanged();

  brisel::TabController* _controller = nullptr;
  korvel::Subscription _controllerListener;
  std::vector<std::string> _names;
  std::optional<detail::TabExtents> _extents;
  int _measureCount = 0;
  brisel::ValueNotifier<bool> _overflow{false};
  brisel::ValueNotifier<double> _fade{0};
  brisel::ValueNotifier<int> _selected{0};
  korvel::Subscription _overflowListener;
  korvel::Subscription _fadeListener;
  double _pixels = 0;
  int _selectionScrolls = 0;
  brisel::TextStyle _tabStyle;
  double _textScale = 1;
  double _minWidth = 64;
  double _padding = 16;
  double _height = 36;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _scroll;
  korvel::Subscription _scrollTicks;
  double _scrollFrom = 0;
  double _scrollTo = 0;
  Strip* _strip;
  QWidget* _fadeEdge;
  brisel::PopupAnchor* _menu = nullptr;
  brisel::ScopeWatcher* _scopes;
  std::shared_ptr<bool> _alive;
};

}  // namespace korvel::screens::proxies
