#include "brisel_ui/navigation/navigation_dock.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "brisel_ui/navigation/navigation_dock_state.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

FloatingNavigationBar::FloatingNavigationBar(QWidget* parent) : QWidget(parent), _s(std::make_unique<State>(this)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("navigation"));
  State& s = *_s;
  const auto repaint = [this] { update(); };
  s.subscriptions.push_back(s.lens.addListener([this, &s] {
    s.wobble();
    s.dropLift();
    update();
  }));
  s.subscriptions.push_back(s.lift.addListener([this, &s] {
    s.dropLift();
    s.noteLift();
    update();
  }));
  for (Spring* spring : {&s.hover, &s.hoverShow, &s.swell, &s.stretch, &s.jelly, &s.glow, &s.glowSpread}) {
    s.subscriptions.push_back(spring->addListener(repaint));
  }
  s.watcher->refreshNow();
}

FloatingNavigationBar::~FloatingNavigationBar() = default;

void FloatingNavigationBar::setDestinations(std::vector<NavigationDockDestination> destinations) {
  _s->destinations = std::move(destinations);
  _s->matchLeans();
  _s->leanContent();
  _s->refresh();
  _s->travelToRest();
}

const std::vector<NavigationDockDestination>& FloatingNavigationBar::destinations() const { return _s->destinations; }

void FloatingNavigationBar::setSelectedIndex(int index) {
  _s->selectedIndex = index;
  _s->leanContent();
  _s->travelToRest();
  update();
}

int FloatingNavigationBar::selectedIndex() const { return _s->selectedIndex; }
void FloatingNavigationBar::setOnSelected(std::function<void(int)> onSelected) { _s->onSelected = std::move(onSelected); }
void FloatingNavigationBar::setOnSelectionClick(std::function<void()> onClick) { _s->onClick = std::move(onClick); }

void FloatingNavigationBar::pointerDown(QPointF position, double timeMs) {
  State& s = *_s;
  if (s.tracking) return;
  s.tracking = true;
  s.velocity.emplace();
  s.velocity->add(timeMs, position.x());
  s.hoverShow.animateTo(fadeSpring(), 0);
  s.setHoverPosition(std::nullopt);
  s.swell.animateTo(pressSpring(), 1);
  s.glowOrigin = position;
  s.glowSpread.jumpTo(0);
  s.glow.animateTo(glowInSpring(), 1);
  if (s.count() == 0) return;
  s.dragIndex = dockSlotOf(s.positionOf(position), s.count());
  s.pressX = position.x();
  s.dragging = false;
  s.dropPending = false;
  s.lift.animateTo(liftSpring(), 1);
  s.lens.animateTo(travelSpring(), *s.dragIndex);
}

void FloatingNavigationBar::pointerMove(QPointF position, double timeMs) {
  State& s = *_s;
  if (!s.tracking) return;
  if (s.velocity) s.velocity->add(timeMs, position.x());
  s.glowOrigin = position;
  update();
  if (!s.dragIndex) return;
  const double x = position.x();
  if (!s.dragging) {
    if (std::abs(x - s.pressX) < kDockDragThreshold) return;
    s.dragging = true;
  }
  const double c = std::clamp(x, 0.0, s.width());
  const double shorter = std::min(pillSize().width(), pillSize().height());
  s.stretch.animateTo(trackSpring(), rubberBand(x - c, shorter * 0.21875));
  const double p = s.positionOf(position);
  s.lens.animateTo(followSpring(), p);
  const int i = dockSlotOf(p, s.count());
  if (i != *s.dragIndex) {
    s.click();
    s.dragIndex = i;
  }
}

void FloatingNavigationBar::pointerEnd(QPointF position, double timeMs, bool released) {
  State& s = *_s;
  if (!s.tracking) return;
  s.tracking = false;
  std::optional<detail::VelocityEstimate> estimate = std::exchange(s.velocity, std::nullopt);
  if (released && estimate && s.dragging && s.dragIndex) {
    estimate->add(timeMs, position.x());
    const int q = dockFlingSlot(s.lens.target(), estimate->velocity(), s.metrics().pitch, s.rtl(), *s.dragIndex,
                                s.count());
    if (q != *s.dragIndex) {
      s.click();
      s.dragIndex = q;
    }
  }
  s.commit(released);
  // The glow spreads out while it fades.
  s.glow.animateTo(glowOutSpring(), 0);
  s.glowSpread.animateTo(glowOutSpring(), 1);
  s.stretch.animateTo(pressSpring(), 0);
  if (s.hoverOffset) {
    s.hoverOffset = position;
    s.updateHover();
  }
  s.settleSwell(pressSpring());
}

void FloatingNavigationBar::hover(QPointF position) {
  _s->hoverOffset = position;
  _s->updateHover();
  _s->settleSwell(settleSpring());
}

void FloatingNavigationBar::exit() {
  State& s = *_s;
  s.hoverOffset.reset();
  s.hoverShow.animateTo(fadeSpring(), 0);
  s.setHoverPosition(std::nullopt);
  s.restLens();
  s.settleSwell(settleSpring());
}

double FloatingNavigationBar::lensPosition() const { return _s->lens.value(); }
double FloatingNavigationBar::lensTarget() const { return _s->lens.target(); }
double FloatingNavigationBar::lift() const { return _s->lift.value(); }
double FloatingNavigationBar::swell() const { return _s->swell.value(); }
double FloatingNavigationBar::stretch() const { return _s->stretch.value(); }
double FloatingNavigationBar::jelly() const { return _s->jelly.value(); }
LiquidGlassGlow FloatingNavigationBar::glow() const { return _s->glowValue(); }
bool FloatingNavigationBar::showsContent() const { return _s->filled.value(); }
bool FloatingNavigationBar::drawsLensContent() const { return _s->lensContent->isVisible(); }
const LiquidGlassPane& FloatingNavigationBar::surfacePane() const { return _s->surfacePane; }
double FloatingNavigationBar::hoverShow() const { return _s->hoverShow.value(); }
double FloatingNavigationBar::hoverPosition() const { return _s->hover.value(); }
double FloatingNavigationBar::lean(int index) const {
  return index >= 0 && index < int(_s->leans.size()) ? _s->leans[index]->value() : 0;
}
std::optional<int> FloatingNavigationBar::dragIndex() const { return _s->dragIndex; }
bool FloatingNavigationBar::isLifted() const { return _s->lifted; }
DockMetrics FloatingNavigationBar::metrics() const { return _s->metrics(); }
double FloatingNavigationBar::labelScale() const { return _s->labelScale; }

bool FloatingNavigationBar::showsTooltip(int index) const {
  if (index < 0 || index >= int(_s->labelWidths.size())) return false;
  return dockLabelNeedsTooltip(_s->metrics().pitch, _s->labelWidths[index], _s->labelScale);
}

QRectF FloatingNavigationBar::lensRect() const {
  const DockMetrics m = _s->metrics();
  const double h = pillSize().height() - 2 * kDockPadding;
  QRectF r = dockLensRect(h, _s->lift.value(), m.pitch, _s->lens.value(), _s->jelly.value(), m.lensWidth)
                 .translated(m.inset, 0);
  if (_s->rtl()) r = mirroredInWidth(r, pillSize().width() - 2 * kDockPadding);
  return r.translated(kDockPadding, kDockPadding);
}

void FloatingNavigationBar::showLensAt(double position, double lift) {
  _s->lens.jumpTo(position);
  _s->lift.jumpTo(lift);
  _s->jelly.jumpTo(0);
  _s->configurePanes();
  update();
}

QSize FloatingNavigationBar::sizeHint() const {
  const double w = dockMaxWidth(_s->count()).value_or(430);
  return {int(std::ceil(w)) + 2 * kOverflow, int(std::ceil(dockBarHeight(MeasureScope::textScaleOf(*_s->watcher)))) + 2 * kOverflow};
}

void FloatingNavigationBar::setPillGeometry(const QRect& pill) {
  setGeometry(pill.adjusted(-kOverflow, -kOverflow, kOverflow, kOverflow));
}

QSizeF FloatingNavigationBar::pillSize() const {
  return QSizeF(std::max(0, width() - 2 * kOverflow), std::max(0, height() - 2 * kOverflow));
}

void FloatingNavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _s->paint(p);
}

namespace {

QPointF pillPoint(const QMouseEvent* event) {
  return event->position() - QPointF(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow);
}

}  // namespace

void FloatingNavigationBar::mousePressEvent(QMouseEvent* event) {
  // Beyond the slop the press belongs to what lies under the dock.
  if (!(event->buttons() & Qt::LeftButton) || !hitSlopTarget(pillSize(), pillPoint(event))) return event->ignore();
  pointerDown(pillPoint(event), event->timestamp());
}

void FloatingNavigationBar::mouseMoveEvent(QMouseEvent* event) {
  if (_s->tracking) {
    pointerMove(pillPoint(event), event->timestamp());
  } else if (QRectF(QPointF(0, 0), pillSize()).contains(pillPoint(event))) {
    const QPointingDevice* device = event->pointingDevice();
    if (!device || device->type() != QInputDevice::DeviceType::TouchScreen) hover(pillPoint(event));
  } else if (_s->hoverOffset) {
    exit();
  }
}

void FloatingNavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pointerEnd(pillPoint(event), event->timestamp(), true);
}

void FloatingNavigationBar::leaveEvent(QEvent*) {
  if (_s->hoverOffset) exit();
}

void FloatingNavigationBar::keyPressEvent(QKeyEvent* event) {
  State& s = *_s;
  if (s.count() == 0) return QWidget::keyPressEvent(event);
  const int step = (event->key() == Qt::Key_Right) == !s.rtl() ? 1 : -1;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      s.focusedSlot = std::clamp(s.focusedSlot.value_or(s.selectedSlot()) + step, 0, s.last());
      update();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Keyboard activation reports every time, also the selected destination.
      if (s.onSelected) s.onSelected(s.focusedSlot.value_or(s.selectedSlot()));
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void FloatingNavigationBar::focusInEvent(QFocusEvent* event) {
  if (!_s->focusedSlot) _s->focusedSlot = _s->selectedSlot();
  update();
  QWidget::focusInEvent(event);
}

void FloatingNavigationBar::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void FloatingNavigationBar::resizeEvent(QResizeEvent* event) {
  _s->placeLayers();
  _s->refresh();
  _s->configurePanes();
  QWidget::resizeEvent(event);
}

void FloatingNavigationBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) update();
  QWidget::changeEvent(event);
}

bool FloatingNavigationBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int slot = dockSlotOf(_s->positionOf(QPointF(help->pos()) - QPointF(kOverflow, kOverflow)), _s->count());
    if (_s->count() > 0 && showsTooltip(slot)) {
      QToolTip::showText(help->globalPos(), _s->destinations[slot].label, this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

NavigationDock::NavigationDock(QWidget* parent) : QWidget(parent), _bar(new FloatingNavigationBar(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavigationDock::setBottomPadding(double padding) {
  _bottomPadding = padding;
  updateGeometry();
  relayout();
}

double NavigationDock::barHeight() const {
  return _bar->sizeHint().height() - 2 * FloatingNavigationBar::kOverflow;
}
double NavigationDock::bottomInset() const { return dockBottomInset(_bottomPadding); }

QSize NavigationDock::sizeHint() const {
  return {QWIDGETSIZE_MAX, int(std::ceil(barHeight() + kDockTopGap + bottomInset()))};
}

void NavigationDock::resizeEvent(QResizeEvent* event) {
  relayout();
  QWidget::resizeEvent(event);
}

void NavigationDock::relayout() {
  const double available = width() - 2 * kDockMargin;
  const double w = std::min(available, dockMaxWidth(int(_bar->destinations().size())).value_or(available));
  _bar->setPillGeometry(QRectF((width() - w) / 2, kDockTopGap, std::max(0.0, w), barHeight()).toRect());
}

QPointF NavigationDock::pillPoint(QPointF p) const {
  return p - _bar->geometry().topLeft() - QPointF(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow);
}

void NavigationDock::mousePressEvent(QMouseEvent* event) {
  const QPointF local = pillPoint(event->position());
  _forwarding = (event->buttons() & Qt::LeftButton) && hitSlopTarget(_bar->size(), local).has_value();
  if (_forwarding) _bar->pointerDown(local, event->timestamp());
}

void NavigationDock::mouseMoveEvent(QMouseEvent* event) {
  if (_forwarding) _bar->pointerMove(pillPoint(event->position()), event->timestamp());
}

void NavigationDock::mouseReleaseEvent(QMouseEvent* event) {
  if (!_forwarding) return;
  _forwarding = false;
  _bar->pointerEnd(pillPoint(event->position()), event->timestamp(), true);
}

}  // namespace brisel
