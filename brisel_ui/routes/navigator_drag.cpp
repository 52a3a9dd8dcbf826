#include "brisel_ui/routes/navigator_impl.h"

#include <QMouseEvent>

namespace brisel {

namespace {

using detail::Drive;
using detail::Route;
using detail::springDrive;

}  // namespace

void Navigator::Impl::abortDrag() {
  Route* route = dragged();
  if (!route) return;
  route->stopFollower();
  route->forgetSavedFocus();
  following = false;
  popping = false;
  value = 1;
  finish();
}

void Navigator::Impl::finishDrag(Route& route) {
  following = false;
  if (QPointer<QWidget> page = std::exchange(dragPage, nullptr); page && hooks.dragEnded) hooks.dragEnded(page);
  // Focus goes back only into the page that is current now.
  route.finishDragBack(routes.empty() ? nullptr : routes.back()->page.data());
}

void Navigator::Impl::startDragDismiss() {
  const Route& route = this->route(top);
  const QSizeF size = route.dragSize();
  const ZoomFrame frame = dragFrame(size, route.follower().position(), axis, anchor, rightToLeft());
  const QPointF followVelocity = route.follower().velocity();
  const double s = size.width() > 0 ? frame.rect.width() / size.width() : 1;
  const bool vertical = axis == DragAxis::vertical;
  const double a = vertical ? followVelocity.y() : followVelocity.x();
  const double e = vertical ? size.height() : size.width();
  const double scaleVelocity = e > 0 ? -0.4 * a / (0.6 * e) : 0;
  const QPointF mid(size.width() / 2, size.height() / 2);
  const QPointF v(rightToLeft() ? -followVelocity.x() : followVelocity.x(), followVelocity.y());
  const QPointF centerVelocity = v - (anchor - mid) * scaleVelocity;
  const QRectF closedRect = route.closedRect.isEmpty() ? QRectF(QPointF(0, 0), size) : route.closedRect;
  const double width = size.width();
  dismiss.emplace(value, s, scaleVelocity, frame.rect.center(), centerVelocity, [closedRect, mid, width](double u) {
    const double k = 1 - recedeFactor(width) * u;
    const QRectF r(mid + (closedRect.topLeft() - mid) * k, closedRect.size() * k);
    return DragDismiss::Target{width > 0 ? r.width() / width : 1, r.center()};
  });
  drive = Drive{[this](double t) { return dismiss->x(t); }, [](double) { return 0.0; },
                [this](double t) { return dismiss->isDone(t); }, 0};
  popping = reversing = true;
  following = false;
  announcePop();
  ensureTicker();
  drive->start = startTime();
}

bool Navigator::Impl::handlePointer(QWidget* receiver, QEvent* event) {
  return detector.handle(
      q, receiver, event, rightToLeft(),
      {.canStart = [this] { return routes.size() >= 2 && !moving() && !guarded(); },
       .twoAxis = [this] { return routes.back()->kind == RouteKind::container; },
       .start = [this](QPointF local, DragAxis decided) { return startDrag(local, decided); },
       .update = [this](QPointF delta) { q->updateDrag(delta); },
       .end = [this](QPointF velocity) { q->endDrag(velocity); },
       .following = [this] { return following; },
       .time = [](const QMouseEvent& mouse) { return mouse.timestamp() / 1000.0; }});
}

bool Navigator::Impl::startDrag(QPointF position, DragAxis dragAxis) {
  if (routes.size() < 2 || moving() || dragging() || guarded()) return false;
  const int index = int(routes.size()) - 1;
  Route& route = this->route(index);
  // Before the motion hides the pages: hiding moves the focus out of the dragged one.
  route.startDragBack(QSizeF(q->size()), route.page);
  begin(index, false);
  following = true;
  axis = route.kind == RouteKind::container ? dragAxis : DragAxis::horizontal;
  anchor = position;
  value = route.kind == RouteKind::container ? 0.999999 : 1;
  dragPage = route.page;
  if (hooks.dragStarted) hooks.dragStarted(dragPage);
  return true;
}

bool Navigator::startDrag(QPointF position, DragAxis axis) { return d->startDrag(position, axis); }

void Navigator::updateDrag(QPointF delta) {
  Route* route = d->dragged();
  if (!route || !d->following) return;
  if (route->kind != RouteKind::container) return route->updateDragBack(delta);
  const bool first = route->dragOffset().isNull() && !route->followerRunning();
  const QPointF offset = route->addDragDelta(delta);
  route->followTo(resistedOffset(offset, d->axis, route->dragSize()), first ? firstFollowSpring() : dragFollowSpring());
}

void Navigator::endDrag(QPointF velocity) {
  Route* route = d->dragged();
  if (!route || !d->following) return;
  d->following = false;
  route->stopFollower();
  if (route->kind == RouteKind::container) {
    if (shouldDismiss(route->dragOffset(), velocity, d->axis)) {
      d->startDragDismiss();
    } else {
      route->followTo({}, returnSpring(), std::nullopt, false, [this] {
        d->value = 1;
        d->finish();
      });
    }
    return;
  }
  const bool pops = dragBackPops(route->dragOffset().x(), velocity.x(), route->dragSize().width());
  route->settleDrag(
      pops, velocity,
      [this](double widthsPerSecond) {
        d->popping = d->reversing = true;
        d->announcePop();
        d->drive = springDrive(routeDrive(releaseSpring(), d->value, 0, -widthsPerSecond), 0);
        d->ensureTicker();
        d->drive->start = d->startTime();
      },
      [this](double settled) {
        d->value = settled;
        d->popping = settled == 0;
        d->finish();
      });
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: input first, then whether it is ours.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // Input ends a motion at once; a drag keeps its own.
      if (d->moving() && (!d->following || d->held)) d->settleNow(d->held);
      break;
    default:
      break;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      return d->handlePointer(widget, event);
    default:
      return false;
  }
}

}  // namespace brisel
