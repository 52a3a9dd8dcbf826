#include "brisel_ui/overlays/snap_sheet_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "brisel_ui/motion/interpolation.h"

namespace brisel::detail {

namespace {

constexpr double kEpsilon = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Always kept free above the sheet.
constexpr double kTopGap = 10;
// Where the maximum extent starts to bend towards the window's top as the keyboard grows.
constexpr double kMaxBend = 120;
constexpr double kStretchLimit = 100;
constexpr double kStretchFactor = 0.55;
// The keyboard height from which a collapsed sheet loses its side inset.
constexpr double kInsetKeyboard = 120;
// Projection of a release: a scroll view's deceleration rate 0.99 in double arithmetic.
constexpr double kProjection = 0.09899999999999992;
constexpr double kRestDistance = 0.5;
constexpr double kRestVelocity = 10;

}  // namespace

SheetSpring::SheetSpring(double target, double dampingRatio, double x0, double u0, double toleranceDistance,
                         double toleranceVelocity)
    : _target(target),
      _zeta(dampingRatio),
      _x0(x0),
      _u0(u0),
      _toleranceDistance(toleranceDistance),
      _toleranceVelocity(toleranceVelocity),
      _damped(kSheetOmega * std::sqrt(std::max(0.0, 1 - dampingRatio * dampingRatio))) {}

double SheetSpring::x(double t) const {
  const double w = kSheetOmega;
  if (_zeta >= 1) return (_x0 + (_u0 + w * _x0) * t) * std::exp(-w * t);
  const double a = _zeta * w;
  return std::exp(-a * t) * (_x0 * std::cos(_damped * t) + (_u0 + a * _x0) / _damped * std::sin(_damped * t));
}

double SheetSpring::dx(double t) const {
  const double w = kSheetOmega;
  if (_zeta >= 1) return (_u0 - w * (_u0 + w * _x0) * t) * std::exp(-w * t);
  const double a = _zeta * w;
  return std::exp(-a * t) * (_u0 * std::cos(_damped * t) -
                             (_damped * _x0 + a * (_u0 + a * _x0) / _damped) * std::sin(_damped * t));
}

bool SheetSpring::isDone(double t) const {
  return nearZero(x(t), _toleranceDistance) && nearZero(dx(t), _toleranceVelocity);
}

SpringParams sheetSpringParams(bool settle, double distance, double velocity) {
  if (distance == 0 || velocity == 0 || sign(distance) != sign(velocity)) return {};
  const double reach = kSheetOmega * std::abs(distance);
  const double f = std::abs(velocity) / reach;
  if (settle) return {1 - (1 - 0.8) * std::min(f / 0.3, 1.0), sign(velocity) * std::min(f, 0.75) * reach};
  return {1, sign(velocity) * std::min(f, 1.0) * reach};
}

double softRamp(double x, double w) {
  if (w <= 0) return std::max(x, 0.0);
  if (x >= w) return x;
  if (x <= -w) return 0;
  return (x + w) * (x + w) / (4 * w);
}

SheetModel::SheetModel(SnapSheetRouteControl& route, std::vector<double> detents, bool fitsContent,
                       TickerProvider& tickers, FrameClock& clock)
    : _route(route),
      _detents(std::move(detents)),
      _fitsContent(fitsContent),
      _clock(clock),
      _ticker(tickers.createTicker([this](TickerDuration) { tick(); })),
      _contentHeight(kInfinity) {}

SheetModel::~SheetModel() { *_alive = false; }

double SheetModel::maxExtent() const {
  if (_detents.empty()) throw std::logic_error("No element");
  const double available = std::max(_height - kTopGap, 0.0);
  const double top = _detents.back() * _height;
  const double bend = std::clamp(available - top, 0.0, kMaxBend);
  return available - softRamp(available - top - _keyboard, bend);
}

std::vector<double> SheetModel::extents() const {
  const double maximum = maxExtent();
  const double first = _detents.front() * _height;
  std::vector<double> out;
  out.reserve(_detents.size());
  for (double fraction : _detents) {
    // Fitting never lowers a detent below the first detent's height.
    double e = _contentHeight < first ? first : std::min(fraction * _height, _contentHeight);
    // The keyboard is partly absorbed by empty space below short content.
    const double gap = e - std::min(_contentHeight, e);
    e += softRamp(_keyboard - gap, gap / 2);
    e = std::max(std::min(e, maximum), _keyboard);
    out.push_back(e - _keyboard);
  }
  return out;
}

double SheetModel::overdragRoom(double top) const {
  return std::clamp(std::max(_height - kTopGap, 0.0) - _keyboard - top, 0.0, kStretchLimit);
}

double SheetModel::currentExtent() const {
  const std::vector<double> l = extents();
  if (const auto* r = std::get_if<Resting>(&_activity)) return l[r->index];
  if (const auto* s = std::get_if<Settling>(&_activity)) return l[s->index] + s->offset;
  const auto& h = std::get<Holding>(_activity);
  const double room = overdragRoom(l.back());
  const double stretch =
      h.overdrag > 0 && room > 0 ? room * (1 - 1 / (1 + kStretchFactor * h.overdrag / room)) : 0;
  return std::clamp(h.extent, l.front(), std::max(l.front(), l.back())) + stretch;
}

double SheetModel::progress() const {
  const double low = _detents.front() * _height;
  const double high = _detents.back() * _height;
  const double current = currentExtent();
  if (high - low < kEpsilon) return current >= high - kEpsilon ? 1 : 0;
  return std::clamp((current - low) / (high - low), 0.0, 1.0);
}

double SheetModel::insetFactor() const {
  return (1 - progress()) * (1 - std::clamp(_keyboard / kInsetKeyboard, 0.0, 1.0));
}

double SheetModel::cardScale() const { return _width > 0 ? 1 - 16 * insetFactor() / _width : 1; }

double SheetModel::captureDragScale() {
  _dragScale = cardScale();
  return *_dragScale;
}

bool SheetModel::isExpanded() const {
  const std::vector<double> l = extents();
  double extent = 0;
  if (const auto* r = std::get_if<Resting>(&_activity)) extent = l[r->index];
  else if (const auto* s = std::get_if<Settling>(&_activity)) extent = l[s->index];
  else extent = std::get<Holding>(_activity).extent;
  return extent >= l.back() - kEpsilon;
}

void SheetModel::changed() {
  notifyListeners();
  syncExpanded(false);
}

void SheetModel::settleTo(int index, double velocity) {
  const double offset = currentExtent() - extents()[index];
  if (std::abs(offset) < kRestDistance && std::abs(velocity) < kRestVelocity) {
    rest(index);
    return;
  }
  const SpringParams p = sheetSpringParams(true, -offset, velocity);
  _activity = Settling{index, offset, p.velocity, p.dampingRatio};
  requestMeasure();
  _settling.setValue(true);
  if (!_ticker->isActive()) {
    _lastTickTime = _clock.now();
    _ticker->start();
  }
  changed();
}

void SheetModel::tick() {
  auto* s = std::get_if<Settling>(&_activity);
  if (!s) {
    _ticker->stop();
    return;
  }
  // Frame time stamps, not the ticker's elapsed time: each frame restarts the spring from
  // where the last one left it.
  const FrameClock::TimePoint now = _clock.now();
  const double dt = std::chrono::duration<double>(now - _lastTickTime.value_or(now)).count();
  _lastTickTime = now;
  const SheetSpring spring(0, s->dampingRatio, s->offset, s->velocity);
  if (spring.isDone(dt)) {
    rest(s->index);
    return;
  }
  s->offset = spring.x(dt);
  s->velocity = spring.dx(dt);
  changed();
}

void SheetModel::rest(int index) {
  if (_ticker->isActive()) _ticker->stop();
  _lastTickTime.reset();
  _settling.setValue(false);
  _activity = Resting{index};
  changed();
}

void SheetModel::hold(bool dragging) {
  if (const auto* h = std::get_if<Holding>(&_activity); h && h->dragging == dragging) return;
  if (_ticker->isActive()) _ticker->stop();
  _settling.setValue(false);
  const double current = currentExtent();
  const double top = extents().back();
  const double room = overdragRoom(top);
  double overdrag = 0;
  if (current > top && room > 0) {
    // The rubber band run backwards, so the sheet stays where it is drawn.
    const double excess = std::min(current - top, 0.99 * room);
    overdrag = (room / kStretchFactor) * excess / (room - excess);
  }
  _activity = Holding{std::min(current, top), overdrag, dragging};
  if (dragging) requestMeasure();
}

void SheetModel::freezeSettle() {
  if (!std::holds_alternative<Settling>(_activity)) return;
  hold(false);
  changed();
}

double SheetModel::take(double x, bool stretches) {
  if (_route.isClosing()) return 0;
  hold(true);
  const std::vector<double> l = extents();
  auto& h = std::get<Holding>(_activity);
  h.extent = std::clamp(h.extent, l.front(), std::max(l.front(), l.back()));
  const double e = l.front() + _keyboard;
  const double v = _route.value();
  double used = 0;
  if (x > 0) {
    double remaining = x;
    if (v < 1 && e > 0) {
      const double g = std::min(remaining / e, 1 - v);
      _route.setValue(v + g);
      used += g * e;
      remaining -= g * e;
    }
    const double raise = std::clamp(l.back() - h.extent, 0.0, remaining);
    h.extent += raise;
    used += raise;
    remaining -= raise;
    if (remaining > 0 && stretches && overdragRoom(l.back()) > 0) {
      h.overdrag += remaining;
      used += remaining;
    }
  } else if (x < 0) {
    double remaining = -x;
    const double slack = std::min(h.overdrag, remaining);
    h.overdrag -= slack;
    remaining -= slack;
    const double lower = std::clamp(h.extent - l.front(), 0.0, remaining);
    h.extent -= lower;
    remaining -= lower;
    used = -(slack + lower);
    if (e > 0) {
      if (remaining > 0) {
        _route.setValue(std::max(v - remaining / e, 0.0));
        _pulledDown = true;
      }
      used = x;
    }
  }
  changed();
  return used;
}

double SheetModel::applyDrag(double delta, bool stretches) {
  const double before = _dragScale.value_or(cardScale());
  const double x = before * delta;
  const double used = take(x, stretches);
  const double after = cardScale();
  return delta - (x - used) / after;
}

void SheetModel::endDrag(double velocity) {
  velocity *= _dragScale.value_or(cardScale());
  const auto* h = std::get_if<Holding>(&_activity);
  if (!h || !h->dragging) return;
  if (_route.isClosing()) {
    hold(false);
    return;
  }
  const double v = _route.value();
  const std::vector<double> l = extents();
  const double d = l.front() + _keyboard;
  const double position = v >= 1 ? _keyboard + currentExtent() : d * v;
  const double projected = position + velocity * kProjection;
  // Dismissal wins ties, and of two equally near detents the lower one.
  int best = -1;
  double bestDistance = std::abs(projected);
  for (int i = 0; i < int(l.size()); ++i) {
    const double distance = std::abs(l[i] + _keyboard - projected);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (best < 0) {
    dismiss(velocity, d);
  } else if (v >= 1) {
    settleTo(best, velocity);
  } else {
    rest(0);
    _route.animateOpen(d > 0 ? velocity / d : 0);
  }
}

void SheetModel::dismiss(double velocity, double d) {
  if (_route.value() >= 1 && currentExtent() > extents().front() + kEpsilon) settleTo(0, 0);
  else rest(0);
  _route.dismissWithVelocity(d > 0 ? velocity / d : 0);
}

void SheetModel::stepByScroll(double delta) {
  if (delta == 0) return;
  const std::vector<double> l = extents();
  const double c = currentExtent();
  const int last = int(l.size()) - 1;
  int target = delta > 0 ? last : 0;
  if (delta > 0) {
    for (int i = 0; i <= last; ++i)
      if (l[i] > c + kEpsilon) {
        target = i;
        break;
      }
  } else {
    for (int i = last; i >= 0; --i)
      if (l[i] < c - kEpsilon) {
        target = i;
        break;
      }
  }
  std::optional<int> at;
  if (const auto* r = std::get_if<Resting>(&_activity)) at = r->index;
  if (const auto* s = std::get_if<Settling>(&_activity)) at = s->index;
  if (at && l[*at] == l[target]) return;
  settleTo(target, 0);
}

double SheetModel::layoutExtentFor(double height, double width, double keyboardInset) {
  _height = height;
  _width = width;
  _keyboard = keyboardInset;
  const std::vector<double> l = extents();
  const double c = currentExtent();
  std::optional<int> anchor;
  if (c >= l.back() - kEpsilon) anchor = int(l.size()) - 1;
  else if (const auto* r = std::get_if<Resting>(&_activity)) anchor = r->index;
  if (!_fitsContent || !anchor) _targetExtent = std::max(c, l.front());
  // The content is offered the anchor detent's unfitted height.
  else _targetExtent = std::max(c, std::min(_detents[*anchor] * _height, maxExtent() - _keyboard));
  const bool shortContent =
      _fitsContent && _contentExtent < std::min(_targetExtent, _layoutExtent) - kEpsilon;
  if (!shortContent) _layoutExtent = _targetExtent;
  return _layoutExtent;
}

bool SheetModel::adoptTarget() {
  if (_layoutExtent == _targetExtent || _contentExtent < std::min(_layoutExtent, _targetExtent) - kEpsilon)
    return false;
  _layoutExtent = _targetExtent;
  return true;
}

void SheetModel::fitContent(double naturalHeight) {
  if (!_fitsContent) return;
  if (_contentExtent < _layoutExtent - kEpsilon) setContentHeight(naturalHeight);
  else setContentHeight(_contentHeight >= _layoutExtent - kEpsilon ? _contentHeight : kInfinity);
}

void SheetModel::requestMeasure() {
  if (!_fitsContent || !std::isinf(_contentHeight)) return;
  const double top = std::min(_detents.back() * _height, maxExtent() - _keyboard);
  if (_layoutExtent < top - kEpsilon && _contentFullAt < top - kEpsilon) _pendingMeasureHeight = top;
}

std::optional<double> SheetModel::takePendingMeasureHeight() { return std::exchange(_pendingMeasureHeight, {}); }

void SheetModel::recordMeasure(double height, double offered) {
  const bool full = height >= offered - kEpsilon;
  setContentHeight(full ? kInfinity : height);
  if (full) _contentFullAt = offered;
}

void SheetModel::setContentHeight(double height) {
  if (height == _contentHeight) return;
  _contentFullAt = 0;
  const double before = currentExtent();
  _contentHeight = height;
  if (auto* s = std::get_if<Settling>(&_activity)) {
    // Re-based, so the sheet goes on from where it is on screen.
    s->offset = before - extents()[s->index];
    const SpringParams p = sheetSpringParams(true, -s->offset, s->velocity);
    s->dampingRatio = p.dampingRatio;
    s->velocity = p.velocity;
  }
}

double SheetModel::contentCompensation(double extent) const {
  const double p = progress();
  const double s = _width > 0 ? 1 - 16 * (1 - p) / _width : 1;
  return std::max((extent * (1 - s) - 8 * (1 - p)) / s, 0.0);
}

void SheetModel::afterLayout(const SheetCorners& displayCorners) {
  syncLift();
  syncExpanded(true);
  syncCorners(displayCorners);
}

void SheetModel::syncExpanded(bool deferred) {
  if (!deferred) {
    _expanded.setValue(isExpanded());
    return;
  }
  // Published values never change during layout: the change waits for the frame's end.
  if (_expandedSyncPending || _expanded.value() == isExpanded()) return;
  _expandedSyncPending = true;
  _clock.addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.expired()) return;
    _expandedSyncPending = false;
    _expanded.setValue(isExpanded());
  });
}

void SheetModel::syncLift() {
  if (_route.isClosing()) return;
  const std::vector<double> l = extents();
  _lift.setValue(_pulledDown ? (1 - _route.value()) * (l.front() + _keyboard) : 0);
}

SheetCorners SheetModel::cornerRadii(const SheetCorners& display, double t) {
  auto top = [](double corner) { return corner > 0 ? std::min(corner, 38.0) : 28.0; };
  auto bottom = [t](double corner) {
    const double expanded = std::min(corner, 38.0);
    const double collapsed = corner > 0 ? 38.0 : 28.0;
    return expanded + (collapsed - expanded) * t;
  };
  return {top(display.topLeft), top(display.topRight), bottom(display.bottomLeft), bottom(display.bottomRight)};
}

void SheetModel::syncCorners(const SheetCorners& display) {
  if (_cornersSyncPending || cornerRadii(display, insetFactor()) == _corners.value()) return;
  _cornersSyncPending = true;
  _clock.addPostFrameCallback([this, display, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.expired()) return;
    _cornersSyncPending = false;
    _corners.setValue(cornerRadii(display, insetFactor()));
  });
}

bool SheetModel::contentWheel(double delta, bool hasScrollRoom, bool axisReversed, bool heldByScrollbar) {
  // Settling towards a lower detent: the scroll is dropped.
  if (std::holds_alternative<Settling>(_activity) && !isExpanded()) return false;
  const double a = axisReversed ? -delta : delta;
  if (!heldByScrollbar && !hasScrollRoom && (a < 0 || !isExpanded())) {
    stepByScroll(a);
    return false;
  }
  return true;
}

double SheetContentDrag::contentScale() const {
  const double current = _model.cardScale();
  return current > 0 ? _model.dragScale().value_or(current) / current : 1;
}

double SheetContentDrag::update(double delta, bool hasScrollRoom, bool heldByScrollbar) {
  if (delta == 0 || heldByScrollbar) return delta;
  if (delta > 0 && (_owns || (!hasScrollRoom && !_model.isExpanded()))) {
    const double taken = _model.applyDrag(delta);
    _owns = true;
    const double rest = delta - taken;
    if (rest <= kEpsilon) return 0;
    _owns = false;
    return rest;
  }
  if (delta < 0 && (_owns || (_startedWithoutRoom && !hasScrollRoom))) {
    _model.applyDrag(delta);
    _owns = true;
    return 0;
  }
  return delta * contentScale();
}

double SheetContentDrag::end(double velocity) {
  if (_owns) {
    _model.endDrag(velocity);
    return 0;
  }
  const double scaled = velocity * contentScale();
  _model.endDrag(0);
  return scaled;
}

void SheetContentDrag::cancel() { _model.endDrag(0); }

}  // namespace brisel::detail
