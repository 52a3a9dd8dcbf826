#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"

#include <QEvent>
#include <utility>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/route_motion_hold.h"

namespace korvel::screens {

namespace {

// The page a navigator shows the view on: the route that carries it.
QWidget* enclosingRoutePage(QWidget* view) {
  for (QWidget* w = view; w; w = w->parentWidget())
    if (dynamic_cast<brisel::Navigator*>(w->parentWidget())) return w;
  return nullptr;
}

}  // namespace

RouteMotionHoldMixin::RouteMotionHoldMixin(QWidget* host) : _host(host) {
  if (host) host->installEventFilter(this);
  attach();
}

RouteMotionHoldMixin::~RouteMotionHoldMixin() {
  if (_host) _host->removeEventFilter(this);
  if (_probe) _probe->takePending();
  _probe.reset();
}

void RouteMotionHoldMixin::attach() {
  QWidget* route = enclosingRoutePage(_host);
  if (_probe && route == _route) return;
  std::function<void()> pending = _probe ? _probe->takePending() : nullptr;
  _probe.reset();
  _route = route;
  if (route) _probe = brisel::routeMotionHoldOf(_host);
  if (pending) runOrHold(std::move(pending));
}

void RouteMotionHoldMixin::runOrHold(std::function<void()> update) {
  if (!_probe) {
    if (update) update();
    return;
  }
  _probe->runOrHold(std::move(update));
}

void RouteMotionHoldMixin::runOrHoldVisible(std::function<void()> update) {
  if (!_probe) {
    if (update) update();
    return;
  }
  _probe->runOrHoldVisible(std::move(update));
}

void RouteMotionHoldMixin::flushHeld() {
  if (_probe) _probe->flushHeld();
}

bool RouteMotionHoldMixin::hasPending() const { return _probe && _probe->hasPending(); }
bool RouteMotionHoldMixin::holding() const { return _probe && _probe->holding(); }
bool RouteMotionHoldMixin::routeMoving() const { return _probe && _probe->moving(); }

bool RouteMotionHoldMixin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) attach();
  return QObject::eventFilter(watched, event);
}

}  // namespace korvel::screens
