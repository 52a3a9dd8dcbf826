#include "brisel_ui/routes/drag_back_route.h"

#include <QApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <cmath>

#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

void DragBackRouteMixin::startDragBack(QSizeF size, QWidget* scope) {
  _dragging = true;
  _dragSize = size;
  _dragOffset = {};
  _follower.reset();
  QWidget* focus = QApplication::focusWidget();
  _savedFocus = scope && scope->isAncestorOf(focus) ? focus : nullptr;
}

QPointF DragBackRouteMixin::addDragDelta(QPointF delta) { return _dragOffset += delta; }

void DragBackRouteMixin::updateDragBack(QPointF delta) {
  addDragDelta(delta);
  followTo(QPointF(dragBackTarget(_dragOffset.x(), _dragSize.width()), 0), dragFollowSpring());
}

void DragBackRouteMixin::followTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity,
                                  bool endsOnArrival, std::function<void()> onRest) {
  const double start = dragClockStart();
  _follower.animateTo(target, spring, start, velocity, endsOnArrival, std::move(onRest));
}

void DragBackRouteMixin::stepFollower(double now) {
  if (!_follower.isAnimating()) return;
  const bool rested = _follower.step(now);
  handleFollow();
  if (!rested) return;
  if (auto rest = _follower.takeOnRest()) rest();
}

void DragBackRouteMixin::handleFollow() {
  const auto v = dragValue(_follower.position().x(), _dragSize.width());
  if (!v) return;
  _overdrag.setValue(v->overdrag);
  setDragValue(v->value);
}

void DragBackRouteMixin::settleDrag(bool pops, QPointF velocity,
                                    const std::function<void(double widthsPerSecond)>& springOut,
                                    std::function<void(double value)> settled) {
  const double w = _dragSize.width();
  const double b = releaseVelocity(w > 0 ? velocity.x() / w : 0);
  if (pops && !(_overdrag.value() > 0)) {
    springOut(b);
    return;
  }
  // Overdragged, the page flies off from beyond its resting place through the follower.
  const double target = pops ? 0 : 1;
  followTo(QPointF((1 - target) * w, 0), releaseSpring(), QPointF(b * w, 0), pops,
           [settled = std::move(settled), target] { settled(target); });
}

void DragBackRouteMixin::finishDragBack(QWidget* scope) {
  _dragging = false;
  _overdrag.setValue(0);
  _follower.reset();
  QPointer<QWidget> focus = std::exchange(_savedFocus, nullptr);
  if (!focus) return;
  FrameClock::instance().addPostFrameCallback([focus, scope = QPointer<QWidget>(scope)] {
    if (!focus || !scope || !scope->isAncestorOf(focus) || scope->isAncestorOf(QApplication::focusWidget())) return;
    focus->setFocus();
  });
}

namespace detail {

bool DragBackDetector::handle(QWidget* area, QWidget* receiver, QEvent* event, bool rightToLeft, const Host& host) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF global = mouse->globalPosition();
  const int sign = readingSign(rightToLeft);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      _pointerDown = mouse->button() == Qt::LeftButton && host.canStart();
      if (!_pointerDown) return false;
      const QPointingDevice* device = mouse->pointingDevice();
      _pointerMouse = !device || device->type() == QInputDevice::DeviceType::Mouse;
      _pressGlobal = _lastGlobal = global;
      _samples.clear();
      _samples.add(host.time(*mouse), global);
      return false;
    }
    case QEvent::MouseMove: {
      if (!_pointerDown) return false;
      const bool following = host.following();
      // A move reaches the area itself only when no child took it.
      if (!following && receiver != area) return false;
      _samples.add(host.time(*mouse), global);
      if (!following) {
        const QPointF d = global - _pressGlobal;
        const double slop = dragSlop(_pointerMouse);
        if (std::hypot(d.x(), d.y()) <= slop) return false;
        const DragAxis axis =
            host.twoAxis() ? dismissAxis(d, sign) : (d.x() * sign > slop ? DragAxis::horizontal : DragAxis::none);
        if (axis == DragAxis::none || !host.start(area->mapFromGlobal(_pressGlobal), axis)) {
          _pointerDown = false;
          return false;
        }
        _lastGlobal = _pressGlobal;
      }
      const QPointF delta = global - _lastGlobal;
      _lastGlobal = global;
      host.update(QPointF(delta.x() * sign, delta.y()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      _pointerDown = false;
      if (!host.following()) return false;
      const QPointF v = _samples.velocity();
      host.end(QPointF(v.x() * sign, v.y()));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace detail

}  // namespace brisel
