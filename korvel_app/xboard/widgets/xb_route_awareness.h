#pragma once

// Whether a panel view stands in front: its subtree has its tickers on (it and everything
// around it are shown) and the route around it is the current one. A route is the page of the
// nearest navigator around the view, or a modal overlay the view sits in (a sheet, an alert);
// a route is current when it is the top page of its navigator and no sheet or alert lies over
// it in the window. Outside every route only the tickers count.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/base/subscription.h"

class QWidget;

namespace korvel::xboard {

// The route around `view`, or null outside every route.
QWidget* xbEnclosingRoute(const QWidget* view);
// Whether the route around `view` is current; true outside every route.
bool xbRouteIsCurrent(const QWidget* view);
// Whether the tickers of `view`'s subtree run: it is shown, and so is everything around it.
bool xbTickersEnabled(const QWidget* view);
// Both: the view may act on its own (refresh, show a result).
bool xbViewIsInFront(const QWidget* view);

// Follows whether a view stands in front and calls `changed` with each new answer: at once when
// the view itself is shown or hidden; on a later turn of the event loop, once however many
// events led to it, when routes are pushed and popped around it or sheets and alerts open and
// close over it.
class XbRouteAwareness final : public QObject {
 public:
  XbRouteAwareness(QWidget* view, std::function<void(bool inFront)> changed);

  // The answer now (not the last one told).
  bool inFront() const { return xbViewIsInFront(_view); }
  QWidget* route() const { return xbEnclosingRoute(_view); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _schedule();
  void _check();
  void _follow();

  QWidget* _view;
  std::function<void(bool)> _changed;
  bool _told = false;
  bool _scheduled = false;
  std::vector<QPointer<QObject>> _watched;
  std::vector<Subscription> _motions;
};

}  // namespace korvel::xboard
