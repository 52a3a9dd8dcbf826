#include "brisel_ui/navigation/bar_item_presence_view.h"

#include <QResizeEvent>
#include <map>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/navigation/presence_rendering.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

// Every bar item but a held one is one glass group: their panes do not see each other.
const int kBarItemGroup = 0;

const char kLayerName[] = "barItemLayer";

// The window's top layer that lifted items draw in: over everything, taking no pointer itself.
QWidget* topLayerOf(QWidget* widget) {
  QWidget* window = widget->window();
  auto* layer = window->findChild<QWidget*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly);
  if (!layer) {
    layer = new QWidget(window);
    layer->setObjectName(QLatin1String(kLayerName));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  layer->setGeometry(window->rect());
  layer->show();
  layer->raise();
  return layer;
}

// The item inside the bar items' glass group, filling it.
class GroupHolder final : public QWidget {
 public:
  explicit GroupHolder(QWidget* child) {
    new LiquidGlassGroup(this, &kBarItemGroup);
    adoptChild(this, _child, child, rect());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_child) _child->setGeometry(rect());
  }
  // The child's change of size goes on to the bar.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QPointer<QWidget> _child;
};

// The glyphs bar items show, by identity: a hand-over names the glyph it takes over by its
// address only.
std::map<const void*, std::weak_ptr<const Glyph>>& shownGlyphs() {
  static std::map<const void*, std::weak_ptr<const Glyph>> glyphs;
  return glyphs;
}

// The one BarItemGlyph of an item; none when it has none or several.
BarItemGlyph* singleGlyphOf(QWidget* item) {
  if (auto* glyph = dynamic_cast<BarItemGlyph*>(item)) return glyph;
  const std::vector<BarItemGlyph*> glyphs = childrenOfType<BarItemGlyph>(item);
  return glyphs.size() == 1 ? glyphs.front() : nullptr;
}

}  // namespace

void BarItemFilledWatch::refresh(ScopeWatcher& watcher, std::function<void()> changed) {
  BarItemPresenceState* const* state = BarItemPresenceScope::maybeOf(watcher);
  BarItemPresenceState* now = state ? *state : nullptr;
  if (now == _state) return;
  _state = now;
  bool last = value();
  _listener = _state ? _state->addListener([this, last, changed]() mutable {
    if (value() == last) return;
    last = value();
    changed();
  })
                     : korvel::Subscription();
  changed();
}

BarItemPresence::BarItemPresence(PresenceKind kind, QWidget* child, QWidget* parent)
    : QWidget(parent),
      _tickers(new WidgetTickerProvider(this)),
      _state(std::make_unique<BarItemPresenceState>(kind, *_tickers)),
      _frame(new PresenceFrame(*_state, kind == PresenceKind::item, this)),
      _child(child) {
  new BarItemPresenceScope(_frame, _state.get());
  _frame->setChild(kind == PresenceKind::held ? child : new GroupHolder(child));
  _stateListener = _state->addListener([this] {
    syncOutgoing();
    updateLift();
  });
  // Frame by frame while lifted (the slot may move with its page) or while routes move.
  _ticker = _tickers->createTicker([this](TickerDuration) {
    pollNavigator();
    if (_lifted) placeLifted();
  });
  _frame->setGeometry(rect());
}

BarItemPresence::~BarItemPresence() {
  _ticker.reset();
  // The item goes before the presence it reads, also when it is lifted out of this slot (and
  // not when the top layer took it along already).
  delete _frame.data();
}

QSize BarItemPresence::sizeHint() const { return _child ? _child->sizeHint() : QWidget::sizeHint(); }

void BarItemPresence::setRoute(std::optional<BarItems> record, std::optional<double> heldAnimation) {
  if (!_state->presenceTarget()) _state->routeChanged(record, heldAnimation);
  else _state->handleMotion(record, heldAnimation);
}

void BarItemPresence::followNavigator(Navigator* navigator, int index) {
  _navigator = navigator;
  _page = index;
  _motionListener = navigator ? navigator->addMotionListener([this] { pollNavigator(); }) : korvel::Subscription();
  pollNavigator();
}

void BarItemPresence::pollNavigator() {
  if (!_navigator) return;
  refreshPlace();
  const BarItems record = _navigator->barItemsAt(_page);
  // The secondary animation of a held item's route: how far the route over it has come in.
  const std::optional<double> held =
      _navigator->depth() > _page + 1 ? std::optional(_navigator->isMoving() ? _navigator->transitionValue() : 1.0)
                                      : std::nullopt;
  setRoute(record, held);
  keepTicking();
}

void BarItemPresence::keepTicking() {
  const bool moving = _navigator && (_navigator->isMoving() || _navigator->userGestureInProgress());
  if (moving || _lifted) {
    if (!_ticker->isActive()) _ticker->start();
  } else {
    _ticker->stop();
  }
}

void BarItemPresence::refreshPlace() {
  // The route is the navigator's page that holds the item.
  const QWidget* page = nullptr;
  for (const QWidget* w = this; w && _navigator; w = w->parentWidget()) {
    if (w->parentWidget() == _navigator) {
      page = w;
      break;
    }
  }
  BarItemGlyph* glyph = singleGlyphOf(_child);
  _glyph = glyph ? glyph->glyph() : nullptr;
  if (_glyph) shownGlyphs()[_glyph.get()] = _glyph;
  std::erase_if(shownGlyphs(), [](const auto& entry) { return entry.second.expired(); });
  const QRectF rect(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
  _state->setPlace({.route = page, .navigator = page ? _navigator.data() : nullptr, .rect = rect, .glyph = _glyph.get()});
}

void BarItemPresence::syncOutgoing() {
  const void* swapped = _state->swappedGlyph();
  if (swapped == _outgoingShown) return;
  _outgoingShown = swapped;
  BarItemGlyph* glyph = singleGlyphOf(_child);
  if (!glyph) return;
  const auto it = shownGlyphs().find(swapped);
  const GlyphPtr outgoing = swapped && it != shownGlyphs().end() ? it->second.lock() : nullptr;
  glyph->setOutgoing(outgoing, outgoing ? _state.get() : nullptr);
}

void BarItemPresence::updateLift() {
  const bool need = _state->lifted() && isVisible();
  if (need != _lifted) need ? lift() : drop();
  else if (_lifted) placeLifted();
}

void BarItemPresence::lift() {
  if (width() <= 0 || height() <= 0 || !isVisible()) return;
  _layer = topLayerOf(this);
  _lifted = true;
  if (!_frame) return;
  _frame->setParent(_layer);
  placeLifted();
  _frame->show();
  keepTicking();
}

void BarItemPresence::drop() {
  _lifted = false;
  if (!_frame) return;
  _frame->setParent(this);
  _frame->setGeometry(rect());
  _frame->show();
  keepTicking();
}

void BarItemPresence::placeLifted() {
  if (!_layer || !_frame) return;
  // Where the slot is on screen now; a slot that cannot be placed keeps the last place.
  const QRectF rect(QPointF(mapTo(_layer->window(), QPoint(0, 0))), QSizeF(size()));
  if (rect.isValid()) _liftedRect = rect.translated(-QPointF(_layer->pos()));
  _frame->setGeometry(_liftedRect.toRect());
}

// Its size is its child's, without a layout to pass on the child's change of size.
bool BarItemPresence::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void BarItemPresence::resizeEvent(QResizeEvent*) {
  refreshPlace();
  if (_lifted) placeLifted();
  else if (_frame) _frame->setGeometry(rect());
}

void BarItemPresence::moveEvent(QMoveEvent*) {
  refreshPlace();
  if (_lifted) placeLifted();
}

void BarItemPresence::showEvent(QShowEvent*) {
  // Shown outside any route: simply present.
  if (!_state->presenceTarget()) setRoute(std::nullopt);
}

void BarItemPresence::hideEvent(QHideEvent*) {
  if (_lifted) drop();
}

}  // namespace brisel
