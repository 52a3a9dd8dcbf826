#include "brisel_ui/lists/brisel_list_impl.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

// Animations still running after this long do not hold the cache area back any more.
constexpr auto kSettleLimit = std::chrono::milliseconds(500);

}  // namespace

BriselListView::Impl::Impl(BriselListView& view)
    : view(view), list(*this, [this](std::optional<std::size_t> index, double) { return estimate(index); }) {
  viewport.addSliver(list);
  // A caller's list controller jumps the viewport directly.
  viewport.setOnNeedsLayout([this] { scheduleLayout(); });
}

double BriselListView::Impl::estimate(std::optional<std::size_t> child) const {
  const double base = itemExtent.value_or(estimatedItemExtent);
  if (spacing == 0) return base;
  if (!child) return 0;
  return *child % 2 == 1 ? spacing : base;
}

std::optional<double> BriselListView::Impl::layoutItem(std::size_t child, double crossAxisExtent) {
  if (isGap(child)) return spacing;
  const std::size_t item = itemOf(child);
  auto it = rows.find(item);
  if (it == rows.end()) {
    QWidget* row = takeRow();
    if (!row) return std::nullopt;
    bind(row, item);
    it = rows.emplace(item, Row{row, std::nullopt, 0}).first;
  }
  Row& row = it->second;
  if (itemExtent) return *itemExtent;
  if (!row.extent || row.measuredWidth != crossAxisExtent) {
    const int w = int(crossAxisExtent);
    row.extent = row.widget->hasHeightForWidth() ? row.widget->heightForWidth(w) : row.widget->sizeHint().height();
    row.measuredWidth = crossAxisExtent;
  }
  return *row.extent;
}

void BriselListView::Impl::releaseItem(std::size_t child) {
  if (isGap(child)) return;
  const auto it = rows.find(itemOf(child));
  if (it == rows.end()) return;
  it->second.widget->hide();
  stopSlide(it->second.widget);
  pool.push_back(it->second.widget);
  rows.erase(it);
}

void BriselListView::Impl::bind(QWidget* row, std::size_t item) {
  if (grouped) {
    const ItemPosition position = itemPositionOf(item, count);
    auto found = providers.find(row);
    if (found == providers.end())
      providers.emplace(row, new ItemPositionProvider(row, position));
    else
      found->second->setValue(position);
  }
  if (binder) binder(row, item);
  if (keyOf) rowKeys[row] = keyOf(item);
  freshRows = true;
}

void BriselListView::Impl::scheduleRecheck() {
  if (!freshRows || recheckScheduled) return;
  recheckScheduled = true;
  QTimer::singleShot(0, &view, [self = QPointer<BriselListView>(&view)] {
    if (self) self->_d->recheck();
  });
}

void BriselListView::Impl::recheck() {
  recheckScheduled = false;
  freshRows = false;
  bool changed = false;
  for (auto& [item, row] : rows) {
    const bool fresh = std::exchange(row.fresh, false);
    if (itemExtent || !fresh || !row.extent) continue;
    const int w = int(row.measuredWidth);
    const double now = row.widget->hasHeightForWidth() ? row.widget->heightForWidth(w) : row.widget->sizeHint().height();
    if (now == *row.extent) continue;
    row.extent.reset();
    changed = true;
  }
  if (!changed) return;
  list.markNeedsLayout();
  view.layoutNow();
}

void BriselListView::Impl::remapRows(const std::function<std::optional<std::size_t>(std::size_t item)>& to) {
  std::map<std::size_t, Row> next;
  for (auto& [item, row] : rows) {
    const std::optional<std::size_t> index = to(item);
    if (!index || *index >= count || next.contains(*index)) {
      row.widget->hide();
      pool.push_back(row.widget);
      continue;
    }
    next.emplace(*index, row);
  }
  if (current) current = to(*current);
  if (current && *current >= count) current.reset();
  rows = std::move(next);
}

QWidget* BriselListView::Impl::takeRow() {
  if (!pool.empty()) {
    QWidget* row = pool.back();
    pool.pop_back();
    return row;
  }
  return factory ? factory(view.viewport()) : nullptr;
}

void BriselListView::Impl::rebindAll() {
  for (auto& [item, row] : rows) {
    bind(row.widget, item);
    row.fresh = true;
    row.extent.reset();
  }
  list.markNeedsLayout();
  scheduleLayout();
}

void BriselListView::Impl::scheduleLayout() {
  if (layoutScheduled) return;
  layoutScheduled = true;
  QTimer::singleShot(0, &view, [self = QPointer<BriselListView>(&view)] {
    if (self) self->layoutNow();
  });
}

void BriselListView::Impl::layout() {
  layoutScheduled = false;
  // Rows are made here, at times inside the viewport's pending resize.
  const ChildrenPaintGuard paintable(view.viewport());
  const QSize size = view.viewport()->size();
  const bool wasAtEnd = laidOut && atFollowEnd();
  const double endBefore = viewport.maxScrollExtent();
  viewport.setExtent(size.height(), std::max(0.0, size.width() - padding.left() - padding.right()));
  viewport.layout();
  laidOut = true;
  // New content under a list that follows its end: the end moves as the rows near it are
  // measured, so follow it until it settles.
  const FollowEndScrollPhysics physics([this] { return shouldFollow && shouldFollow(); });
  const ScrollMetrics old{wasAtEnd ? endBefore : -1.0, endBefore};
  // A list whose end is its start follows it by staying at 0.
  if (endAtStart && (followJump || (wasAtEnd && shouldFollow && shouldFollow())) && viewport.pixels() != 0) {
    viewport.jumpTo(0);
    viewport.layout();
  }
  for (int i = 0; i < 4 && !endAtStart; ++i) {
    const double max = viewport.maxScrollExtent();
    const double target = followJump ? max : physics.adjustPositionForNewDimensions(old, {viewport.pixels(), max});
    if (target == viewport.pixels() || viewport.atEnd()) break;
    viewport.jumpTo(target);
    viewport.layout();
  }
  followJump = false;
  // Content that shrank below the offset: settle at the new end.
  if (viewport.pixels() > viewport.maxScrollExtent() || viewport.pixels() < 0) {
    viewport.jumpTo(std::clamp(viewport.pixels(), 0.0, viewport.maxScrollExtent()));
    viewport.layout();
  }
  placeRows();
  syncScrollBar();
  scheduleRecheck();
}

void BriselListView::Impl::placeRows() {
  const double top = viewport.paintOffsetOf(list) - list.constraints()->scrollOffset;
  const int left = int(std::lround(padding.left()));
  const int width = int(std::lround(viewport.crossAxisExtent()));
  // Rows moved to items the layout did not reach are not children of the list.
  const auto& children = list.children();
  for (auto it = rows.begin(); it != rows.end();) {
    // The children are one run of consecutive indices.
    const std::size_t child = childOf(it->first);
    const bool isChild = !children.empty() && child >= children.front().index && child <= children.back().index;
    if (isChild) {
      ++it;
      continue;
    }
    it->second.widget->hide();
    pool.push_back(it->second.widget);
    it = rows.erase(it);
  }
  for (const auto& child : list.children()) {
    if (isGap(child.index) || !child.offset) continue;
    const auto it = rows.find(itemOf(child.index));
    if (it == rows.end()) continue;
    QWidget* row = it->second.widget;
    const double shift = slideOffset(row);
    row->setGeometry(left, int(std::lround(top + *child.offset + shift)), width, int(std::lround(child.extent)));
    const bool shown = itemOf(child.index) != placeholder;
    if (row->isVisible() != shown) row->setVisible(shown);
  }
  thumb->setVisible(showsBar());
  thumb->raise();
  thumb->setGeometry(view.viewport()->width() - detail::kThumbHitWidth, 0, detail::kThumbHitWidth,
                     view.viewport()->height());
  thumb->sourceChanged();
  placePill();
  view.viewport()->update();
}

void BriselListView::Impl::placePill() {
  if (!pill || !pill->active()) return;
  const ScrollbarMetrics metrics = thumbMetrics();
  const std::optional<QString> label =
      scrubLabel && metrics.maxScrollExtent > 0 ? scrubLabel(scrollFraction(metrics)) : std::nullopt;
  pill->place(label, thumb->thumbCentre(), QSizeF(view.viewport()->size()), bottomInset, thumb->platform);
}

ScrollbarMetrics BriselListView::Impl::thumbMetrics() const {
  return {viewport.pixels(), 0, viewport.maxScrollExtent(), viewport.mainAxisExtent(), false};
}

void BriselListView::Impl::thumbScrollTo(double pixels) { view.userScrollTo(pixels); }

void BriselListView::Impl::syncScrollBar() {
  QScrollBar* bar = view.verticalScrollBar();
  syncing = true;
  bar->setRange(0, int(std::ceil(viewport.maxScrollExtent())));
  bar->setPageStep(int(viewport.mainAxisExtent()));
  bar->setValue(int(std::lround(viewport.pixels())));
  syncing = false;
}

std::pair<double, double> BriselListView::Impl::placeOf(std::size_t item) {
  const std::size_t child = childOf(item);
  const double lead = viewport.leadingPadding();
  for (const auto& c : list.children()) {
    if (c.index == child && c.offset) return {lead + *c.offset, c.extent};
  }
  ExtentManager& extents = list.extentManager();
  return {lead + extents.offsetOf(child), extents.extentList()[child]};
}

void BriselListView::Impl::applyTrackInsets() {
  thumb->insetTop = trackTop + floatingBar;
  thumb->insetBottom = trackBottom;
  thumb->update();
}

bool BriselListView::Impl::showsBar() const { return scrollBehaviorShowsBar(behavior, thumb->platform, false); }

double BriselListView::Impl::slideOffset(const QWidget* row) const {
  const auto it = slides.find(row);
  if (it == slides.end() || !it->second.controller->isAnimating()) return 0;
  const double o = it->second.distance * (1 - curves::kEaseOutCubic.transform(it->second.controller->value()));
  // Under half a pixel the row is drawn in its place.
  return std::abs(o) < 0.5 ? 0 : o;
}

void BriselListView::Impl::slide(QWidget* row, double distance, std::chrono::milliseconds duration) {
  Slide& s = slides[row];
  if (!s.controller) {
    s.controller = std::make_unique<AnimationController>(*slideTickers, duration);
    s.ticks = s.controller->addListener([this] {
      if (laidOut && !layoutScheduled) placeRows();
    });
  }
  s.controller->setDuration(duration);
  s.distance = distance;
  s.controller->setValue(0);
  s.controller->forward();
}

void BriselListView::Impl::stopSlide(const QWidget* row) {
  const auto it = slides.find(row);
  if (it != slides.end()) it->second.controller->stop();
}

void BriselListView::Impl::bindSheet(const CreateSheetScrollController& scope) {
  if (scope == sheetScope) return;
  thumb->bindSheet(nullptr);
  sheet.reset();
  sheetScope = scope;
  if (scope) sheet = scope(0);
  thumb->bindSheet(sheet.get());
}

void BriselListView::Impl::applyCacheExtent() {
  viewport.setCacheExtent(waitsForArrival && !arrived ? 0 : cacheExtent);
  scheduleLayout();
}

void BriselListView::Impl::followArrival() {
  // Only once the list is shown where it stays: one made before it was put on its route would
  // find no route to wait for.
  if (!waitsForArrival || arrivalStarted || routeMoving || !view.isVisible()) return;
  arrivalStarted = true;
  routeArrivals = std::make_unique<RouteArrivals>(&view, [this] {
    settleStart = FrameClock::instance().now();
    checkSettled();
  });
}

void BriselListView::Impl::checkSettled() {
  FrameClock& clock = FrameClock::instance();
  if (clock.isFrameScheduled() && clock.now() - *settleStart < kSettleLimit) {
    settleTimer = clock.clock().startTimer(clock.frameInterval(), [this] { checkSettled(); });
    return;
  }
  arrived = true;
  applyCacheExtent();
}

}  // namespace brisel
