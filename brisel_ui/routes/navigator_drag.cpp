#include "brisel_ui/routes/navigator_impl.h"

#include <QApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <cmath>

namespace brisel {

namespace {

using detail::Drive;
using detail::Route;
using detail::springDrive;

}  // namespace

void Navigator::Impl::abortDrag() {
  if (!dragging) return;
  follower.stop();
  savedFocus = nullptr;
  following = false;
  popping = false;
  value = 1;
  finish();
}

void Navigator::Impl::finishDrag() {
  dragging = following = false;
  if (QPointer<QWidget> page = std::exchange(dragPage, nullptr); page && hooks.dragEnded) hooks.dragEnded(page);
  overdrag = 0;
  follower.reset();
  if (QPointer<QWidget> focus = std::exchange(savedFocus, nullptr)) {
    FrameClock::instance().addPostFrameCallback([this, focus, self = QPointer<Navigator>(q)] {
      if (!self || !focus || routes.empty()) return;
      QWidget* current = routes.back().page;
      if (current && current->isAncestorOf(focus) && !current->isAncestorOf(QApplication::focusWidget()))
        focus->setFocus();
    });
  }
}

void Navigator::Impl::startDragDismiss() {
  const Route& route = routes[std::size_t(top)];
  const QSizeF size = dragSize;
  const ZoomFrame frame = dragFrame(size, follower.position(), axis, anchor, rightToLeft());
  const QPointF followVelocity = follower.velocity();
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
  auto* mouse = static_cast<QMouseEvent*>(event);
  const double t = mouse->timestamp() / 1000.0;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton || routes.size() < 2 || moving() || guarded()) return false;
      pointerDown = true;
      pointerMouse = mouse->pointingDevice() && mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
      pressGlobal = lastGlobal = mouse->globalPosition();
      samples.clear();
      samples.add(t, pressGlobal);
      return false;
    case QEvent::MouseMove: {
      if (!pointerDown) return false;
      // A move reaches the navigator itself only when no child took it: a slider, a text
      // selection or a column resizer keeps its drag, and the page is dragged only from the rest.
      if (!dragging && receiver != q) return false;
      const QPointF global = mouse->globalPosition();
      samples.add(t, global);
      if (!dragging) {
        const QPointF d = global - pressGlobal;
        const double slop = dragSlop(pointerMouse);
        if (std::hypot(d.x(), d.y()) <= slop) return false;
        const bool twoAxis = routes.back().kind == RouteKind::container;
        const DragAxis decided =
            twoAxis ? dismissAxis(d, sign()) : (d.x() * sign() > slop ? DragAxis::horizontal : DragAxis::none);
        if (decided == DragAxis::none) {
          pointerDown = false;
          return false;
        }
        startDrag(q->mapFromGlobal(pressGlobal), decided);
        lastGlobal = pressGlobal;
      }
      const QPointF delta = global - lastGlobal;
      lastGlobal = global;
      q->updateDrag(QPointF(delta.x() * sign(), delta.y()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      pointerDown = false;
      if (!dragging || !following) return false;
      const QPointF v = samples.velocity();
      q->endDrag(QPointF(v.x() * sign(), v.y()));
      return true;
    }
    default:
      return false;
  }
}

bool Navigator::Impl::startDrag(QPointF position, DragAxis dragAxis) {
  if (routes.size() < 2 || moving() || dragging || guarded()) return false;
  const int index = int(routes.size()) - 1;
  const RouteKind kind = routes.back().kind;
  QWidget* focus = QApplication::focusWidget();
  savedFocus = routes.back().page && routes.back().page->isAncestorOf(focus) ? focus : nullptr;
  begin(index, false);
  dragging = following = true;
  axis = kind == RouteKind::container ? dragAxis : DragAxis::horizontal;
  anchor = position;
  dragSize = QSizeF(q->size());
  dragOffset = {};
  follower.reset();
  value = kind == RouteKind::container ? 0.999999 : 1;
  dragPage = routes.back().page;
  if (hooks.dragStarted) hooks.dragStarted(dragPage);
  return true;
}

bool Navigator::startDrag(QPointF position, DragAxis axis) { return d->startDrag(position, axis); }

void Navigator::updateDrag(QPointF delta) {
  if (!d->dragging || !d->following) return;
  const bool first = d->dragOffset.isNull() && !d->follower.isAnimating();
  d->dragOffset += delta;
  if (d->routes.back().kind == RouteKind::container) {
    d->followTo(resistedOffset(d->dragOffset, d->axis, d->dragSize), first ? firstFollowSpring() : dragFollowSpring(),
                std::nullopt, false, nullptr);
  } else {
    d->followTo(QPointF(dragBackTarget(d->dragOffset.x(), d->dragSize.width()), 0), dragFollowSpring(), std::nullopt,
                false, nullptr);
  }
}

void Navigator::endDrag(QPointF velocity) {
  if (!d->dragging || !d->following) return;
  d->following = false;
  d->follower.stop();
  const double w = d->dragSize.width();
  if (d->routes.back().kind == RouteKind::container) {
    if (shouldDismiss(d->dragOffset, velocity, d->axis)) {
      d->startDragDismiss();
    } else {
      d->followTo({}, returnSpring(), std::nullopt, false, [this] {
        d->value = 1;
        d->finish();
      });
    }
    return;
  }
  const bool pops = dragBackPops(d->dragOffset.x(), velocity.x(), w);
  const double b = releaseVelocity(w > 0 ? velocity.x() / w : 0);
  if (pops && d->overdrag <= 0) {
    d->popping = d->reversing = true;
    d->announcePop();
    d->drive = springDrive(routeDrive(releaseSpring(), d->value, 0, -b), 0);
    d->ensureTicker();
    d->drive->start = d->startTime();
    return;
  }
  d->followTo(QPointF(pops ? w : 0, 0), releaseSpring(), QPointF(b * w, 0), pops, [this, pops] {
    d->value = pops ? 0 : 1;
    d->popping = pops;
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
