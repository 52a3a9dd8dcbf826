#include "brisel_ui/motion/drag_follower.h"

namespace brisel {

void DragFollower::animateTo(QPointF target, const SpringDescription& spring, double now,
                             std::optional<QPointF> velocity, bool endsOnArrival, std::function<void()> onRest) {
  const QPointF v = velocity.value_or(_velocity);
  _arrivalX = endsOnArrival && target.x() != _position.x() ? std::optional<double>(target.x()) : std::nullopt;
  _x.emplace(spring, _position.x(), target.x(), v.x(), Tolerance{}, true);
  _y.emplace(spring, _position.y(), target.y(), v.y(), Tolerance{}, true);
  _onRest = std::move(onRest);
  _start = now;
}

bool DragFollower::step(double now) {
  if (!_x) return false;
  const double t = now - _start;
  const QPointF before = _position;
  _position = QPointF(_x->x(t), _y->x(t));
  _velocity = QPointF(_x->dx(t), _y->dx(t));
  const bool arrived = _arrivalX && (_position.x() - *_arrivalX) * (before.x() - *_arrivalX) <= 0;
  if (arrived) _position.setX(*_arrivalX);
  if (!arrived && !(_x->isDone(t) && _y->isDone(t))) return false;
  _velocity = {};
  _x.reset();
  _y.reset();
  return true;
}

void DragFollower::stop() {
  _x.reset();
  _y.reset();
  _onRest = nullptr;
}

void DragFollower::reset() {
  stop();
  _position = _velocity = {};
}

}  // namespace brisel
