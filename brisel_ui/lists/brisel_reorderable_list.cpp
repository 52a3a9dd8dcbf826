#include "brisel_ui/lists/brisel_reorderable_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct ProxyStyle {
  double radius = 16;
  double shadowAlpha = 0.24;
  double blur = 12;
  QPointF offset{0, 4};
  // The lifted row grows this much, with its shadow, along the lift eased in and out.
  double scale = 1.02;
};
constexpr ProxyStyle kProxy;
// How long the rows that a lifted row passes take to move aside.
constexpr std::chrono::milliseconds kMoveAside{250};

int heightOf(const QWidget* w, int width) {
  if (w->hasHeightForWidth()) return w->heightForWidth(width);
  return std::max({w->sizeHint().height(), w->minimumHeight(), 0});
}

// One slot of the list: an item's row host, or the header or footer lent to it while the
// slot stands at the list's start or end.
class ReorderSlot final : public QWidget {
 public:
  ReorderSlot(QWidget* owner, SortableItem* host, QWidget* parent)
      : QWidget(parent), _owner(owner), _host(host) {
    host->setParent(this);
  }
  // The host dies with the slot: showing it would ask a half-destroyed list for sizes.
  ~ReorderSlot() override { _returnLent(); }

  SortableItem* host() const { return _host; }
  void lend(QWidget* w) {
    if (_lent == w) return;
    giveBack();
    _lent = w;
    w->setParent(this);
    w->show();
    _host->hide();
    resizeEvent(nullptr);
  }
  void giveBack() {
    _returnLent();
    _host->show();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightOf(_lent ? _lent.data() : _host, width); }
  QSize sizeHint() const override { return (_lent ? _lent.data() : _host)->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override { (_lent ? _lent.data() : static_cast<QWidget*>(_host))->setGeometry(rect()); }

 private:
  void _returnLent() {
    if (_lent && _lent->parentWidget() == this) {
      _lent->hide();
      _lent->setParent(_owner);
    }
    _lent = nullptr;
  }

  QWidget* _owner;
  SortableItem* _host;
  // Guarded: the list deletes a footer it replaces while a slot still shows it.
  QPointer<QWidget> _lent;
};

// Paints the lifted row over the list's rows; takes no input.
class ProxyLayer final : public QWidget {
 public:
  explicit ProxyLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  std::function<void(QPainter&)> paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p);
  }
};

}  // namespace

struct BriselReorderableListView::Private {
  BriselReorderableListView* q = nullptr;
  BriselListView* list = nullptr;
  ProxyLayer* layer = nullptr;
  ScopeWatcher* watcher = nullptr;
  RowFactory factory;
  RowBinder binder;
  ProxyDecorator decorator;
  std::function<void(int, int)> onReorder;
  QWidget* header = nullptr;
  QWidget* footer = nullptr;
  QPointer<ListScrollController> controller;
  std::size_t count = 0;
  bool sorting = false;
  bool dragFromRows = false;
  Color shadow;

  struct Drag {
    int from = 0;
    // Where the lifted item's empty slot stands now; the items between move aside.
    int gap = 0;
    QPixmap picture;
    // The lifted row's shadow alone, drawn once; it shows as the row rises.
    QPixmap shadow;
    double margin = 0;
    QSizeF size;
    // The slot's start edge in the viewport: the rows stand inside the list's side padding.
    double left = 0;
    // The pointer's height in the viewport and where on the row it holds it.
    double pointerY = 0;
    double grip = 0;
    // Released: the picture flies from `releaseTop` into the slot of the item, now at `gap`.
    bool dropped = false;
    double releaseTop = 0;
  };
  std::optional<Drag> drag;
  // Rises 0 … 1 when a row is lifted and sinks back during the drop flight.
  std::unique_ptr<AnimationController> lift;
  korvel::Subscription liftListener;
  korvel::Subscription liftStatus;
  std::unique_ptr<Ticker> autoScroll;
  std::optional<TickerDuration> lastTick;

  std::size_t lead() const { return header ? 1 : 0; }
  std::size_t listIndexOf(int item) const { return lead() + std::size_t(item); }
  std::size_t listCount() const { return lead() + count + (footer ? 1 : 0); }

  // The item shown at a place of the list: during a drag the lifted item stands at the gap.
  int itemAt(int place) const {
    if (!drag || drag->gap == drag->from) return place;
    const auto [from, gap] = std::pair(drag->from, drag->gap);
    if (place == gap) return from;
    if (from < gap && place >= from && place < gap) return place + 1;
    if (gap < from && place > gap && place <= from) return place - 1;
    return place;
  }

  void bind(QWidget* w, std::size_t index) {
    auto* slot = static_cast<ReorderSlot*>(w);
    if (header && index == 0) return slot->lend(header);
    if (footer && index == listCount() - 1) return slot->lend(footer);
    slot->giveBack();
    const int item = itemAt(int(index - lead()));
    slot->host()->setPlace(item, int(count), sorting);
    if (binder && slot->host()->child()) binder(slot->host()->child(), std::size_t(item));
  }

  // The item a slot host shows now.
  // Where an item stands during a drag, the inverse of itemAt.
  int placeOf(int item) const {
    if (!drag) return item;
    const auto [from, gap] = std::pair(drag->from, drag->gap);
    if (item == from) return gap;
    if (from < gap && item > from && item <= gap) return item - 1;
    if (gap < from && item >= gap && item < from) return item + 1;
    return item;
  }

  // The empty slot goes where the lifted row would drop now, by the rule of the plain sortable
  // list (the others' middles as they stood before the drag), and the rows between move aside.
  void followPointer() {
    if (!drag || drag->dropped) return;
    const auto [from, gap] = std::pair(drag->from, drag->gap);
    const double lifted = list->itemPlacement(listIndexOf(gap)).second;
    const double middle = list->pixels() + proxyRect().center().y();
    const int target = reorderDropIndex(from, int(count), middle, [&](int item) {
      const int place = placeOf(item);
      const auto [offset, extent] = list->itemPlacement(listIndexOf(place));
      return offset - (place > gap ? lifted : 0) + (item > from ? lifted : 0) + extent / 2;
    });
    if (target == gap) return;
    drag->gap = target;
    list->animateRowMoves(
        [&] {
          list->setPlaceholderItem(listIndexOf(target));
          list->moveItem(listIndexOf(gap), listIndexOf(target));
        },
        kMoveAside);
  }

  std::optional<int> itemOf(const SortableItem* host) const {
    const auto live = list->liveItems();
    if (!live) return std::nullopt;
    for (std::size_t i = std::max(live->first, lead()); i <= live->second && i < lead() + count; ++i) {
      const auto* slot = static_cast<ReorderSlot*>(list->rowOf(i));
      if (slot && slot->host() == host) return int(i - lead());
    }
    return std::nullopt;
  }

  double liftValue() const { return lift ? lift->value() : 0; }

  QRectF proxyRect() const {
    if (!drag) return {};
    if (!drag->dropped) return {QPointF(drag->left, drag->pointerY - drag->grip), drag->size};
    // The slot is followed as it stands now, so a scroll during the flight still lands it.
    const double slot = list->itemPlacement(listIndexOf(drag->gap)).first - list->pixels();
    const double t = curves::kEaseOut.transform(liftValue());
    return {QPointF(drag->left, slot + (drag->releaseTop - slot) * t), drag->size};
  }

  // Makes a copy of the item's row that draws itself as a lifted copy, and takes its picture.
  QPixmap pictureOf(int item, QSize size) {
    auto* host = new SortableItem([](SortableItem*, QPointF) {}, q);
    host->markAsProxy();
    host->setAttribute(Qt::WA_TransparentForMouseEvents);
    host->setPlace(item, int(count), sorting);
    if (factory) host->setChild(factory(host));
    if (binder && host->child()) binder(host->child(), std::size_t(item));
    // Shown, out of sight: widgets made before the row reached the list read their scopes
    // (the theme among them) again when they are shown.
    host->setGeometry(QRect(QPoint(-size.width() - 1000, 0), size));
    host->show();
    // The row reads its scopes (proxy, place) on the refreshes they scheduled, and lays out
    // what they brought (the sort handle) on the resizes and refreshes that follow.
    for (int round = 0; round < 2; ++round) {
      QCoreApplication::sendPostedEvents();
      host->grab();
    }
    QCoreApplication::sendPostedEvents();
    const QPixmap picture = host->grab();
    delete host;
    return picture;
  }

  // The lifted row's shadow, drawn once when the drag starts.
  void decorate() {
    const ProxyShadow made = reorderProxyShadow(drag->size, drag->picture.devicePixelRatio(), shadow);
    drag->shadow = made.picture;
    drag->margin = made.margin;
  }

  void paintProxy(QPainter& p) {
    if (!drag) return;
    const QRectF r = proxyRect();
    if (decorator) return decorator(p, drag->picture, r, liftValue());
    reorderProxyDecorator(p, drag->picture, {.picture = drag->shadow, .margin = drag->margin}, r, liftValue());
  }

  // The lift runs on the frame clock; with motion reduced it is at its end at once.
  void startLift() {
    lift = std::make_unique<AnimationController>(FrameClock::instance(), motionDurationOf(kProxyAnimationDuration));
    liftListener = lift->addListener([this] { layer->update(); });
    // The controller cannot go from inside its own callback: the landing runs right after.
    liftStatus = lift->addStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::dismissed) QTimer::singleShot(0, q, [this] { finishDropIfLanded(); });
    });
    lift->forward();
  }

  void finishDropIfLanded() {
    if (drag && drag->dropped && lift->status() == AnimationStatus::dismissed) finishDrop();
  }

  // The picture has landed: the row shows again in its slot.
  void finishDrop() {
    endDrag();
    list->itemsChanged();
  }

  // How far the picture reaches past an end of the view: positive past the bottom.
  double overhang() const {
    const QRectF r = proxyRect();
    const double extent = list->viewport()->height();
    if (r.bottom() > extent) return std::min(r.bottom() - extent, r.height());
    if (r.top() < 0) return -std::min(-r.top(), r.height());
    return 0;
  }

  // The auto-scroll runs only while the picture overhangs: a row held still inside the view
  // asks for no frames.
  void syncAutoScroll() {
    const double by = drag && !drag->dropped ? overhang() : 0;
    // At the end it would scroll towards, there is nothing to move either.
    const bool needed = (by > 0 && !list->sliverViewport().atEnd()) || (by < 0 && list->pixels() > 0);
    if (!needed) {
      autoScroll.reset();
      lastTick.reset();
      return;
    }
    if (autoScroll) return;
    autoScroll = std::make_unique<Ticker>(FrameClock::instance(), [this](TickerDuration e) { autoScrollTick(e); });
    autoScroll->start();
  }

  // While the picture overhangs an end of the view the list scrolls that way, faster the
  // further it overhangs.
  void autoScrollTick(TickerDuration elapsed) {
    const double dt = lastTick ? std::chrono::duration<double>(elapsed - *lastTick).count() : 0;
    lastTick = elapsed;
    if (!drag || drag->dropped || dt <= 0) return;
    const double by = overhang();
    const double before = list->pixels();
    if (by != 0) list->userScrollTo(before + by * kAutoScrollVelocityScalar * dt);
    if (list->pixels() == before) {
      // Nothing moves: the ticker stops, though not from inside its own callback.
      QTimer::singleShot(0, q, [this] { syncAutoScroll(); });
      return;
    }
    followPointer();
    showLayer();
  }

  // Rows made during the drag stack above the layer: it goes back on top.
  void showLayer() {
    layer->raise();
    layer->update();
  }

  void endDrag() {
    drag.reset();
    liftListener = {};
    liftStatus = {};
    lift.reset();
    autoScroll.reset();
    lastTick.reset();
    list->setPlaceholderItem(std::nullopt);
    layer->hide();
  }
};

BriselReorderableListView::BriselReorderableListView(QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->q = this;
  d->list = new BriselListView(this);
  d->layer = new ProxyLayer(d->list->viewport());
  d->layer->hide();
  d->layer->paint = [this](QPainter& p) { d->paintProxy(p); };
  d->list->setRowFactory([this](QWidget* parent) -> QWidget* {
    auto* host = new SortableItem([this](SortableItem* host, QPointF at) {
      if (const auto item = d->itemOf(host)) startItemDrag(*item, at);
    });
    host->setDragFromAnywhere(d->dragFromRows);
    // A row made while the list sorts starts in sort mode rather than animating into it.
    host->setPlace(0, int(d->count), d->sorting);
    if (d->factory) host->setChild(d->factory(host));
    return new ReorderSlot(this, host, parent);
  });
  d->list->setRowBinder([this](QWidget* row, std::size_t index) { d->bind(row, index); });
  d->watcher = new ScopeWatcher(this, [this] {
    d->shadow = reorderProxyShadowColor(Theme::colorSchemeOf(*d->watcher));
    const bool sorting = SortModeScope::sortingOf(*d->watcher);
    if (sorting == d->sorting) return;
    d->sorting = sorting;
    d->list->itemsChanged();
  });
  d->watcher->refreshNow();
}

BriselReorderableListView::~BriselReorderableListView() = default;

void BriselReorderableListView::setRowFactory(RowFactory factory) { d->factory = std::move(factory); }
void BriselReorderableListView::setRowBinder(RowBinder binder) { d->binder = std::move(binder); }

void BriselReorderableListView::setItemCount(std::size_t count) {
  d->count = count;
  d->list->setItemCount(d->listCount());
  d->list->itemsChanged();
}

void BriselReorderableListView::setOnReorder(std::function<void(int, int)> onReorder) {
  d->onReorder = std::move(onReorder);
}
void BriselReorderableListView::setProxyDecorator(ProxyDecorator decorator) { d->decorator = std::move(decorator); }

void BriselReorderableListView::setDragFromRows(bool on) {
  if (on == d->dragFromRows) return;
  d->dragFromRows = on;
  // The hosts carry no meta-object of their own: findChildren<SortableItem*> would match any widget.
  for (QWidget* child : d->list->findChildren<QWidget*>())
    if (auto* host = dynamic_cast<SortableItem*>(child)) host->setDragFromAnywhere(on);
}

bool BriselReorderableListView::dragFromRows() const { return d->dragFromRows; }

Color reorderProxyShadowColor(const ColorScheme& scheme) { return scheme.shadow.withOpacity(kProxy.shadowAlpha); }

ProxyShadow reorderProxyShadow(QSizeF rowSize, qreal ratio, const Color& color) {
  const BoxShadows shadows{{.color = color, .offset = kProxy.offset, .blurRadius = kProxy.blur}};
  const double margin = std::ceil(shadowsExtent(shadows));
  const QSizeF outer = rowSize + QSizeF(2 * margin, 2 * margin);
  ProxyShadow made{.picture = QPixmap((outer * ratio).toSize()), .margin = margin};
  made.picture.setDevicePixelRatio(ratio);
  made.picture.fill(Qt::transparent);
  QPainter p(&made.picture);
  p.setRenderHint(QPainter::Antialiasing);
  detail::paintGlassShadows(p, QRectF(QPointF(margin, margin), rowSize), CornerRadii::circular(kProxy.radius), shadows);
  return made;
}

void reorderProxyDecorator(QPainter& p, const QPixmap& row, const ProxyShadow& shadow, const QRectF& rect,
                           double lift) {
  const double risen = curves::kEaseInOut.transform(lift);
  const double scale = 1 + (kProxy.scale - 1) * risen;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.translate(rect.center());
  p.scale(scale, scale);
  p.translate(-rect.center());
  if (!shadow.picture.isNull()) {
    p.setOpacity(risen);
    p.drawPixmap(rect.topLeft() - QPointF(shadow.margin, shadow.margin), shadow.picture);
    p.setOpacity(1);
  }
  p.drawPixmap(rect.topLeft(), row);
  p.restore();
}

void BriselReorderableListView::setHeader(QWidget* header) {
  delete d->header;
  d->header = header;
  if (header) {
    header->setParent(this);
    header->hide();
  }
  setItemCount(d->count);
}

void BriselReorderableListView::setFooter(QWidget* footer) {
  delete d->footer;
  d->footer = footer;
  if (footer) {
    footer->setParent(this);
    footer->hide();
  }
  setItemCount(d->count);
}

void BriselReorderableListView::setItemExtent(std::optional<double> extent) { d->list->setItemExtent(extent); }
void BriselReorderableListView::setEstimatedItemExtent(double extent) { d->list->setEstimatedItemExtent(extent); }
void BriselReorderableListView::setCacheExtent(double extent) { d->list->setCacheExtent(extent); }
void BriselReorderableListView::itemsChanged() { d->list->itemsChanged(); }
void BriselReorderableListView::setListPadding(const QMarginsF& padding) { d->list->setPadding(padding); }

void BriselReorderableListView::setController(ListScrollController* controller) {
  if (controller == d->controller) return;
  if (d->controller && d->controller->view() == d->list) d->controller->detach();
  d->controller = controller;
  if (controller) controller->attach(*d->list);
}

ListScrollController* BriselReorderableListView::controller() const { return d->controller; }

BriselListView& BriselReorderableListView::list() const { return *d->list; }

QWidget* BriselReorderableListView::rowOf(int index) const {
  if (index < 0 || std::size_t(index) >= d->count) return nullptr;
  auto* slot = static_cast<ReorderSlot*>(d->list->rowOf(d->listIndexOf(index)));
  return slot ? slot->host()->child() : nullptr;
}

bool BriselReorderableListView::sorting() const { return d->sorting; }
std::optional<int> BriselReorderableListView::draggedIndex() const {
  return d->drag && !d->drag->dropped ? std::optional(d->drag->from) : std::nullopt;
}
QRectF BriselReorderableListView::proxyRect() const { return d->proxyRect(); }
double BriselReorderableListView::proxyLift() const { return d->liftValue(); }
bool BriselReorderableListView::dropping() const { return d->drag && d->drag->dropped; }
int BriselReorderableListView::itemCount() const { return int(d->count); }

void BriselReorderableListView::reorder(int from, int to) {
  const int n = itemCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  // The owner moves its item first, so that the rows are bound to the items' new order.
  if (d->onReorder) d->onReorder(from, to);
  d->list->moveItem(d->listIndexOf(from), d->listIndexOf(to));
}

void BriselReorderableListView::startItemDrag(int index, QPointF globalPosition) {
  if (index < 0 || index >= itemCount()) return;
  if (d->drag && !d->drag->dropped) return;
  // A row lifted while the last one still flies: that one lands at once.
  if (d->drag) d->finishDrop();
  QWidget* slot = d->list->rowOf(d->listIndexOf(index));
  if (!slot) return;
  // The lifted row's slot hides: keyboard focus inside it stays with the list rather than
  // moving on to the next row.
  if (slot->isAncestorOf(QApplication::focusWidget())) d->list->setFocus(Qt::OtherFocusReason);
  Private::Drag drag;
  drag.from = index;
  drag.gap = index;
  drag.size = slot->size();
  drag.left = slot->x();
  drag.pointerY = d->list->viewport()->mapFromGlobal(globalPosition).y();
  drag.grip = drag.pointerY - slot->y();
  drag.picture = d->pictureOf(index, slot->size());
  d->drag = std::move(drag);
  if (!d->decorator) d->decorate();
  d->list->setPlaceholderItem(d->listIndexOf(index));
  d->layer->setGeometry(d->list->viewport()->rect());
  d->layer->show();
  d->layer->raise();
  d->layer->update();
  d->startLift();
  d->syncAutoScroll();
  grabMouse(Qt::ClosedHandCursor);
}

void BriselReorderableListView::mouseMoveEvent(QMouseEvent* event) {
  if (!d->drag || d->drag->dropped) return;
  d->drag->pointerY = d->list->viewport()->mapFromGlobal(event->globalPosition()).y();
  d->followPointer();
  d->showLayer();
  d->syncAutoScroll();
}

void BriselReorderableListView::mouseReleaseEvent(QMouseEvent*) {
  if (!d->drag || d->drag->dropped) return;
  releaseMouse();
  d->followPointer();
  const int from = d->drag->from;
  const int to = d->drag->gap;
  // The owner hears of the move at the drop rather than after the flight, so a list torn
  // down meanwhile loses nothing. The rows already stand in the new order and are bound to
  // the same items by their new indices; the item's slot stays empty until its picture lands.
  d->drag->releaseTop = d->proxyRect().top();
  d->drag->from = to;
  d->drag->dropped = true;
  d->autoScroll.reset();
  d->lastTick.reset();
  if (to != from && d->onReorder) d->onReorder(from, to);
  d->list->itemsChanged();
  d->lift->reverse();
  // With motion reduced it has landed already.
  d->finishDropIfLanded();
}

void BriselReorderableListView::resizeEvent(QResizeEvent*) {
  d->list->setGeometry(rect());
  d->layer->setGeometry(d->list->viewport()->rect());
}

}  // namespace brisel
