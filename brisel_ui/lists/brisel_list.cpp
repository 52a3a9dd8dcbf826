#include "brisel_ui/lists/brisel_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "brisel_ui/lists/brisel_list_impl.h"
#include "brisel_ui/lists/brisel_list_thumb.h"
#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

constexpr double kHighlightRadius = 12;
// Scroll offsets closer than this to an end count as at that end.
constexpr double kScrollTolerance = 1e-10;

}  // namespace

BriselListView::BriselListView(QWidget* parent) : QAbstractScrollArea(parent), _d(std::make_unique<Impl>(*this)) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  _d->thumb = new detail::ScrollThumb(*_d, viewport());
  _d->slideTickers = new WidgetTickerProvider(this);
  _d->pill = new detail::ScrubPill(viewport());
  _d->thumb->onScrub = [this](std::optional<double> speed) {
    if (_d->scrubLabel) {
      _d->pill->scrubbing(speed);
      _d->placePill();
    }
    if (_d->onScrub) _d->onScrub(speed);
    // The end of a drag is the end of a user scroll.
    if (!speed) reportScrollEnd();
  };
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    _d->thumb->setColorScheme(&_d->theme->colorScheme());
    _d->thumb->platform = _d->theme->platform();
    // The track stays clear of a bar floating over the list's top.
    _d->floatingBar = floatingBarInset(FloatingBarScope::of(*_d->watcher), 0);
    _d->bottomInset = BottomInsetScope::of(*_d->watcher);
    _d->applyTrackInsets();
    _d->routeMoving = RouteMotionScope::movingOf(*_d->watcher);
    _d->followArrival();
    _d->bindSheet(SheetScrollScope::valueOr(*_d->watcher, {}));
    _d->thumb->setVisible(_d->showsBar());
    viewport()->update();
  });
  _d->watcher->refreshNow();
}

BriselListView::~BriselListView() {
  // The thumb goes with the viewport, after the sheet's controller.
  _d->bindSheet({});
  // Rows go with the viewport widget; the list forgets them first.
  _d->rows.clear();
  _d->pool.clear();
}

void BriselListView::setRowFactory(RowFactory factory) { _d->factory = std::move(factory); }
void BriselListView::setRowBinder(RowBinder binder) { _d->binder = std::move(binder); }

void BriselListView::setItemCount(std::size_t count) {
  if (count == _d->count) return;
  _d->count = count;
  if (_d->current && *_d->current >= count) _d->current.reset();
  // The last row of a group changes its place. Keyed rows wait for itemsChanged() to find
  // their items first.
  if (_d->grouped && !_d->keyOf) {
    for (auto& [item, row] : _d->rows) {
      _d->bind(row.widget, item);
      row.fresh = true;
    }
  }
  _d->list.markNeedsLayout();
  _d->scheduleLayout();
}

std::size_t BriselListView::itemCount() const { return _d->count; }

void BriselListView::setSpacing(double spacing) {
  if (spacing == _d->spacing) return;
  // The children change meaning: start again from fresh extents.
  for (auto& [item, row] : _d->rows) {
    row.widget->hide();
    _d->pool.push_back(row.widget);
  }
  _d->rows.clear();
  _d->spacing = spacing;
  const std::size_t count = _d->count;
  _d->count = 0;
  layoutNow();
  _d->count = count;
  _d->scheduleLayout();
}

void BriselListView::setItemExtent(std::optional<double> extent) {
  _d->itemExtent = extent;
  itemsChanged();
}

void BriselListView::setEstimatedItemExtent(double extent) { _d->estimatedItemExtent = extent; }

void BriselListView::setCacheExtent(double extent) {
  _d->cacheExtent = extent;
  _d->applyCacheExtent();
}

void BriselListView::setPadding(const QMarginsF& padding) {
  if (padding == _d->padding) return;
  _d->padding = padding;
  _d->viewport.setPadding(padding.top(), padding.bottom());
  _d->scheduleLayout();
}

QMarginsF BriselListView::padding() const { return _d->padding; }

void BriselListView::setWaitsForArrival(bool waits) {
  _d->waitsForArrival = waits;
  _d->applyCacheExtent();
  if (waits) _d->watcher->refreshNow();
}

bool BriselListView::hasArrived() const { return _d->arrived; }

void BriselListView::setGrouped(bool grouped) {
  _d->grouped = grouped;
  itemsChanged();
}

void BriselListView::setScrollBehavior(ScrollBehaviorKind kind) {
  _d->behavior = kind;
  _d->thumb->setVisible(_d->showsBar());
}

void BriselListView::setTrackInsets(double top, double bottom) {
  _d->trackTop = top;
  _d->trackBottom = bottom;
  _d->applyTrackInsets();
}

bool BriselListView::showsScrollbar() const { return _d->showsBar(); }

void BriselListView::setThumbVisibility(bool visible) { _d->thumb->setAlwaysVisible(visible); }

void BriselListView::setFollowEnd(std::function<bool()> shouldFollow) { _d->shouldFollow = std::move(shouldFollow); }

void BriselListView::setEndAtStart(bool endAtStart) { _d->endAtStart = endAtStart; }
bool BriselListView::atFollowEnd() const { return _d->atFollowEnd(); }

void BriselListView::setScrollToEnd(bool follow, std::function<void()> onLeaveEnd, std::function<void()> onReachEnd) {
  const bool starts = follow && !_d->follow;
  _d->follow = follow;
  _d->onLeaveEnd = std::move(onLeaveEnd);
  _d->onReachEnd = std::move(onReachEnd);
  if (starts) {
    // After the current frame, so that items given together with the switch are laid out.
    _d->followJump = true;
    _d->scheduleLayout();
  }
}

void BriselListView::setScrubLabel(ScrubLabel label) { _d->scrubLabel = std::move(label); }
const BriselListView::ScrubLabel& BriselListView::scrubLabel() const { return _d->scrubLabel; }
void BriselListView::setOnScrub(std::function<void(std::optional<double>)> onScrub) { _d->onScrub = std::move(onScrub); }
bool BriselListView::scrubPillVisible() const { return _d->pill->shown(); }

void BriselListView::userScrollTo(double pixels) {
  _d->userScrollFrame = FrameClock::instance().frameCount();
  const double before = _d->viewport.pixels();
  scrollTo(pixels);
  // Towards the start leaves the end; for a list whose end is its start, away from it.
  const bool leaves = _d->endAtStart ? _d->viewport.pixels() > before : _d->viewport.pixels() < before;
  if (leaves && _d->onLeaveEnd) _d->onLeaveEnd();
  // A drag ends when the thumb is released; every other user scroll ends at once.
  if (!_d->thumb->dragging()) reportScrollEnd();
}

bool BriselListView::isScrolling() const {
  if (_d->thumb->dragging()) return true;
  return _d->userScrollFrame && *_d->userScrollFrame + 1 >= FrameClock::instance().frameCount();
}

void BriselListView::reportScrollEnd() {
  const bool atEnd = _d->atFollowEnd();
  if (_d->follow && !atEnd && _d->onLeaveEnd) _d->onLeaveEnd();
  if (!_d->follow && atEnd && _d->onReachEnd) _d->onReachEnd();
}

void BriselListView::setListController(ListController* controller) { _d->list.setListController(controller); }

void BriselListView::itemsChanged() {
  // What is shown stays in place: the first row in view, found again by its key.
  std::optional<std::pair<ItemKey, double>> anchor;
  const bool following = _d->shouldFollow && _d->shouldFollow() && _d->atFollowEnd();
  if (_d->endAtStart && _d->keyOf && _d->indexOfKey && _d->laidOut && !following) {
    if (_d->layoutScheduled) layoutNow();
    for (const auto& [item, row] : _d->rows) {
      const auto [offset, extent] = _d->placeOf(item);
      if (offset + extent <= _d->viewport.pixels()) continue;
      const auto key = _d->rowKeys.find(row.widget);
      if (key != _d->rowKeys.end()) anchor = std::pair{key->second, offset - _d->viewport.pixels()};
      break;
    }
  }
  if (_d->keyOf && _d->indexOfKey) {
    _d->remapRows([this](std::size_t item) -> std::optional<std::size_t> {
      const auto row = _d->rows.find(item);
      if (row == _d->rows.end()) return std::nullopt;
      const auto key = _d->rowKeys.find(row->second.widget);
      return key == _d->rowKeys.end() ? std::nullopt : _d->indexOfKey(key->second);
    });
  }
  _d->rebindAll();
  if (!anchor) return;
  const std::optional<std::size_t> index = _d->indexOfKey(anchor->first);
  if (!index || *index >= _d->count) return;
  // Go to where the anchor's row now stands before laying out: laid out at the old offset, the
  // rows the change moved past the cache area's ends would be built only to be dropped again.
  _d->viewport.jumpTo(std::clamp(_d->placeOf(*index).first - anchor->second, 0.0, _d->viewport.maxScrollExtent()));
  layoutNow();
  for (int i = 0; i < 3; ++i) {
    const double target = _d->placeOf(*index).first - anchor->second;
    if (std::abs(target - _d->viewport.pixels()) < 0.5) break;
    _d->viewport.jumpTo(std::clamp(target, 0.0, _d->viewport.maxScrollExtent()));
    layoutNow();
  }
}

void BriselListView::setItemKeys(std::function<ItemKey(std::size_t)> keyOf,
                                 std::function<std::optional<std::size_t>(const ItemKey&)> indexOfKey) {
  _d->keyOf = std::move(keyOf);
  _d->indexOfKey = std::move(indexOfKey);
  _d->rowKeys.clear();
  if (_d->keyOf)
    for (const auto& [item, row] : _d->rows) _d->rowKeys[row.widget] = _d->keyOf(item);
}

void BriselListView::moveItem(std::size_t from, std::size_t to) {
  if (from >= _d->count || to >= _d->count || from == to) return;
  _d->remapRows([from, to](std::size_t i) -> std::optional<std::size_t> {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (to < from && i >= to && i < from) return i + 1;
    return i;
  });
  _d->rebindAll();
}

void BriselListView::setPlaceholderItem(std::optional<std::size_t> index) {
  _d->placeholder = index;
  for (auto& [item, row] : _d->rows) row.widget->setVisible(item != index);
}

std::pair<double, double> BriselListView::itemPlacement(std::size_t index) {
  if (_d->layoutScheduled || !_d->laidOut) layoutNow();
  return _d->placeOf(index);
}

bool BriselListView::heldByScrollbar() const { return _d->thumb->dragging(); }
double BriselListView::sheetPresence() const { return _d->thumb->sheetPresence(); }

std::optional<std::size_t> BriselListView::currentIndex() const { return _d->current; }

void BriselListView::setCurrentIndex(std::optional<std::size_t> index) {
  if (index && *index >= _d->count) return;
  _d->current = index;
  if (index) ensureVisible(*index);
  viewport()->update();
}

void BriselListView::ensureVisible(std::size_t index) {
  layoutNow();
  if (index >= _d->count) return;
  auto [offset, extent] = _d->placeOf(index);
  const double v = _d->viewport.mainAxisExtent();
  double target = _d->viewport.pixels();
  if (offset < target)
    target = offset;
  else if (offset + extent > target + v)
    target = offset + extent - v;
  scrollTo(target);
  // The estimates may have been off: once the item is measured, show it whole.
  std::tie(offset, extent) = _d->placeOf(index);
  if (offset < _d->viewport.pixels())
    scrollTo(offset);
  else if (offset + extent > _d->viewport.pixels() + v)
    scrollTo(offset + extent - v);
}

void BriselListView::scrollTo(double pixels) {
  if (_d->layoutScheduled) layoutNow();
  _d->viewport.jumpTo(std::clamp(pixels, 0.0, _d->viewport.maxScrollExtent()));
  layoutNow();
}

double BriselListView::pixels() const { return _d->viewport.pixels(); }
double BriselListView::maxScrollExtent() const { return _d->viewport.maxScrollExtent(); }

void BriselListView::centreOnItem(std::size_t index) {
  layoutNow();
  if (index >= _d->count) return;
  // Through a controller of its own, so that one the caller attached stays attached.
  ListController controller;
  controller.setExtentManager(&_d->list.extentManager());
  controller.centreOnItem(_d->childOf(index), _d->viewport);
  layoutNow();
}

void BriselListView::layoutNow() { _d->layout(); }

void BriselListView::remeasure() {
  for (auto& [item, row] : _d->rows) row.extent.reset();
  _d->list.markNeedsLayout();
  layoutNow();
}

void BriselListView::animateRowMoves(const std::function<void()>& change, std::chrono::milliseconds duration) {
  if (_d->layoutScheduled) layoutNow();
  // Where each live row is seen now, in the content, its slide included.
  std::map<const QWidget*, double> before;
  for (const auto& [item, row] : _d->rows) before[row.widget] = row.widget->y() + pixels();
  change();
  layoutNow();
  for (const auto& [item, row] : _d->rows) {
    const auto it = before.find(row.widget);
    if (it == before.end()) continue;
    const double distance = it->second - _d->placeOf(item).first;
    if (std::abs(distance) >= 1)
      _d->slide(row.widget, distance, duration);
    else
      _d->stopSlide(row.widget);
  }
  _d->placeRows();
}

double BriselListView::slideOffsetOf(const QWidget* row) const { return _d->slideOffset(row); }

std::optional<std::pair<std::size_t, std::size_t>> BriselListView::liveItems() const {
  if (_d->rows.empty()) return std::nullopt;
  return std::pair{_d->rows.begin()->first, _d->rows.rbegin()->first};
}

std::size_t BriselListView::liveRowCount() const { return _d->rows.size(); }
std::size_t BriselListView::pooledRowCount() const { return _d->pool.size(); }

QWidget* BriselListView::rowOf(std::size_t index) const {
  const auto it = _d->rows.find(index);
  return it == _d->rows.end() ? nullptr : it->second.widget;
}

SliverViewport& BriselListView::sliverViewport() { return _d->viewport; }
RenderSuperSliverList& BriselListView::sliverList() { return _d->list; }

void BriselListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutNow();
}

void BriselListView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  _d->followArrival();
}

void BriselListView::scrollContentsBy(int, int) {
  if (_d->syncing) return;
  scrollTo(verticalScrollBar()->value());
}

void BriselListView::wheelEvent(QWheelEvent* event) {
  const QPoint pixelDelta = event->pixelDelta();
  const double dy = !pixelDelta.isNull() ? pixelDelta.y() : event->angleDelta().y() / 120.0 * 3 * 20;
  // Inside a snap sheet the sheet takes the wheel until it is expanded and while the list is
  // at its start; a held thumb keeps it all for the list.
  if (_d->sheet && dy != 0) {
    const bool room = _d->viewport.pixels() > kScrollTolerance;
    if (!_d->sheet->wheel(-dy, room)) {
      event->accept();
      return;
    }
  }
  userScrollTo(_d->viewport.pixels() - dy);
  event->accept();
}

void BriselListView::keyPressEvent(QKeyEvent* event) {
  const std::size_t n = _d->count;
  if (n == 0) return QAbstractScrollArea::keyPressEvent(event);
  const std::size_t last = n - 1;
  const std::size_t current = _d->current.value_or(0);
  const double v = _d->viewport.mainAxisExtent();
  // The item at a scroll offset, by the laid-out rows where there are some.
  auto itemAt = [this, last](double offset) -> std::size_t {
    const auto child = _d->list.extentManager().itemAtOffset(std::max(0.0, offset));
    if (!child) return last;
    return std::min(last, _d->itemOf(*child));
  };
  switch (event->key()) {
    case Qt::Key_Up:
      setCurrentIndex(_d->current ? (current == 0 ? 0 : current - 1) : 0);
      break;
    case Qt::Key_Down:
      setCurrentIndex(_d->current ? std::min(last, current + 1) : 0);
      break;
    case Qt::Key_PageUp:
      userScrollTo(_d->viewport.pixels() - v);
      setCurrentIndex(itemAt(_d->viewport.pixels()));
      break;
    case Qt::Key_PageDown:
      userScrollTo(_d->viewport.pixels() + v);
      setCurrentIndex(itemAt(_d->viewport.pixels() + v - 1));
      break;
    case Qt::Key_Home:
      userScrollTo(0);
      setCurrentIndex(0);
      break;
    case Qt::Key_End:
      // The end moves as the rows near it are measured; follow it until it settles.
      _d->userScrollFrame = FrameClock::instance().frameCount();
      for (int i = 0; i < 4; ++i) scrollTo(_d->viewport.maxScrollExtent());
      setCurrentIndex(last);
      reportScrollEnd();
      break;
    default:
      return QAbstractScrollArea::keyPressEvent(event);
  }
  event->accept();
}

bool BriselListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) layoutNow();
  return QAbstractScrollArea::viewportEvent(event);
}

void BriselListView::paintEvent(QPaintEvent*) {
  if (!_d->current || !_d->theme || !hasFocus()) return;
  QWidget* row = rowOf(*_d->current);
  if (!row || !row->isVisible()) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_d->theme->colorScheme().secondaryContainer.toQColor());
  p.drawRoundedRect(QRectF(row->geometry()).adjusted(4, 1, -4, -1), kHighlightRadius, kHighlightRadius);
}

}  // namespace brisel
