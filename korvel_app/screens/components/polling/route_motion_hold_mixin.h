#pragma once
// A view's side of the kit's route-motion hold: updates wait while the route around the view
// moves and only the newest runs once the motion has settled. The hold is made again when the
// view comes to sit in another route.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace brisel {
class RouteMotionHold;
}

namespace korvel::screens {

class RouteMotionHoldMixin final : public QObject {
 public:
  // Attaches at once, and again whenever the host is moved or shown.
  explicit RouteMotionHoldMixin(QWidget* host);
  // Drops a pending update without running it.
  ~RouteMotionHoldMixin() override;

  // Follows the route the host sits in now; nothing when it is the one followed already. A
  // pending update moves over to the new route.
  void attach();
  // Runs `update` now unless the route moves or a release is settling; else it becomes the
  // one pending update. Without a route, at once.
  void runOrHold(std::function<void()> update);
  // The same, where only a motion already under way holds (a first batch of a page being
  // pushed).
  void runOrHoldVisible(std::function<void()> update);
  void flushHeld();

  bool hasPending() const;
  bool holding() const;
  // The route followed moves now (an entrance, an exit, a back gesture).
  bool routeMoving() const;
  // The page of the route followed, null without one.
  QWidget* route() const { return _route; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _host;
  QPointer<QWidget> _route;
  std::unique_ptr<brisel::RouteMotionHold> _probe;
};

}  // namespace korvel::screens
