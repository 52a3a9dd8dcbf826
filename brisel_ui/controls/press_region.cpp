#include "brisel_ui/controls/press_region.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

// How far a pressed pointer may travel before the press no longer counts as a tap.

// Offers the region's action to assistive technology while it has one to offer.
class AccessiblePressRegion final : public QAccessibleWidget {
 public:
  explicit AccessiblePressRegion(PressRegion* region) : QAccessibleWidget(region, QAccessible::Button) {}

  QAccessible::Role role() const override { return offers() ? QAccessible::Button : QAccessible::Grouping; }
  QStringList actionNames() const override { return offers() ? QStringList{pressAction()} : QStringList{}; }
  void doAction(const QString& name) override {
    if (offers() && name == pressAction()) region()->activate();
  }

 private:
  PressRegion* region() const { return static_cast<PressRegion*>(widget()); }
  bool offers() const { return region()->hasAction() && !region()->excludesSemantics(); }
};

QAccessibleInterface* regionAccessibleFactory(const QString&, QObject* object) {
  if (auto* region = dynamic_cast<PressRegion*>(object)) return new AccessiblePressRegion(region);
  return nullptr;
}

void installAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&regionAccessibleFactory);
    return true;
  }();
  (void)installed;
}

// A descendant's own focus policy while the region keeps focus out of it, to be given back.
constexpr const char* kHeldPolicy = "brisel.pressRegion.heldFocusPolicy";

template <class F>
void forSubtree(QWidget* root, F&& f) {
  f(root);
  for (QWidget* w : root->findChildren<QWidget*>()) f(w);
}

void holdFocusOut(QWidget* w) {
  // A policy set since the last hold is the widget's newest wish: that one is given back.
  if (w->focusPolicy() != Qt::NoFocus || !w->property(kHeldPolicy).isValid())
    w->setProperty(kHeldPolicy, int(w->focusPolicy()));
  w->setFocusPolicy(Qt::NoFocus);
}

void giveFocusBack(QWidget* w) {
  const QVariant held = w->property(kHeldPolicy);
  if (!held.isValid()) return;
  w->setProperty(kHeldPolicy, QVariant());
  w->setFocusPolicy(Qt::FocusPolicy(held.toInt()));
}

}  // namespace

PressRegion::PressRegion(QWidget* parent)
    : QWidget(parent),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })),
      _tickers(new WidgetTickerProvider(this)) {
  installAccessibleFactory();
  _overlayFade = std::make_unique<AnimationController>(
      *_tickers, std::chrono::duration_cast<AnimationController::Duration>(kOverlayFade));
  _fadeListener = _overlayFade->addListener([this] { update(); });
  // Descendants added later are watched too, so that focus stays out of them as well.
  installEventFilter(this);
  applyInteractivity();
  refresh();
}

PressRegion::~PressRegion() {
  _fadeListener.cancel();
  _overlayFade.reset();
}

void PressRegion::refresh() {
  const Brightness brightness = Theme::colorSchemeOf(*_watcher).brightness;
  if (brightness != _brightness) {
    _brightness = brightness;
    startOverlayTransition();
  }
  update();
}

void PressRegion::setOnPressed(std::function<void()> onPressed) {
  const bool had = hasAction();
  _onPressed = std::move(onPressed);
  if (had == hasAction()) return;
  if (!hasAction()) {
    // A disabled region shows no highlight.
    if (_states.pressed) endPress();
    setState(&WidgetStates::hovered, false);
    if (_states.focused) clearFocus();
  }
  applyInteractivity();
}

void PressRegion::setShape(std::optional<CornerRadii> shape) {
  if (_shape == shape) return;
  _shape = shape;
  _pathValid = false;
  update();
}

void PressRegion::setColor(std::optional<Color> color) {
  if (_color == color) return;
  _color = color;
  update();
}

void PressRegion::setOverlay(std::optional<Overlay> overlay) {
  _overlay = std::move(overlay);
  startOverlayTransition();
}

void PressRegion::setHoverColor(std::optional<Color> color) {
  if (_hoverColor == color) return;
  _hoverColor = color;
  startOverlayTransition();
}

void PressRegion::setFocusable(bool focusable) {
  if (_focusable == focusable) return;
  _focusable = focusable;
  applyInteractivity();
}

void PressRegion::setCursorShape(std::optional<Qt::CursorShape> cursor) {
  _cursor = cursor;
  applyInteractivity();
}

QSize PressRegion::sizeHint() const { return _child ? _child->sizeHint() : QWidget::sizeHint(); }
QSize PressRegion::minimumSizeHint() const { return _child ? _child->minimumSizeHint() : QWidget::minimumSizeHint(); }

void PressRegion::setChild(QWidget* child) {
  if (_child == child) return;
  if (_child) _child->deleteLater();
  _child = child;
  if (child) {
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
  }
  updateGeometry();
  applyInteractivity();
}

void PressRegion::applyInteractivity() {
  setFocusPolicy(_focusable && hasAction() ? Qt::TabFocus : Qt::NoFocus);
  for (QWidget* w : findChildren<QWidget*>()) {
    w->installEventFilter(this);
    if (_focusable) giveFocusBack(w);
    else holdFocusOut(w);
  }
  if (_cursor) setCursor(*_cursor);
  else if (hasAction()) setCursor(Qt::PointingHandCursor);
  else unsetCursor();  // the cursor of whatever lies beneath
}

void PressRegion::setState(bool WidgetStates::*state, bool on) {
  if (_states.*state == on) return;
  _states.*state = on;
  if (_overlay) startOverlayTransition();
}

std::optional<Color> PressRegion::overlayColorFor(const Overlay& overlay, std::optional<Color> hoverColor,
                                                  const WidgetStates& states, Brightness brightness) {
  if (hoverColor && states == WidgetStates{.hovered = true}) return hoverColor;
  if (const auto* standard = std::get_if<StateOverlay>(&overlay)) {
    const bool dark = brightness == Brightness::dark;
    if (standard->press && states.pressed) return Color(dark ? 0x40CCCCCC : 0x66BCBCBC);
    if (states.focused) return Color(dark ? 0x1FFFFFFF : 0x1F000000);
    if (standard->hover && states.hovered) return Color(dark ? 0x0AFFFFFF : 0x0A000000);
    return std::nullopt;
  }
  const auto& byStates = std::get<StateColor>(overlay);
  return byStates ? byStates(states) : std::nullopt;
}

std::optional<Color> PressRegion::targetOverlayColor() const {
  if (!_overlay) return std::nullopt;
  return overlayColorFor(*_overlay, _hoverColor, _states, _brightness);
}

Color PressRegion::shownOverlayColor() const {
  return Color::lerp(_overlayFrom, _overlayTo, _overlayFade->value());
}

void PressRegion::startOverlayTransition() {
  const Color target = targetOverlayColor().value_or(Color(0x00000000));
  if (target == _overlayTo) return;
  // From the colour on screen now, so an interrupted fade carries on smoothly.
  _overlayFrom = shownOverlayColor();
  _overlayTo = target;
  _overlayFade->setValue(0);
  _overlayFade->forward();
  update();
}

void PressRegion::activate() {
  // Desktop platforms give no tap feedback (no sound, no haptics), and Qt has no tap event for
  // assistive technology, so the feedback step has nothing to do here.
  if (_onPressed) _onPressed();
}

const QPainterPath& PressRegion::shapePath() {
  if (!_pathValid) {
    _path = guardedShapePath([&] { return roundedSuperellipsePath(QRectF(rect()), _shape.value_or(CornerRadii{})); });
    _pathValid = true;
  }
  return _path;
}

void PressRegion::paintEvent(QPaintEvent*) {
  const Color overlay = shownOverlayColor();
  if (!_color && overlay.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto paintFill = [&](QPainter& p) {
    if (_color && _color->alpha() > 0) p.fillPath(shapePath(), _color->toQColor());
    if (overlay.alpha() > 0) p.fillPath(shapePath(), overlay.toQColor());
  };
  // At rest the fill is blitted from the kept picture; while the overlay fades it is drawn.
  const bool still = !_overlayFade || !_overlayFade->isAnimating();
  if (!still) _backing.drop();
  if (!still || !_backing.draw(painter, size(), {_color, overlay, _shape}, paintFill)) paintFill(painter);
}

void PressRegion::resizeEvent(QResizeEvent*) {
  _pathValid = false;
  if (_child) _child->setGeometry(rect());
}

void PressRegion::enterEvent(QEnterEvent*) {
  if (!hasAction()) return;
  setState(&WidgetStates::hovered, true);
  if (_onHover) _onHover(true);
}

void PressRegion::leaveEvent(QEvent*) {
  if (!_states.hovered) return;
  setState(&WidgetStates::hovered, false);
  if (_onHover) _onHover(false);
}

// Its size is its child's, without a layout to pass on the child's change of size.
bool PressRegion::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

bool PressRegion::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::ChildAdded || type == QEvent::ChildPolished || type == QEvent::ChildRemoved) {
    QObject* object = static_cast<QChildEvent*>(event)->child();
    if (object->isWidgetType()) {
      auto* added = static_cast<QWidget*>(object);
      if (type == QEvent::ChildRemoved) {
        forSubtree(added, [this](QWidget* w) {
          w->removeEventFilter(this);
          giveFocusBack(w);
        });
      } else {
        // Polished children have run their constructors, which may have set a policy of their own.
        forSubtree(added, [this](QWidget* w) {
          w->installEventFilter(this);
          if (!_focusable) holdFocusOut(w);
        });
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PressRegion::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Focus given by code to a region without an action shows nothing: it cannot be activated.
  if (!hasAction()) return;
  setState(&WidgetStates::focused, true);
  if (_onFocusChange) _onFocusChange(true);
}

void PressRegion::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (!_states.focused) return;
  setState(&WidgetStates::focused, false);
  if (_onFocusChange) _onFocusChange(false);
}

void PressRegion::mousePressEvent(QMouseEvent* event) {
  if (!hasAction() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  _pressAt = event->position();
  setState(&WidgetStates::pressed, true);
  if (_onHighlightChanged) _onHighlightChanged(true);
}

void PressRegion::mouseMoveEvent(QMouseEvent* event) {
  if (!_states.pressed) {
    event->ignore();
    return;
  }
  const QPointF moved = event->position() - _pressAt;
  if (std::hypot(moved.x(), moved.y()) > kTapSlop || !rect().contains(event->position().toPoint())) endPress();
}

void PressRegion::mouseReleaseEvent(QMouseEvent* event) {
  if (!_states.pressed || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  endPress();
  if (rect().contains(event->position().toPoint())) activate();
}

void PressRegion::endPress() {
  setState(&WidgetStates::pressed, false);
  if (_onHighlightChanged) _onHighlightChanged(false);
}

void PressRegion::keyPressEvent(QKeyEvent* event) {
  if (hasAction() && isActivateKey(event->key()) && !event->isAutoRepeat()) {
    activate();
    return;
  }
  event->ignore();
}

}  // namespace brisel
