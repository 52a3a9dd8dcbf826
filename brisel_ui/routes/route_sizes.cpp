#include "brisel_ui/routes/route_sizes.h"

#include <cmath>
#include <limits>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/paint/geometry.h"

namespace brisel {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isFinite(QSizeF s) { return std::isfinite(s.width()) && std::isfinite(s.height()); }

QSizeF lerp(QSizeF a, QSizeF b, double t) {
  return {a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t};
}

}  // namespace

RouteSizes::RouteSizes(std::function<RouteId()> navigatorCurrent) : _navigatorCurrent(std::move(navigatorCurrent)) {}

RouteSizes::~RouteSizes() = default;

RouteSizes::Entry* RouteSizes::entry(RouteId route) {
  auto it = _routes.find(route);
  return it == _routes.end() ? nullptr : &it->second;
}

QSizeF RouteSizes::sizeOf(RouteId route) const {
  auto it = _routes.find(route);
  return it == _routes.end() ? QSizeF(kInf, kInf) : it->second.size;
}

QSizeF RouteSizes::size() {
  std::optional<QSizeF> value;
  if (_tween) value = _tween->progress ? lerp(_tween->begin(), _tween->end(), _tween->progress->value()) : _tween->begin();
  else if (_current) value = sizeOf(_current);
  if (value && isFinite(*value)) {
    _lastSize = *value;
    return *value;
  }
  return _lastSize.value_or(QSizeF(kInf, kInf));
}

void RouteSizes::animate(std::function<QSizeF()> begin, std::function<QSizeF()> end, RouteId driver) {
  AnimationController* progress = entry(driver)->animation;
  _tween.reset();
  _tween = Tween{std::move(begin), std::move(end), progress, driver, progress->addListener([this] { notifyListeners(); })};
}

void RouteSizes::registerRoute(RouteId route, AnimationController& animation) {
  Entry& e = _routes[route];
  e.size = QSizeF(kInf, kInf);
  e.animation = &animation;
}

void RouteSizes::report(RouteId route, QSizeF reported) {
  const QSizeF before = size();
  _routes[route].size = reported;
  if (!sameSize(before, size())) notifyListeners();
}

void RouteSizes::settle(RouteId route) {
  const QSizeF before = size();
  _tween.reset();
  _current = route;
  if (!sameSize(before, size())) notifyListeners();
}

void RouteSizes::pushed(RouteId route) {
  Entry* e = entry(route);
  if (!e) return;
  if (e->animation->status() == AnimationStatus::completed) {
    settle(route);
    return;
  }
  const QSizeF shown = size();
  animate([shown] { return shown; }, [this, route] { return sizeOf(route); }, route);
  e->status = e->animation->addStatusListener([this, route](AnimationStatus status) {
    Entry* self = entry(route);
    if (!self) return;
    if (status == AnimationStatus::completed) {
      self->status = {};
      if (_navigatorCurrent() == route) settle(route);
    } else if (status == AnimationStatus::dismissed) {
      self->status = {};
    }
  });
}

void RouteSizes::revealed(RouteId route, RouteId covering) {
  if (_dragRoute && covering == _dragRoute) return;
  if (_navigatorCurrent() != route) return;
  Entry* cover = covering ? entry(covering) : nullptr;
  if (!cover || cover->animation->status() == AnimationStatus::dismissed) {
    settle(route);
    return;
  }
  const double t = cover->animation->value();
  const QSizeF shown = size();
  QSizeF end = shown;
  if (t != 1) {
    // The end that puts the size where it stands now at the covering route's value: no jump.
    const QSizeF from = sizeOf(route);
    end = QSizeF((shown.width() - from.width() * (1 - t)) / t, (shown.height() - from.height() * (1 - t)) / t);
  }
  animate([this, route] { return sizeOf(route); }, [end] { return end; }, covering);
  cover->status = cover->animation->addStatusListener([this, route, covering](AnimationStatus status) {
    if (status != AnimationStatus::dismissed) return;
    if (Entry* self = entry(covering)) self->status = {};
    if (_navigatorCurrent() == route) settle(route);
  });
}

void RouteSizes::previousChanged(RouteId route, RouteId previous) {
  if (Entry* e = entry(route)) e->previous = previous;
}

void RouteSizes::nextChanged(RouteId route, RouteId next) {
  Entry* e = entry(route);
  if (!e) return;
  const RouteId oldNext = e->next;
  const bool uncovered = !next && oldNext && _navigatorCurrent() == route;
  RouteId covering = nullptr;
  if (uncovered) {
    // The deepest route going away above, following the recorded chain.
    for (RouteId r = oldNext; r; ) {
      Entry* above = entry(r);
      if (!above) break;
      if (above->animation->status() == AnimationStatus::reverse) covering = r;
      r = above->next;
      if (r == oldNext) break;
    }
  }
  e->next = next;
  if (uncovered) revealed(route, covering);
}

void RouteSizes::nextPopped(RouteId route, RouteId popped) { revealed(route, popped); }

void RouteSizes::dragStarted(RouteId route) {
  Entry* e = entry(route);
  if (!e || !e->previous) return;
  const RouteId below = e->previous;
  const QSizeF shown = size();
  animate([this, below] { return sizeOf(below); }, [shown] { return shown; }, route);
  _dragRoute = route;
}

void RouteSizes::dragEnded(RouteId route) {
  if (_dragRoute != route) return;
  _dragRoute = nullptr;
  if (!_tween || _tween->driver != route) return;
  const RouteId current = _navigatorCurrent();
  settle(current && entry(current) ? current : nullptr);
}

void RouteSizes::forget(RouteId route) {
  if (_dragRoute == route) _dragRoute = nullptr;
  if (_current == route) _current = nullptr;
  if (_tween && _tween->driver == route) {
    // The animation stays where it stands: its driver goes with the route.
    const QSizeF held = size();
    _tween.reset();
    _tween = Tween{[held] { return held; }, [held] { return held; }, nullptr, nullptr, {}};
  }
  _routes.erase(route);
}

}  // namespace brisel
