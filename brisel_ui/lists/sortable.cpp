#include "brisel_ui/lists/sortable.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTimer>
#include <limits>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

struct SortStyle {
  std::chrono::milliseconds enter{650};
  std::chrono::milliseconds leave{420};
  std::chrono::milliseconds carry{200};
  double handleCircle = 40;
  double liftedAlpha = 0.16;
  double focusedAlpha = 0.12;
  double gripWidth = 16;
  double gripGap = 5;
  double gripStroke = 2;
};
constexpr SortStyle kSort;

const Curve& handleSpring() {
  static const SpringCurve curve(SpringDescription::fromDuration(0.35, 0.55), 0.65);
  return curve;
}

double window(double a, double b, const Curve& curve, double x) { return Interval(a, b, curve).transform(std::clamp(x, 0.0, 1.0)); }

ReorderableList* enclosingList(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* list = dynamic_cast<ReorderableList*>(p)) return list;
  return nullptr;
}

bool isSelectKey(int key) {
  const auto& keys = remoteSelectKeys();
  return key == Qt::Key_Space || std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::optional<SortableItemRecord> sortableItemOf(ScopeWatcher& watcher) {
  const SortableItemRecord* record = detail::SortableItemScope::maybeOf(watcher);
  return record ? std::optional(*record) : std::nullopt;
}

SortableSlotProgress sortableSlotProgress(double v, bool sorting) {
  if (sorting)
    return {.trailingScale = 1 - window(0, 0.2, curves::kEaseIn, v),
            .handleProgress = handleSpring().transform(std::clamp(v, 0.0, 1.0)),
            .widthBlend = window(0, 0.5, curves::kEaseOutCubic, v)};
  return {.trailingScale = window(0.4, 1.0, curves::kEaseOutBack, 1 - v),
          .handleProgress = window(0.55, 1.0, curves::kEaseOut, v),
          .widthBlend = 1 - window(0.2, 0.8, curves::kEaseInOutCubic, 1 - v)};
}

// ---- trailing slot

struct SortableTrailing::Private {
  QWidget* child = nullptr;
  QPointer<SortHandle> handle;
  ScopeWatcher* watcher = nullptr;
  WidgetTickerProvider* tickers = nullptr;
  std::unique_ptr<AnimationController> controller;
  korvel::Subscription ticks;
  korvel::Subscription status;
  SortableItemRecord item;
  QPixmap snapshot;
  std::optional<double> layoutBlend;
};

SortableTrailing::SortableTrailing(QWidget* child, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->child = child;
  if (child) child->setParent(this);
  d->tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
  d->watcher = new ScopeWatcher(this, [this] {
    // Not yet in its row: the first record it reads is the one of the row it is placed in, so
    // that a row made in sort mode starts there rather than animating into it.
    if (!parentWidget()) return;
    const SortableItemRecord next = sortableItemOf(*d->watcher).value_or(SortableItemRecord{});
    const bool changed = next.sorting != d->item.sorting;
    d->item = next;
    if (!d->controller) {
      d->controller = std::make_unique<AnimationController>(*d->tickers, 650ms, next.sorting ? 1 : 0);
      d->ticks = d->controller->addListener([this] {
        const double blend = progress().widthBlend;
        if (d->layoutBlend && *d->layoutBlend != blend) updateGeometry();
        resizeEvent(nullptr);
        update();
      });
      d->status = d->controller->addStatusListener([this](AnimationStatus s) {
        if (s == AnimationStatus::completed || s == AnimationStatus::dismissed) resizeEvent(nullptr);
      });
    } else if (changed) {
      if (d->child) d->snapshot = d->child->grab();
      const auto duration = motionDurationOf(next.sorting ? kSort.enter : kSort.leave);
      d->controller->animateTo(next.sorting ? 1 : 0, duration);
    }
    resizeEvent(nullptr);
  });
  d->watcher->refreshNow();
}

SortableTrailing::~SortableTrailing() {
  d->ticks = {};
  d->status = {};
  d->controller.reset();
}

double SortableTrailing::value() const { return d->controller ? d->controller->value() : 0; }
bool SortableTrailing::sorting() const { return d->item.sorting; }
QWidget* SortableTrailing::handle() const { return d->handle; }
SortableSlotProgress SortableTrailing::progress() const { return sortableSlotProgress(value(), d->item.sorting); }

QSize SortableTrailing::sizeHint() const {
  const QSize trailing = d->child ? d->child->sizeHint() : QSize(0, 0);
  if (!d->handle) return trailing;
  const QSize handle = d->handle->sizeHint();
  const double blend = progress().widthBlend;
  return {int(std::round(trailing.width() + (handle.width() - trailing.width()) * blend)),
          std::max(trailing.height(), handle.height())};
}

void SortableTrailing::resizeEvent(QResizeEvent*) {
  const bool running = d->controller && d->controller->isAnimating();
  const bool wantHandle = d->item.sorting || running;
  if (wantHandle && !d->handle) {
    d->handle = new SortHandle(this);
    d->handle->show();
    updateGeometry();
  } else if (!wantHandle && d->handle) {
    delete d->handle;
    updateGeometry();
  }
  const SortableSlotProgress p = progress();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (d->child) {
    const QSize s = d->child->sizeHint().boundedTo(size());
    d->child->setGeometry(rtl ? 0 : width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    // Shown live only at rest outside sort mode; a picture of it scales meanwhile.
    d->child->setVisible(!d->item.sorting && !running);
  }
  if (d->handle) {
    const QSize s = d->handle->sizeHint();
    const double x0 = rtl ? 0 : width() - s.width();
    const double slide = (rtl ? -1 : 1) * (1 - p.handleProgress) * s.width();
    d->handle->setGeometry(int(std::round(x0 + slide)), (height() - s.height()) / 2, s.width(), s.height());
  }
  const QSize trailing = d->child ? d->child->sizeHint() : QSize(0, 0);
  d->layoutBlend = d->handle && trailing.width() != d->handle->sizeHint().width()
                       ? std::optional(p.widthBlend)
                       : std::nullopt;
  update();
}

void SortableTrailing::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  QWidget::changeEvent(event);
}

void SortableTrailing::paintEvent(QPaintEvent*) {
  if (!d->child || d->child->isVisible() || d->snapshot.isNull()) return;
  const double s = progress().trailingScale;
  if (s <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = d->child->geometry();
  painter.translate(box.x() + box.width() / 2 * (1 - s), box.y() + box.height() / 2 * (1 - s));
  painter.scale(s, s);
  painter.drawPixmap(QRectF(QPointF(0, 0), box.size()), d->snapshot, QRectF(d->snapshot.rect()));
}

// ---- handle

struct SortHandle::Private {
  ScopeWatcher* watcher = nullptr;
  WidgetTickerProvider* tickers = nullptr;
  std::unique_ptr<AnimationController> fill;
  korvel::Subscription fillTicks;
  int index = 0;
  bool focused = false;
  bool lifted = false;
  Color onSurface;
  Color primary;
  Color muted;
};

SortHandle::SortHandle(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  setFocusPolicy(Qt::StrongFocus);
  d->tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
  d->fill = std::make_unique<AnimationController>(*d->tickers, 200ms);
  d->fillTicks = d->fill->addListener([this] { update(); });
  setCursor(Qt::OpenHandCursor);
  d->watcher = new ScopeWatcher(this, [this] {
    const int before = d->index;
    d->index = sortableItemOf(*d->watcher).value_or(SortableItemRecord{}).index;
    const ColorScheme& scheme = Theme::colorSchemeOf(*d->watcher);
    d->onSurface = scheme.onSurface;
    d->primary = scheme.primary;
    d->muted = scheme.onSurfaceVariant;
    setAccessibleName(Localizations::of(*d->watcher).sort());
    if (before != d->index && d->focused) {
      // Keep the carried row in view, once the list has placed it.
      const KeepVisibleAt keep = d->index > before ? KeepVisibleAt::end : KeepVisibleAt::start;
      FrameClock::instance().addPostFrameCallback([self = QPointer<SortHandle>(this), keep] {
        if (self) ensureVisibleAnimated(self, keep, motionDurationOf(kSort.carry));
      });
    }
    update();
  });
  d->watcher->refreshNow();
}

SortHandle::~SortHandle() {
  d->fillTicks = {};
  d->fill.reset();
}

void SortHandle::refreshFill() {
  const double alpha = d->lifted ? kSort.liftedAlpha : d->focused ? kSort.focusedAlpha : 0;
  if (d->fill->value() != alpha) d->fill->animateTo(alpha, motionDurationOf(200ms));
  update();
}

int SortHandle::index() const { return d->index; }
bool SortHandle::lifted() const { return d->lifted; }
bool SortHandle::focusedNow() const { return d->focused; }
double SortHandle::fillAlpha() const { return d->fill->value(); }

void SortHandle::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (isSelectKey(key)) {
    if (!event->isAutoRepeat()) {
      d->lifted = !d->lifted;
      refreshFill();
    }
    event->accept();
    return;
  }
  if (!d->lifted) return event->ignore();
  if (key == Qt::Key_Escape) {
    d->lifted = false;
    refreshFill();
    return event->accept();
  }
  int step = 0;
  if (key == Qt::Key_Up) step = -1;
  else if (key == Qt::Key_Down) step = 1;
  else if (key != Qt::Key_Left && key != Qt::Key_Right) return event->ignore();
  event->accept();
  ReorderableList* list = enclosingList(this);
  if (step == 0 || !list) return;
  // The row may have moved since the last refresh: take the index it has now.
  d->watcher->refreshNow();
  const int target = d->index + step;
  if (target >= 0 && target < list->itemCount()) list->reorder(d->index, target);
}

void SortHandle::keyReleaseEvent(QKeyEvent* event) {
  if (isSelectKey(event->key())) event->accept();
  else event->ignore();
}

void SortHandle::focusInEvent(QFocusEvent* event) {
  d->focused = true;
  refreshFill();
  QWidget::focusInEvent(event);
}

void SortHandle::focusOutEvent(QFocusEvent* event) {
  d->focused = false;
  d->lifted = false;
  refreshFill();
  QWidget::focusOutEvent(event);
}

void SortHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  ReorderableList* list = enclosingList(this);
  if (!list) return;
  // The row may have been made or moved since the last refresh: carry it from where it is now.
  d->watcher->refreshNow();
  list->startItemDrag(d->index, event->globalPosition());
}

void SortHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  const double alpha = d->fill->value();
  if (alpha > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(d->onSurface.withAlpha(int(std::round(255 * alpha))).toQColor());
    painter.drawEllipse(c, kSort.handleCircle / 2, kSort.handleCircle / 2);
  }
  QPen pen((d->lifted ? d->primary : d->muted).toQColor(), kSort.gripStroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  for (int i = -1; i <= 1; ++i) {
    const double y = c.y() + i * kSort.gripGap;
    painter.drawLine(QPointF(c.x() - kSort.gripWidth / 2, y), QPointF(c.x() + kSort.gripWidth / 2, y));
  }
}

// ---- rows and drags

namespace {

// Covers an item in sort mode: a mouse press starts the item's drag at once, a touch after a
// 500 ms hold.
class ReorderDragStartListener final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kHold{500};

  ReorderDragStartListener(QWidget* item, std::function<void(QPointF)> start) : QWidget(item), _start(std::move(start)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const auto* device = event->pointingDevice();
    const bool touch = device && device->type() != QInputDevice::DeviceType::Mouse &&
                       device->type() != QInputDevice::DeviceType::TouchPad;
    if (!touch) return _start(event->globalPosition());
    const QPointF at = event->globalPosition();
    _hold = std::make_unique<Ticker>(FrameClock::instance(), [this, at](TickerDuration elapsed) {
      if (elapsed < kHold) return;
      _hold.reset();
      _start(at);
    });
    _hold->start();
  }
  void mouseReleaseEvent(QMouseEvent*) override { _hold.reset(); }

 private:
  std::function<void(QPointF)> _start;
  std::unique_ptr<Ticker> _hold;
};

// Where the last left press went down, in global coordinates. A row lifted by a press that
// moves on starts from that point, while the press itself went to a control inside the row.
class PressTracker final : public QObject {
 public:
  static PressTracker& instance() {
    static auto* tracker = [] {
      auto* made = new PressTracker(qApp);
      qApp->installEventFilter(made);
      return made;
    }();
    return *tracker;
  }
  std::optional<QPointF> lastPress() const { return _lastPress; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) _lastPress = press->globalPosition();
    }
    return false;
  }

 private:
  using QObject::QObject;
  std::optional<QPointF> _lastPress;
};

// Runs one scroll of a scroll area's vertical bar; a child of the area.
class ScrollIntoView final : public QObject {
 public:
  explicit ScrollIntoView(QAbstractScrollArea* area)
      : QObject(area), _area(area), _tickers(new WidgetTickerProvider(area->viewport())),
        _pixels(*_tickers, std::chrono::milliseconds(0), 0, std::numeric_limits<double>::lowest(),
                std::numeric_limits<double>::max()) {
    _ticks = _pixels.addListener([this] { _area->verticalScrollBar()->setValue(int(std::lround(_pixels.value()))); });
  }
  void scrollTo(int target, std::chrono::microseconds duration) {
    if (!_pixels.isAnimating()) _pixels.setValue(_area->verticalScrollBar()->value());
    _pixels.animateTo(target, duration, curves::kEase);
  }

 private:
  QAbstractScrollArea* _area;
  WidgetTickerProvider* _tickers;
  AnimationController _pixels;
  korvel::Subscription _ticks;
};

}  // namespace

SortableItem::SortableItem(StartDrag startDrag, QWidget* parent) : QWidget(parent), _startDrag(std::move(startDrag)) {
  _item = new detail::SortableItemScope(this, {});
  _position = new ItemPositionProvider(this, ItemPosition::startAndEnd);
  _dragStart = new ReorderDragStartListener(this, [this](QPointF at) { _startDrag(this, at); });
  _dragStart->hide();
}

SortableItem::~SortableItem() = default;

void SortableItem::setChild(QWidget* child) {
  if (!adoptChild(this, _child, child, rect())) return;
  _dragStart->raise();
  updateGeometry();
  resizeEvent(nullptr);
}

int SortableItem::index() const { return _item->value().index; }

void SortableItem::setPlace(int index, int count, bool sorting) {
  _item->setValue({index, sorting});
  _position->setValue(itemPositionOf(std::size_t(std::max(index, 0)), std::size_t(std::max(count, 1))));
  // The drag-start listener is enabled while sorting.
  _dragStart->setVisible(sorting);
  _dragStart->raise();
}

void SortableItem::markAsProxy() { new ProxyDecoratorProvider(this, {.isProxy = true, .progress = 1}); }

QSize SortableItem::sizeHint() const { return _child ? _child->sizeHint() : QSize(0, 0); }
int SortableItem::heightForWidth(int width) const { return _child ? heightForWidthOf(_child, width) : 0; }

void SortableItem::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
  _dragStart->setGeometry(rect());
}

void SortableItem::setDragFromAnywhere(bool on) {
  _dragFromAnywhere = on;
  if (on) PressTracker::instance();
}

void SortableItem::mouseMoveEvent(QMouseEvent* event) {
  // Moves reach the item when the widget under the press lets them pass.
  const std::optional<QPointF> pressedAt = PressTracker::instance().lastPress();
  if (!_dragFromAnywhere || !(event->buttons() & Qt::LeftButton) || !pressedAt ||
      !rect().contains(mapFromGlobal(*pressedAt).toPoint()) ||
      (event->globalPosition() - *pressedAt).manhattanLength() < QApplication::startDragDistance())
    return event->ignore();
  _startDrag(this, *pressedAt);
}

int reorderDropIndex(int from, int count, double middle, const std::function<double(int)>& restingMiddleOf) {
  // The others in order are the indices without `from`; find how many lie above.
  int low = 0;
  int high = count - 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    const int other = mid < from ? mid : mid + 1;
    if (restingMiddleOf(other) < middle)
      low = mid + 1;
    else
      high = mid;
  }
  return std::clamp(low, 0, std::max(count - 1, 0));
}

void ensureVisibleAnimated(QWidget* target, KeepVisibleAt keep, std::chrono::microseconds duration) {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* p = target ? target->parentWidget() : nullptr; p && !area; p = p->parentWidget())
    area = qobject_cast<QAbstractScrollArea*>(p);
  if (!area || !area->viewport()->isAncestorOf(target)) return;
  const QRect r(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
  const int extent = area->viewport()->height();
  QScrollBar* bar = area->verticalScrollBar();
  int goal = bar->value();
  if (keep == KeepVisibleAt::end && r.bottom() + 1 > extent)
    goal += r.bottom() + 1 - extent;
  else if (keep == KeepVisibleAt::start && r.top() < 0)
    goal += r.top();
  goal = std::clamp(goal, bar->minimum(), bar->maximum());
  auto* scroll = childOfType<ScrollIntoView>(area, Qt::FindDirectChildrenOnly);
  if (!scroll && goal == bar->value()) return;
  if (!scroll) scroll = new ScrollIntoView(area);
  scroll->scrollTo(goal, duration);
}

// ---- list

namespace {

// The picture of a carried row, over the list: it rises as reorderable lists draw it
// (reorderProxyDecorator) while the row itself hides below it.
class LiftedRow final : public QWidget {
 public:
  LiftedRow(QWidget* row, const Color& shadowColor, QWidget* parent)
      : QWidget(parent), _picture(row->grab()),
        _shadow(reorderProxyShadow(row->size(), _picture.devicePixelRatio(), shadowColor)),
        // Room for the shadow and for the 2 % the row grows.
        _inset(int(std::ceil(_shadow.margin + 0.01 * std::max(row->width(), row->height())))),
        _lift(FrameClock::instance(), motionDurationOf(BriselReorderableListView::kProxyAnimationDuration)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    _ticks = _lift.addListener([this] { update(); });
    follow(row);
    show();
    raise();
    _lift.forward();
  }
  void follow(const QWidget* row) { setGeometry(row->geometry().adjusted(-_inset, -_inset, _inset, _inset)); }
  double lift() const { return _lift.value(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    reorderProxyDecorator(p, _picture, _shadow, QRectF(rect()).adjusted(_inset, _inset, -_inset, -_inset),
                          _lift.value());
  }

 private:
  QPixmap _picture;
  ProxyShadow _shadow;
  int _inset;
  AnimationController _lift;
  korvel::Subscription _ticks;
};

}  // namespace

struct SortableList::Private {
  std::vector<SortableItem*> hosts;
  std::vector<QWidget*> rows;
  bool sorting = false;
  std::function<void(int, int)> onReorder;
  bool dragFromRows = false;
  ScopeWatcher* watcher = nullptr;
  Color shadow;
  std::optional<int> dragged;
  std::unique_ptr<LiftedRow> lifted;
  double grabOffset = 0;
  double dragY = 0;
  // Where the pointer was last seen, so that the row stays under it while the view scrolls.
  QPointF pointer;
  std::unique_ptr<Ticker> autoScroll;
  std::optional<TickerDuration> lastTick;
  // The part of a pixel that the last frames scrolled short of a whole one.
  double scrollRemainder = 0;
  SortableList* q = nullptr;

  void followPointer();
  // How far the carried row stands out of the enclosing scroll area's viewport: positive past
  // its bottom, negative above its top, at most the row's height.
  double overhang() const;
  // A row carried against an end of the enclosing scroll area scrolls it that way, faster the
  // further the row overhangs.
  void syncAutoScroll();

  void refreshScopes() {
    const int n = int(hosts.size());
    rows.clear();
    for (int i = 0; i < n; ++i) {
      hosts[std::size_t(i)]->setPlace(i, n, sorting);
      rows.push_back(hosts[std::size_t(i)]->child());
    }
  }
};

namespace {

QAbstractScrollArea* enclosingScrollArea(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
  return nullptr;
}

}  // namespace

void SortableList::Private::followPointer() {
  if (!dragged) return;
  const QPointF local = q->mapFromGlobal(pointer);
  dragY = std::clamp(local.y() - grabOffset, 0.0, double(std::max(0, q->height() - 1)));
  hosts[std::size_t(*dragged)]->move(0, int(std::round(dragY)));
  if (lifted) lifted->follow(hosts[std::size_t(*dragged)]);
}

double SortableList::Private::overhang() const {
  QAbstractScrollArea* area = dragged ? enclosingScrollArea(q) : nullptr;
  if (!area) return 0;
  const QWidget* row = hosts[std::size_t(*dragged)];
  const double top = row->mapTo(area->viewport(), QPoint(0, 0)).y();
  const double bottom = top + row->height();
  const double extent = area->viewport()->height();
  if (bottom > extent) return std::min(bottom - extent, double(row->height()));
  if (top < 0) return -std::min(-top, double(row->height()));
  return 0;
}

void SortableList::Private::syncAutoScroll() {
  QAbstractScrollArea* area = dragged ? enclosingScrollArea(q) : nullptr;
  const double by = area ? overhang() : 0;
  const QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
  // At the end it would scroll towards, there is nothing to move.
  const bool needed = bar && ((by > 0 && bar->value() < bar->maximum()) || (by < 0 && bar->value() > bar->minimum()));
  if (!needed) {
    autoScroll.reset();
    lastTick.reset();
    scrollRemainder = 0;
    return;
  }
  if (autoScroll) return;
  autoScroll = std::make_unique<Ticker>(FrameClock::instance(), [this](TickerDuration elapsed) {
    const double dt = lastTick ? std::chrono::duration<double>(elapsed - *lastTick).count() : 0;
    lastTick = elapsed;
    QAbstractScrollArea* scrolled = enclosingScrollArea(q);
    if (!dragged || !scrolled || dt <= 0) return;
    QScrollBar* bar = scrolled->verticalScrollBar();
    const int before = bar->value();
    scrollRemainder += overhang() * BriselReorderableListView::kAutoScrollVelocityScalar * dt;
    const int step = int(scrollRemainder);
    scrollRemainder -= step;
    bar->setValue(before + step);
    if (step != 0 && bar->value() == before) {
      // Nothing moves: the ticker stops, though not from inside its own callback.
      QTimer::singleShot(0, q, [this] { syncAutoScroll(); });
      return;
    }
    followPointer();
  });
  autoScroll->start();
}

SortableList::SortableList(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  d->q = this;
  d->watcher = new ScopeWatcher(this, [this] {
    d->shadow = reorderProxyShadowColor(Theme::colorSchemeOf(*d->watcher));
    const bool sorting = SortModeScope::sortingOf(*d->watcher);
    if (sorting == d->sorting) return;
    d->sorting = sorting;
    d->refreshScopes();
  });
  d->watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SortableList::~SortableList() = default;

void SortableList::setRows(std::vector<QWidget*> rows) {
  for (SortableItem* h : d->hosts) delete h;
  d->hosts.clear();
  for (QWidget* row : rows) {
    auto* host = new SortableItem(
        [this](SortableItem* host, QPointF at) {
          const auto it = std::find(d->hosts.begin(), d->hosts.end(), host);
          if (it != d->hosts.end()) startItemDrag(int(it - d->hosts.begin()), at);
        },
        this);
    host->setChild(row);
    host->setDragFromAnywhere(d->dragFromRows);
    host->show();
    d->hosts.push_back(host);
  }
  d->refreshScopes();
  updateGeometry();
  resizeEvent(nullptr);
}

const std::vector<QWidget*>& SortableList::rows() const { return d->rows; }

bool SortableList::sorting() const { return d->sorting; }
void SortableList::setOnReorder(std::function<void(int, int)> onReorder) { d->onReorder = std::move(onReorder); }
void SortableList::setDragFromRows(bool on) {
  d->dragFromRows = on;
  for (SortableItem* host : d->hosts) host->setDragFromAnywhere(on);
}
int SortableList::itemCount() const { return int(d->hosts.size()); }
std::optional<int> SortableList::draggedIndex() const { return d->dragged; }
double SortableList::liftProgress() const { return d->lifted ? d->lifted->lift() : 0; }

void SortableList::reorder(int from, int to) {
  const int n = itemCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  SortableItem* moved = d->hosts[std::size_t(from)];
  d->hosts.erase(d->hosts.begin() + from);
  d->hosts.insert(d->hosts.begin() + to, moved);
  d->refreshScopes();
  resizeEvent(nullptr);
  if (d->onReorder) d->onReorder(from, to);
}

void SortableList::startItemDrag(int index, QPointF globalPosition) {
  if (index < 0 || index >= itemCount() || d->dragged) return;
  d->dragged = index;
  const QPointF local = mapFromGlobal(globalPosition);
  d->grabOffset = local.y() - d->hosts[std::size_t(index)]->y();
  d->dragY = d->hosts[std::size_t(index)]->y();
  d->pointer = globalPosition;
  SortableItem* host = d->hosts[std::size_t(index)];
  host->raise();
  d->lifted = std::make_unique<LiftedRow>(host, d->shadow, this);
  // The hidden row's focus stays with the list rather than moving on to the next row.
  if (host->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  host->hide();
  grabMouse(Qt::ClosedHandCursor);
}

void SortableList::mouseMoveEvent(QMouseEvent* event) {
  if (!d->dragged) return;
  d->pointer = event->globalPosition();
  d->followPointer();
  d->syncAutoScroll();
}

void SortableList::mouseReleaseEvent(QMouseEvent*) {
  if (!d->dragged) return;
  releaseMouse();
  const int from = *d->dragged;
  d->dragged.reset();
  d->lifted.reset();
  d->hosts[std::size_t(from)]->show();
  d->syncAutoScroll();
  const double middle = d->dragY + d->hosts[std::size_t(from)]->height() / 2.0;
  const int to = reorderDropIndex(from, itemCount(), middle, [this](int i) {
    const QWidget* h = d->hosts[std::size_t(i)];
    return h->y() + h->height() / 2.0;
  });
  if (to != from) reorder(from, to);
  else resizeEvent(nullptr);
}

QSize SortableList::sizeHint() const {
  int w = 0;
  for (const SortableItem* h : d->hosts) w = std::max(w, h->sizeHint().width());
  return {w, heightForWidth(std::max(w, width()))};
}

int SortableList::heightForWidth(int width) const {
  int y = 0;
  for (const SortableItem* h : d->hosts) y += h->heightForWidth(width);
  return y;
}

void SortableList::resizeEvent(QResizeEvent*) {
  int y = 0;
  for (std::size_t i = 0; i < d->hosts.size(); ++i) {
    SortableItem* h = d->hosts[i];
    const int rowHeight = h->heightForWidth(width());
    if (!(d->dragged && std::size_t(*d->dragged) == i))
      h->setGeometry(0, y, width(), rowHeight);
    else
      h->resize(width(), rowHeight);
    y += rowHeight;
  }
}

}  // namespace brisel
