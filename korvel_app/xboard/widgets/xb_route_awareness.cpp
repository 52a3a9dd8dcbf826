#include "korvel_app/xboard/widgets/xb_route_awareness.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/route_arrivals.h"

namespace korvel::xboard {

namespace {

// A sheet or an alert: a route that is a widget of its own over the window.
bool isOverlayRoute(const QWidget* widget) {
  return dynamic_cast<const brisel::ModalRoute*>(widget) || dynamic_cast<const brisel::AlertRoute*>(widget);
}

// The navigator whose page `page` is; an alert shown over a navigator is its child, not a page.
brisel::Navigator* navigatorOf(const QWidget* page) {
  if (!page || isOverlayRoute(page)) return nullptr;
  return dynamic_cast<brisel::Navigator*>(page->parentWidget());
}

// Calls `visit` with every shown sheet or alert stacked above `route` in its window: the later
// siblings of the route and of each widget around it.
template <class Visit>
void forEachOverlayAbove(const QWidget* route, Visit visit) {
  for (const QWidget* w = route; w && w->parentWidget(); w = w->parentWidget()) {
    const QObjectList& siblings = w->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i > 0 && i < siblings.size(); ++i) {
      auto* sibling = qobject_cast<QWidget*>(siblings[i]);
      if (sibling && isOverlayRoute(sibling)) visit(sibling);
    }
    if (w->isWindow()) break;
  }
}

}  // namespace

QWidget* xbEnclosingRoute(const QWidget* view) {
  for (const QWidget* w = view; w; w = w->parentWidget()) {
    if (isOverlayRoute(w) || navigatorOf(w)) return const_cast<QWidget*>(w);
    if (w->isWindow()) break;
  }
  return nullptr;
}

bool xbRouteIsCurrent(const QWidget* view) {
  const QWidget* route = xbEnclosingRoute(view);
  if (!route) return true;
  if (brisel::Navigator* navigator = navigatorOf(route); navigator && navigator->currentPage() != route) return false;
  bool covered = false;
  forEachOverlayAbove(route, [&](QWidget* overlay) { covered = covered || overlay->isVisible(); });
  return !covered;
}

bool xbTickersEnabled(const QWidget* view) { return view && view->isVisible(); }

bool xbViewIsInFront(const QWidget* view) { return xbTickersEnabled(view) && xbRouteIsCurrent(view); }

XbRouteAwareness::XbRouteAwareness(QWidget* view, std::function<void(bool)> changed)
    : QObject(view), _view(view), _changed(std::move(changed)) {
  view->installEventFilter(this);
  // The first answer, as the view is first placed.
  _schedule();
}

bool XbRouteAwareness::eventFilter(QObject* watched, QEvent* event) {
  // The view's own showing and hiding turns its tickers on and off at once: hidden and shown
  // again in one turn still counts as coming back.
  if (watched == _view && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    _check();
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ParentChange: _schedule(); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void XbRouteAwareness::_schedule() {
  if (_scheduled) return;
  _scheduled = true;
  QTimer::singleShot(0, this, [this] {
    _scheduled = false;
    _check();
  });
}

void XbRouteAwareness::_follow() {
  for (const QPointer<QObject>& watched : _watched)
    if (watched) watched->removeEventFilter(this);
  _watched.clear();
  _motions.clear();
  // The widgets around the view hear of routes and overlays coming and going; the overlays
  // above of their showing and hiding; the navigators of their motions.
  for (QWidget* w = _view->parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    _watched.emplace_back(w);
    if (auto* navigator = dynamic_cast<brisel::Navigator*>(w))
      _motions.push_back(navigator->addMotionListener([this] { _schedule(); }));
    if (w->isWindow()) break;
  }
  if (QWidget* route = xbEnclosingRoute(_view)) {
    forEachOverlayAbove(route, [this](QWidget* overlay) {
      overlay->installEventFilter(this);
      _watched.emplace_back(overlay);
    });
  }
}

void XbRouteAwareness::_check() {
  _follow();
  const bool now = inFront();
  if (now == _told) return;
  _told = now;
  if (_changed) _changed(now);
}

}  // namespace korvel::xboard
