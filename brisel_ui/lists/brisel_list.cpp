#include "brisel_ui/lists/brisel_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

constexpr auto kEmphasisDuration = std::chrono::milliseconds(120);
constexpr auto kFadeDuration = std::chrono::milliseconds(250);
constexpr int kTimeToFadeMs = 1200;
constexpr double kThumbCrossMargin = 2;
// The strip along the edge that takes the pointer for the thumb.
constexpr int kThumbHitWidth = 14;
constexpr double kHighlightRadius = 12;
// Scroll offsets closer than this to an end count as at that end.
constexpr double kScrollTolerance = 1e-10;
// Animations still running after this long do not hold the cache area back any more.
constexpr auto kSettleLimit = std::chrono::milliseconds(500);

}  // namespace

// Draws the kit thumb over the rows and takes hover and drags along the edge.
class ListThumb final : public QWidget {
 public:
  ListThumb(BriselListView& list, QWidget* parent)
      : QWidget(parent), _list(list), _tickers(new WidgetTickerProvider(this)),
        _emphasis(*_tickers, kEmphasisDuration), _presence(*_tickers, kFadeDuration, 0),
        _sheetPresence(*_tickers, kFadeDuration, 1) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    _emphasisListener = _emphasis.addListener([this] { update(); });
    _presenceListener = _presence.addListener([this] { update(); });
    _sheetPresenceListener = _sheetPresence.addListener([this] { update(); });
    _fadeTimer.setSingleShot(true);
    _fadeTimer.setInterval(kTimeToFadeMs);
    QObject::connect(&_fadeTimer, &QTimer::timeout, this, [this] {
      if (!_alwaysVisible && !_hovered && !_dragging) _presence.reverse();
    });
  }

  void setAlwaysVisible(bool visible) {
    _alwaysVisible = visible;
    if (visible) {
      _presence.setValue(1);
    } else {
      _fadeTimer.start();
    }
  }

  std::function<void(std::optional<double>)> onScrub;
  TargetPlatform platform = TargetPlatform::macOS;
  double insetTop = 0;
  double insetBottom = 0;
  bool dragging() const { return _dragging; }
  double sheetPresence() const { return _sheetPresence.value(); }

  // Inside a snap sheet the bar stays hidden until the sheet is expanded: shown at once or
  // hidden at once when it binds, faded when the sheet changes; a held thumb stays shown and
  // keeps the sheet out of the list's input. The owner unbinds before the controller goes.
  void bindSheet(ScrollController* sheet) {
    if (sheet == _sheet) return;
    releaseSheet();
    _sheetListener = {};
    _sheet = sheet;
    if (sheet) _sheetListener = sheet->addExpandedListener([this](bool) { syncSheet(); });
    _hiddenBySheet = hiddenBySheet();
    _sheetPresence.setValue(_hiddenBySheet ? 0 : 1);
  }
  double thumbCentre() const { return thumbGeometry(_metrics, insetTop, insetBottom, height()).centre; }

  void setMetrics(const ScrollbarMetrics& metrics) {
    // A scroll shows the thumb; it fades once the list rests.
    if (metrics.pixels != _metrics.pixels && !_alwaysVisible) {
      _presence.forward();
      _fadeTimer.start();
    }
    _metrics = metrics;
    update();
  }
  void setColorScheme(const ColorScheme* scheme) {
    _scheme = scheme;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_scheme || _metrics.maxScrollExtent <= _metrics.minScrollExtent) return;
    const double e = curves::kEaseOut.transform(_emphasis.value());
    const ThumbGeometry thumb = thumbGeometry(_metrics, insetTop, insetBottom, height());
    const double thickness = thumbThickness(e);
    const QRectF r(width() - kThumbCrossMargin - thickness, thumb.centre - thumb.length / 2, thickness, thumb.length);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(thumbColor(*_scheme, e, _presence.value() * _sheetPresence.value()).toQColor());
    p.drawRoundedRect(r, thickness / 2, thickness / 2);
  }
  void enterEvent(QEnterEvent*) override { setHovered(true); }
  void leaveEvent(QEvent*) override { setHovered(false); }
  void mousePressEvent(QMouseEvent* event) override {
    // A bar hidden by its sheet cannot be grabbed: the press goes on to the sheet.
    if (_hiddenBySheet) return event->ignore();
    const ThumbGeometry thumb = thumbGeometry(_metrics, insetTop, insetBottom, height());
    const double y = event->position().y();
    _dragging = true;
    // A press on the track jumps the thumb's centre there; a press on the thumb holds its grip.
    _grip = std::abs(y - thumb.centre) <= thumb.length / 2 ? y - thumb.centre : 0;
    _dragStart = _lastPointer = _lastEffective = event->position();
    _scrubSpeed = 1;
    if (_sheet) _sheet->setHeldByScrollbar(true);
    updateEmphasis();
    if (onScrub) onScrub(1.0);
    _list.userScrollTo(pixelsForThumbCentre(_metrics, insetTop, insetBottom, height(), y - _grip));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!_dragging) return;
    // Moving sideways away from the bar slows the drag down on touch platforms.
    const QPointF p = event->position();
    const double factor = scrubFactor(platform, std::abs(p.x() - _dragStart.x()));
    const QPointF effective(p.x(), _lastEffective.y() + (p.y() - _lastPointer.y()) * factor);
    _lastPointer = p;
    _lastEffective = effective;
    if (factor != _scrubSpeed) {
      _scrubSpeed = factor;
      if (onScrub) onScrub(factor);
    }
    _list.userScrollTo(pixelsForThumbCentre(_metrics, insetTop, insetBottom, height(), effective.y() - _grip));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (!_dragging) return;
    _dragging = false;
    _scrubSpeed = 1;
    updateEmphasis();
    releaseSheet();
    if (onScrub) onScrub(std::nullopt);
    syncSheet();
  }

 private:
  void setHovered(bool hovered) {
    _hovered = hovered;
    if (hovered) _presence.forward();
    if (!hovered && !_alwaysVisible) _fadeTimer.start();
    updateEmphasis();
  }
  // A controller that outlived its sheet hides nothing.
  bool hiddenBySheet() const { return !_dragging && _sheet && _sheet->bound() && !_sheet->expanded(); }
  void releaseSheet() {
    if (_sheet) _sheet->setHeldByScrollbar(false);
  }
  void syncSheet() {
    const bool hidden = hiddenBySheet();
    if (hidden == _hiddenBySheet) return;
    _hiddenBySheet = hidden;
    if (hidden)
      _sheetPresence.reverse();
    else
      _sheetPresence.forward();
  }
  void updateEmphasis() {
    if (_hovered || _dragging)
      _emphasis.forward();
    else
      _emphasis.reverse();
  }

  BriselListView& _list;
  WidgetTickerProvider* _tickers;
  AnimationController _emphasis;
  AnimationController _presence;
  korvel::Subscription _emphasisListener;
  korvel::Subscription _presenceListener;
  AnimationController _sheetPresence;
  korvel::Subscription _sheetPresenceListener;
  ScrollController* _sheet = nullptr;
  korvel::Subscription _sheetListener;
  bool _hiddenBySheet = false;
  QTimer _fadeTimer;
  bool _alwaysVisible = false;
  ScrollbarMetrics _metrics;
  const ColorScheme* _scheme = nullptr;
  bool _hovered = false;
  bool _dragging = false;
  double _grip = 0;
  QPointF _dragStart, _lastPointer, _lastEffective;
  double _scrubSpeed = 1;
};

// The hint pill beside the thumb while it is dragged: shown once placed beside the thumb,
// hidden 500 ms after the drag ends (a new drag meanwhile keeps it).
class ScrubPill final : public QObject {
 public:
  static constexpr int kHideDelayMs = 500;

  explicit ScrubPill(QWidget* parent) : QObject(parent), _pill(new ScrollbarHintPill(QString(), std::nullopt, parent)) {
    _pill->hide();
    _pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kHideDelayMs);
    QObject::connect(&_hideTimer, &QTimer::timeout, _pill, &QWidget::hide);
  }

  void scrubbing(std::optional<double> speed) {
    _hideTimer.stop();
    if (!speed) {
      _hideTimer.start();
      return;
    }
    _active = true;
    // The rate shows only while the thumb moves slower than the pointer.
    _pill->setRate(*speed < 1 ? speed : std::nullopt);
  }
  void reveal() {
    if (_active) {
      _pill->show();
      _pill->raise();
    }
  }
  void ended() { _active = false; }
  bool shown() const { return _pill->isVisible(); }
  bool active() const { return _active; }
  ScrollbarHintPill* widget() const { return _pill; }

 private:
  ScrollbarHintPill* _pill;
  QTimer _hideTimer;
  bool _active = false;
};

class BriselListView::Impl final : public SliverChildManager {
 public:
  explicit Impl(BriselListView& view)
      : view(view), list(*this, [this](std::optional<std::size_t> index, double) { return estimate(index); }) {
    viewport.addSliver(list);
    // A caller's list controller jumps the viewport directly.
    viewport.setOnNeedsLayout([this] { scheduleLayout(); });
  }

  // Children of the list: items, and gaps between them when there is spacing.
  std::size_t itemCount() const override {
    if (spacing == 0) return count;
    return count == 0 ? 0 : 2 * count - 1;
  }
  bool isGap(std::size_t child) const { return spacing != 0 && child % 2 == 1; }
  std::size_t itemOf(std::size_t child) const { return spacing != 0 ? child / 2 : child; }
  std::size_t childOf(std::size_t item) const { return spacing != 0 ? item * 2 : item; }

  double estimate(std::optional<std::size_t> child) const {
    const double base = itemExtent.value_or(estimatedItemExtent);
    if (spacing == 0) return base;
    if (!child) return 0;
    return *child % 2 == 1 ? spacing : base;
  }

  std::optional<double> layoutItem(std::size_t child, double crossAxisExtent) override {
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

  void releaseItem(std::size_t child) override {
    if (isGap(child)) return;
    const auto it = rows.find(itemOf(child));
    if (it == rows.end()) return;
    it->second.widget->hide();
    stopSlide(it->second.widget);
    pool.push_back(it->second.widget);
    rows.erase(it);
  }

  void bind(QWidget* row, std::size_t item) {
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

  // Rows just bound may still settle their look (their scopes refresh on the next turn):
  // measure them once more then, and lay out again only when one of them changed.
  void scheduleRecheck() {
    if (!freshRows || recheckScheduled) return;
    recheckScheduled = true;
    QTimer::singleShot(0, &view, [self = QPointer<BriselListView>(&view)] {
      if (self) self->_d->recheck();
    });
  }
  void recheck() {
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

  // Moves each live row to the index `to` gives its item; rows without one go to the pool.
  void remapRows(const std::function<std::optional<std::size_t>(std::size_t item)>& to) {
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

  QWidget* takeRow() {
    if (!pool.empty()) {
      QWidget* row = pool.back();
      pool.pop_back();
      return row;
    }
    return factory ? factory(view.viewport()) : nullptr;
  }

  // Every built row shows its item again and is measured anew (after items moved or changed).
  void rebindAll() {
    for (auto& [item, row] : rows) {
      bind(row.widget, item);
      row.fresh = true;
      row.extent.reset();
    }
    list.markNeedsLayout();
    scheduleLayout();
  }

  void scheduleLayout() {
    if (layoutScheduled) return;
    layoutScheduled = true;
    QTimer::singleShot(0, &view, [self = QPointer<BriselListView>(&view)] {
      if (self) self->layoutNow();
    });
  }

  void layout() {
    layoutScheduled = false;
    const QSize size = view.viewport()->size();
    const bool wasAtEnd = laidOut && viewport.atEnd();
    const double endBefore = viewport.maxScrollExtent();
    viewport.setExtent(size.height(), std::max(0.0, size.width() - padding.left() - padding.right()));
    viewport.layout();
    laidOut = true;
    // New content under a list that follows its end: the end moves as the rows near it are
    // measured, so follow it until it settles.
    const FollowEndScrollPhysics physics([this] { return shouldFollow && shouldFollow(); });
    const ScrollMetrics old{wasAtEnd ? endBefore : -1.0, endBefore};
    for (int i = 0; i < 4; ++i) {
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

  void placeRows() {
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
    thumb->setGeometry(view.viewport()->width() - kThumbHitWidth, 0, kThumbHitWidth, view.viewport()->height());
    thumb->setMetrics({viewport.pixels(), 0, viewport.maxScrollExtent(), viewport.mainAxisExtent(), false});
    placePill();
    view.viewport()->update();
  }

  void placePill() {
    if (!pill || !pill->active()) return;
    const double max = viewport.maxScrollExtent();
    const std::optional<QString> label = scrubLabel && max > 0
                                             ? scrubLabel(std::clamp(viewport.pixels() / max, 0.0, 1.0))
                                             : std::nullopt;
    ScrollbarHintPill* widget = pill->widget();
    if (!label) {
      widget->hide();
      return;
    }
    widget->setLabel(*label);
    const QSize size = widget->sizeHint();
    const double centre = scrubPillCentre(thumb->thumbCentre(), size.height(), view.viewport()->height(), bottomInset);
    const double right = view.viewport()->width() - scrubHintOffset(thumb->platform);
    widget->setGeometry(int(right) - size.width(), int(std::lround(centre - size.height() / 2.0)), size.width(),
                        size.height());
    pill->reveal();
  }

  void syncScrollBar() {
    QScrollBar* bar = view.verticalScrollBar();
    syncing = true;
    bar->setRange(0, int(std::ceil(viewport.maxScrollExtent())));
    bar->setPageStep(int(viewport.mainAxisExtent()));
    bar->setValue(int(std::lround(viewport.pixels())));
    syncing = false;
  }

  // The item's extent and offset: laid out when it is a child, else from the extents.
  std::pair<double, double> placeOf(std::size_t item) {
    const std::size_t child = childOf(item);
    const double lead = viewport.leadingPadding();
    for (const auto& c : list.children()) {
      if (c.index == child && c.offset) return {lead + *c.offset, c.extent};
    }
    ExtentManager& extents = list.extentManager();
    return {lead + extents.offsetOf(child), extents.extentList()[child]};
  }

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
  ListThumb* thumb = nullptr;
  ScrubPill* pill = nullptr;
  ScrubLabel scrubLabel;
  ScrollBehaviorKind behavior = ScrollBehaviorKind::base;
  double trackTop = 0;
  double trackBottom = 0;
  double floatingBar = 0;
  double bottomInset = 0;
  QMarginsF padding;
  void applyTrackInsets() {
    thumb->insetTop = trackTop + floatingBar;
    thumb->insetBottom = trackBottom;
    thumb->update();
  }
  bool showsBar() const { return scrollBehaviorShowsBar(behavior, thumb->platform, false); }
  std::function<void(std::optional<double>)> onScrub;
  std::function<bool()> shouldFollow;
  bool follow = false;
  std::function<void()> onLeaveEnd;
  std::function<void()> onReachEnd;
  bool followJump = false;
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
  double slideOffset(const QWidget* row) const {
    const auto it = slides.find(row);
    if (it == slides.end() || !it->second.controller->isAnimating()) return 0;
    const double o = it->second.distance * (1 - curves::kEaseOutCubic.transform(it->second.controller->value()));
    // Under half a pixel the row is drawn in its place.
    return std::abs(o) < 0.5 ? 0 : o;
  }
  void slide(QWidget* row, double distance, std::chrono::milliseconds duration) {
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
  void stopSlide(const QWidget* row) {
    const auto it = slides.find(row);
    if (it != slides.end()) it->second.controller->stop();
  }
  bool freshRows = false;
  bool recheckScheduled = false;
  // The snap sheet around the list, through a controller of the list's own.
  CreateSheetScrollController sheetScope;
  std::unique_ptr<ScrollController> sheet;

  void bindSheet(const CreateSheetScrollController& scope) {
    if (scope == sheetScope) return;
    thumb->bindSheet(nullptr);
    sheet.reset();
    sheetScope = scope;
    if (scope) sheet = scope(0);
    thumb->bindSheet(sheet.get());
  }
  std::vector<QWidget*> pool;
  std::optional<std::size_t> current;
  ThemeDataPtr theme;
  bool layoutScheduled = false;
  bool syncing = false;
  // Arrival: the cache area waits for the route and the animations around the list.
  bool waitsForArrival = false;
  bool arrivalStarted = false;
  bool arrived = false;
  double cacheExtent = SliverViewport::kDefaultCacheExtent;
  korvel::Subscription settleTimer;
  std::optional<FrameClock::TimePoint> settleStart;

  void applyCacheExtent() {
    viewport.setCacheExtent(waitsForArrival && !arrived ? 0 : cacheExtent);
    scheduleLayout();
  }

  void followArrival(bool routeMoving) {
    if (!waitsForArrival || arrivalStarted || routeMoving) return;
    arrivalStarted = true;
    settleStart = FrameClock::instance().now();
    checkSettled();
  }

  // Done once no animation asks for frames, or after the limit.
  void checkSettled() {
    FrameClock& clock = FrameClock::instance();
    if (clock.isFrameScheduled() && clock.now() - *settleStart < kSettleLimit) {
      settleTimer = clock.clock().startTimer(clock.frameInterval(), [this] { checkSettled(); });
      return;
    }
    arrived = true;
    applyCacheExtent();
  }
};

BriselListView::BriselListView(QWidget* parent) : QAbstractScrollArea(parent), _d(std::make_unique<Impl>(*this)) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  _d->thumb = new ListThumb(*this, viewport());
  _d->slideTickers = new WidgetTickerProvider(this);
  _d->pill = new ScrubPill(viewport());
  _d->thumb->onScrub = [this](std::optional<double> speed) {
    if (_d->scrubLabel) {
      _d->pill->scrubbing(speed);
      _d->placePill();
      if (!speed) _d->pill->ended();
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
    _d->followArrival(RouteMotionScope::movingOf(*_d->watcher));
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
void BriselListView::setOnScrub(std::function<void(std::optional<double>)> onScrub) { _d->onScrub = std::move(onScrub); }
bool BriselListView::scrubPillVisible() const { return _d->pill->shown(); }

void BriselListView::userScrollTo(double pixels) {
  const double before = _d->viewport.pixels();
  scrollTo(pixels);
  if (_d->viewport.pixels() < before && _d->onLeaveEnd) _d->onLeaveEnd();
  // A drag ends when the thumb is released; every other user scroll ends at once.
  if (!_d->thumb->dragging()) reportScrollEnd();
}

void BriselListView::reportScrollEnd() {
  const bool atEnd = _d->viewport.atEnd();
  if (_d->follow && !atEnd && _d->onLeaveEnd) _d->onLeaveEnd();
  if (!_d->follow && atEnd && _d->onReachEnd) _d->onReachEnd();
}

void BriselListView::setListController(ListController* controller) { _d->list.setListController(controller); }

void BriselListView::itemsChanged() {
  if (_d->keyOf && _d->indexOfKey) {
    _d->remapRows([this](std::size_t item) -> std::optional<std::size_t> {
      const auto row = _d->rows.find(item);
      if (row == _d->rows.end()) return std::nullopt;
      const auto key = _d->rowKeys.find(row->second.widget);
      return key == _d->rowKeys.end() ? std::nullopt : _d->indexOfKey(key->second);
    });
  }
  _d->rebindAll();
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
