#include "brisel_ui/routes/route_motion.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/motion/motion.h"

namespace brisel {

namespace {

double along(QPointF p, DragAxis axis) { return axis == DragAxis::vertical ? p.y() : p.x(); }
double extentAlong(QSizeF s, DragAxis axis) { return axis == DragAxis::vertical ? s.height() : s.width(); }

QRectF centered(QPointF center, double width, double height) {
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

ZoomFrame scaledFrame(QPointF center, double width, double height, double radius, double blur, double offset) {
  return {centered(center, width, height), radius, blur, offset};
}

}  // namespace

const SpringDescription& pushSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.3);
  return spring;
}
const SpringDescription& dragFollowSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.08, 0.15);
  return spring;
}
const SpringDescription& releaseSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.3, 0.15);
  return spring;
}
const SpringDescription& openSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.34);
  return spring;
}
const SpringDescription& closeSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.34, 0.08);
  return spring;
}
const SpringDescription& morphSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.4);
  return spring;
}
const SpringDescription& chasePlaceSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.45, 0.18);
  return spring;
}
const SpringDescription& chaseScaleSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.42, 0.2);
  return spring;
}
// 200 ms and 250 ms without bounce are the kit's fade and lift springs.
const SpringDescription& firstFollowSpring() { return fadeSpring(); }
const SpringDescription& returnSpring() { return liftSpring(); }
double openSpeed() { return openSpring().stiffness * 0.016; }

Tolerance routeTolerance() { return {.distance = 1e-3, .time = 1e-3, .velocity = 1e-2}; }

ArrivingSimulation routeDrive(const SpringDescription& spring, double from, double target, double velocity) {
  return ArrivingSimulation(SpringSimulation(spring, from, target, velocity, routeTolerance(), true), target);
}

double dragBackTarget(double x, double width) {
  if (x >= 0) return std::min(x, width);
  return -rubberBand(-x, 0.5 * width);
}

std::optional<DragValue> dragValue(double x, double width) {
  if (width == 0) return std::nullopt;
  const double p = 1 - x / width;
  if (std::isnan(p)) return DragValue{0.999999, p};
  const double clamped = std::clamp(p, 0.000001, 0.999999);
  return DragValue{clamped, std::max(0.0, p - clamped)};
}

bool dragBackPops(double offsetX, double velocityX, double width) {
  return offsetX + 0.35 * velocityX >= 0.4665 * width;
}

double releaseVelocity(double x) { return x * (1 + 3.25 * std::clamp((x - 1) / 0.5, 0.0, 1.0)); }

DragAxis dismissAxis(QPointF d, int sign) {
  const double dx = d.x();
  const double dy = d.y();
  if (dy < 0) return DragAxis::none;
  if (sign * dx > 0 && dy <= 0.4 * sign * dx) return DragAxis::horizontal;
  if (dy > 0 && std::abs(dx) <= 0.4 * dy) return DragAxis::vertical;
  return DragAxis::none;
}

double dragSlop(bool mouse, std::optional<double> touchSlop) {
  if (mouse) return 2;
  return touchSlop ? 2 * *touchSlop : 36;
}

QPointF resistedOffset(QPointF d, DragAxis axis, QSizeF size) {
  const bool vertical = axis == DragAxis::vertical;
  const double main = vertical ? d.y() : d.x();
  const double cross = vertical ? d.x() : d.y();
  const double extent = vertical ? size.height() : size.width();
  const double w = size.width();
  double mainOut = main;
  if (main >= 0) {
    const double limit = 0.6 * extent;
    if (main > limit) mainOut = limit + rubberBand(main - limit, w);
  } else {
    mainOut = rubberBand(main, w);
  }
  const double crossOut = rubberBand(cross, w);
  return vertical ? QPointF(crossOut, mainOut) : QPointF(mainOut, crossOut);
}

bool shouldDismiss(QPointF offset, QPointF velocity, DragAxis axis) {
  return along(offset, axis) + 0.1 * along(velocity, axis) >= 150;
}

double dragProgress(QPointF offset, DragAxis axis, QSizeF size) {
  return along(offset, axis) / (0.6 * extentAlong(size, axis));
}

// std::clamp keeps a NaN; a progress that is no number counts as the far end.
double openTracking(double progress) {
  const double t = 1 - progress / 0.6;
  return std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
}
double coveredTracking(double progress) {
  const double t = (progress - 0.4) / 0.6;
  return std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
}

double openFade(double value, bool completed) { return completed ? 1 : std::clamp(value / 0.65, 0.0, 1.0); }
double closedFade(double value, bool completed) {
  return completed ? 0 : std::clamp((1 - value) / 0.65, 0.0, 1.0);
}

double recedeFactor(double width) { return width > 0 ? std::min(34.667 / width, 1 - 0.8) : 1 - 0.8; }

QRectF cardRect(const QRectF& bounds, const CardMotion& m, double devicePixelRatio, bool rightToLeft) {
  QRectF r(QPointF(0, 0), bounds.size());
  const double w = bounds.width();
  if (m.nextRecedes) {
    const double s = 1 - recedeFactor(w) * m.secondary;
    r = centered(r.center(), r.width() * s, r.height() * s);
  }
  const double parallax = m.nextRecedes ? 0 : 0.3 * w * (m.secondary + m.nextOverdrag);
  double x = (1 - m.primary - m.overdrag) * w - parallax;
  if (devicePixelRatio > 0) x = std::round(x * devicePixelRatio) / devicePixelRatio;
  if (rightToLeft) x = -x;
  return r.translated(x, 0);
}

double coverDim(double covered, bool recedes) { return (recedes ? 0.15 : 0.1) * std::min(covered, 1.0); }

ZoomFrame lerpFrame(const FrameEnds& e, double t) {
  const QRectF r(lerp(e.closed.topLeft(), e.full.topLeft(), t), lerp(e.closed.bottomRight(), e.full.bottomRight(), t));
  return {r, lerp(e.closedRadius, e.openRadius, std::clamp(t, 0.0, 1.0)), lerp(3, 40, t), lerp(-3, 10, t)};
}

ZoomFrame openingFrame(const FrameEnds& e, double t) {
  if (e.closed.width() <= 0 || e.full.width() <= 0) return lerpFrame(e, t);
  const double w = e.closed.width() / e.full.width();
  const double c = lerp(w, 1, t);
  return scaledFrame(lerp(e.closed.center(), e.full.center(), t), e.full.width() * c,
                     lerp(e.closed.height() / w, e.full.height(), t) * c,
                     lerp(e.closedRadius / w, e.openRadius, t) * c, lerp(3 / w, 40, t) * c,
                     lerp(-3 / w, 10, t) * c);
}

ZoomFrame reversingFrame(const FrameEnds& e, double t, const std::optional<ReverseStart>& start) {
  ZoomFrame f = lerpFrame(e, t);
  if (!start || start->t0 <= 0) return f;
  const double k = t / start->t0;
  const ZoomFrame& o = start->opening;
  const ZoomFrame& l = start->lerp;
  f.rect.adjust((o.rect.left() - l.rect.left()) * k, (o.rect.top() - l.rect.top()) * k,
                (o.rect.right() - l.rect.right()) * k, (o.rect.bottom() - l.rect.bottom()) * k);
  f.radius += (o.radius - l.radius) * k;
  f.shadowBlur += (o.shadowBlur - l.shadowBlur) * k;
  f.shadowOffsetY += (o.shadowOffsetY - l.shadowOffsetY) * k;
  return f;
}

ZoomFrame dragFrame(QSizeF size, QPointF followOffset, DragAxis axis, QPointF anchor, bool rightToLeft) {
  const double p = dragProgress(followOffset, axis, size);
  const double s = 1 - 0.4 * p;
  const QPointF mid(size.width() / 2, size.height() / 2);
  const QPointF follow(rightToLeft ? -followOffset.x() : followOffset.x(), followOffset.y());
  const QPointF center = mid + follow + (anchor - mid) * (1 - s);
  return scaledFrame(center, size.width() * s, size.height() * s, 0, 40 * s, 10 * s);
}

DragDismiss::DragDismiss(double value, double scale, double scaleVelocity, QPointF center, QPointF centerVelocity,
                         std::function<Target(double)> target)
    : _morph(morphSpring(), value, 0, 0, {.distance = 1e-3, .time = 1e-3, .velocity = 1e-3}, true),
      _target(std::move(target)),
      _scale(scale),
      _scaleVelocity(scaleVelocity),
      _center(center),
      _centerVelocity(centerVelocity) {}

void DragDismiss::stepTo(double time) {
  const SpringDescription& s = chaseScaleSpring();
  const SpringDescription& p = chasePlaceSpring();
  while (_time < time) {
    const double dt = std::min(1.0 / 480, time - _time);
    _time += dt;
    const Target goal = _target(_morph.x(_time));
    _scaleVelocity += (-s.stiffness * (_scale - goal.scale) - s.damping * _scaleVelocity) / s.mass * dt;
    _scale += _scaleVelocity * dt;
    _centerVelocity += (-p.stiffness * (_center - goal.center) - p.damping * _centerVelocity) / p.mass * dt;
    _center += _centerVelocity * dt;
  }
}

double DragDismiss::x(double time) {
  stepTo(time);
  return _morph.x(time);
}

bool DragDismiss::isDone(double time) {
  stepTo(time);
  if (!_morph.isDone(time)) return false;
  const Target goal = _target(_morph.x(time));
  const QPointF apart = _center - goal.center;
  return std::abs(_scale - goal.scale) < 0.0001 && std::abs(_scaleVelocity) < 0.001 &&
         std::hypot(apart.x(), apart.y()) < 0.05 && std::hypot(_centerVelocity.x(), _centerVelocity.y()) < 0.5;
}

ZoomFrame dismissFrame(const FrameEnds& e, double a, double scale, QPointF center) {
  const double fullWidth = e.full.width();
  const double w = e.closed.width() > 0 && fullWidth > 0 ? e.closed.width() / fullWidth : 1;
  return scaledFrame(center, fullWidth * scale, lerp(e.closed.height() / w, e.full.height(), a) * scale,
                     lerp(e.closedRadius / w, 0, a) * scale, lerp(3 / w, 40, a) * scale,
                     lerp(-3 / w, 10, a) * scale);
}

}  // namespace brisel
