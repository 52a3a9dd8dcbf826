#pragma once

// The list view's state behind BriselListView: its rows (live, pooled and sliding), the sliver
// list that lays them out, the thumb, and the wait for the route around it. Private to the
// list view.

#include <QMarginsF>
#include <QPointF>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_list_thumb.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/routes/route_arrivals.h"
#include "brisel_ui/theme/theme.h"
#include "platform/base/subscription.h"

namespace brisel {

class WidgetTickerProvider;

class BriselListView::Impl final : public SliverChildManager, public detail::ThumbScrollSource {
 public:
  explicit Impl(BriselListView& view);

  // Children of the list: items, and gaps between them when there is spacing.
  std::size_t itemCount() const override {
    if (spacing == 0) return count;
    return count == 0 ? 0 : 2 * count - 1;
  }
  bool isGap(std::size_t child) const { return spacing != 0 && child % 2 == 1; }
  std::size_t itemOf(std::size_t child) const { return spacing != 0 ? child / 2 : child; }
  std::size_t childOf(std::size_t item) const { return spacing != 0 ? item * 2 : item; }

  double estimate(std::optional<std::size_t> child) const;

  std::optional<double> layoutItem(std::size_t child, double crossAxisExtent) override;
  void releaseItem(std::size_t child) override;
  void bind(QWidget* row, std::size_t item);

  // Rows just bound may still settle their look (their scopes refresh on the next turn):
  // measure them once more then, and lay out again only when one of them changed.
  void scheduleRecheck();
  void recheck();

  // Moves each live row to the index `to` gives its item; rows without one go to the pool.
  void remapRows(const std::function<std::optional<std::size_t>(std::size_t item)>& to);
  QWidget* takeRow();

  // Every built row shows its item again and is measured anew (after items moved or changed).
  void rebindAll();
  void scheduleLayout();
  void layout();
  void placeRows();
  void placePill();
  void syncScrollBar();
  ScrollbarMetrics thumbMetrics() const override;
  void thumbScrollTo(double pixels) override;

  // The item's extent and offset: laid out when it is a child, else from the extents.
  std::pair<double, double> placeOf(std::size_t item);

  struct Row {
    QWidget* widget;
    std::optional<double> extent;
    double measuredWidth;
    // Bound since the last recheck.
    bool fresh = true;
  };

  BriselListView& view;
  SliverViewport viewport;
  RenderSuperSliverList list;
  detail::ScrollThumb* thumb = nullptr;
  detail::ScrubPill* pill = nullptr;
  ScrubLabel scrubLabel;
  ScrollBehaviorKind behavior = ScrollBehaviorKind::base;
  double trackTop = 0;
  double trackBottom = 0;
  double floatingBar = 0;
  double bottomInset = 0;
  QMarginsF padding;
  void applyTrackInsets();
  bool showsBar() const;
  std::function<void(std::optional<double>)> onScrub;
  std::function<bool()> shouldFollow;
  bool follow = false;
  std::function<void()> onLeaveEnd;
  std::function<void()> onReachEnd;
  bool followJump = false;
  bool endAtStart = false;
  bool laidOut = false;
  ScopeWatcher* watcher = nullptr;
  RowFactory factory;
  RowBinder binder;
  std::size_t count = 0;
  double spacing = 0;
  std::optional<double> itemExtent;
  double estimatedItemExtent = kDefaultEstimatedItemExtent;
  std::map<std::size_t, Row> rows;
  bool grouped = false;
  std::map<QWidget*, ItemPositionProvider*> providers;
  std::function<ItemKey(std::size_t)> keyOf;
  std::function<std::optional<std::size_t>(const ItemKey&)> indexOfKey;
  std::map<QWidget*, ItemKey> rowKeys;
  std::optional<std::size_t> placeholder;
  // Rows sliding from where they were drawn to their places.
  struct Slide {
    std::unique_ptr<AnimationController> controller;
    korvel::Subscription ticks;
    double distance = 0;
  };
  WidgetTickerProvider* slideTickers = nullptr;
  std::map<const QWidget*, Slide> slides;
  double slideOffset(const QWidget* row) const;
  void slide(QWidget* row, double distance, std::chrono::milliseconds duration);
  void stopSlide(const QWidget* row);
  bool freshRows = false;
  bool recheckScheduled = false;
  // The snap sheet around the list, through a controller of the list's own.
  CreateSheetScrollController sheetScope;
  std::unique_ptr<ScrollController> sheet;

  void bindSheet(const CreateSheetScrollController& scope);
  std::vector<QWidget*> pool;
  std::optional<std::size_t> current;
  ThemeDataPtr theme;
  bool layoutScheduled = false;
  // The frame count when the user last scrolled.
  std::optional<std::uint64_t> userScrollFrame;
  bool syncing = false;
  // Arrival: the cache area waits for the routes and the animations around the list.
  bool waitsForArrival = false;
  bool arrivalStarted = false;
  bool arrived = false;
  // The page route around the list moves (its RouteMotionScope).
  bool routeMoving = false;
  double cacheExtent = SliverViewport::kDefaultCacheExtent;
  std::unique_ptr<RouteArrivals> routeArrivals;
  korvel::Subscription settleTimer;
  std::optional<FrameClock::TimePoint> settleStart;

  void applyCacheExtent();
  void followArrival();
  bool atFollowEnd() const { return endAtStart ? viewport.pixels() <= 1e-10 : viewport.atEnd(); }

  // Done once no animation asks for frames, or after the limit.
  void checkSettled();
};

}  // namespace brisel
