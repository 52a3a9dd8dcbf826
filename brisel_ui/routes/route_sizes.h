#pragma once

// The sizes of the pages of a navigator that takes the size of its current page (the paged
// sheet's). Each page reports the natural size of its content; the box around the navigator
// reads `size()`, which follows the route transitions from the size shown before to the size
// of the page coming into view, and picks up a page size reported only after a transition
// began.

#include <QSizeF>
#include <functional>
#include <map>
#include <optional>

#include "brisel_ui/motion/change_notifier.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;

class RouteSizes final : public ChangeNotifier {
 public:
  using RouteId = const void*;

  // `navigatorCurrent` tells which route is the navigator's current one now (null: none).
  explicit RouteSizes(std::function<RouteId()> navigatorCurrent);
  ~RouteSizes() override;

  // The size to show: the running animation's value, else the current route's size; when that
  // is not finite, the last finite one, or an infinite size before any.
  QSizeF size();

  // A route and its transition animation, which must outlive the registration (forget()
  // ends it). Its size is infinite until it reports.
  void registerRoute(RouteId route, AnimationController& animation);
  void report(RouteId route, QSizeF size);
  // Drops any animation and shows `route` (null: none); notifies only when the size changes.
  void settle(RouteId route);
  // After the navigator pushed `route`.
  void pushed(RouteId route);
  // `route` comes back into view as `covering` goes away.
  void revealed(RouteId route, RouteId covering);
  void previousChanged(RouteId route, RouteId previous);
  void nextChanged(RouteId route, RouteId next);
  void nextPopped(RouteId route, RouteId popped);
  // The drag-back of `route`: the size follows its animation toward the page below.
  void dragStarted(RouteId route);
  // Drag end and drag cancel.
  void dragEnded(RouteId route);
  void forget(RouteId route);

  RouteId currentRoute() const { return _current; }
  bool animating() const { return _tween.has_value(); }

 private:
  struct Entry {
    QSizeF size;
    AnimationController* animation = nullptr;
    RouteId previous = nullptr;
    RouteId next = nullptr;
    korvel::Subscription status;
  };
  // A size between two lazily read ends, driven by a route's animation.
  struct Tween {
    std::function<QSizeF()> begin;
    std::function<QSizeF()> end;
    AnimationController* progress = nullptr;
    RouteId driver = nullptr;
    korvel::Subscription ticks;
  };

  QSizeF sizeOf(RouteId route) const;
  void animate(std::function<QSizeF()> begin, std::function<QSizeF()> end, RouteId driver);
  Entry* entry(RouteId route);

  std::function<RouteId()> _navigatorCurrent;
  std::map<RouteId, Entry> _routes;
  RouteId _current = nullptr;
  std::optional<Tween> _tween;
  RouteId _dragRoute = nullptr;
  std::optional<QSizeF> _lastSize;
};

}  // namespace brisel
