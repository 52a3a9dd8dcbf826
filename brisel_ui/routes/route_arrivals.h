#pragma once
// The wait of a view for the routes around it to come in: the route it sits on (a page of a
// navigator, or a route of its own such as a sheet) and, while that route is a page of a
// sheet's own navigator, the routes around that navigator too, from the inside out.

#include <QWidget>
#include <functional>
#include <memory>

namespace brisel {

class AnimationController;

// A route that is a widget of its own over the window (the sheets), for the views inside it
// that wait for it to come in.
class ModalRoute {
 public:
  // The route's own animation: 0 while hidden, 1 once shown.
  virtual AnimationController& routeAnimation() const = 0;

 protected:
  ~ModalRoute() = default;
};

// Runs `arrived` once every route around `context` has come in: at rest and shown. The routes
// are found now; one that goes away meanwhile is no longer waited for. Nothing runs once the
// wait is gone.
class RouteArrivals final {
 public:
  RouteArrivals(QWidget* context, std::function<void()> arrived);
  ~RouteArrivals();
  RouteArrivals(const RouteArrivals&) = delete;
  RouteArrivals& operator=(const RouteArrivals&) = delete;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
