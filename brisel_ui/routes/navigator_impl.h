#pragma once

// The navigator's state behind Navigator: its routes, the motion of the moving one, the drag
// and the pointer that makes it. Private to the navigator.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/routes/drag_back_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/route_motion.h"
#include "brisel_ui/theme/theme.h"
#include "platform/base/subscription.h"

class QEvent;
class QPainter;

namespace brisel::detail {

// A value run: its position and velocity at a time since it began, and when it is over.
struct Drive {
  std::function<double(double)> x;
  std::function<double(double)> dx;
  std::function<bool(double)> done;
  double target = 1;
  double start = 0;
};

Drive springDrive(const ArrivingSimulation& sim, double target);

// A route of the navigator: its page and how it shows it. Every route above the home page can
// be dragged back (the container transform with an axis and resistance of its own), each with
// its own drag state; only the current one ever is.
class Route final : public DragBackRouteMixin {
 public:
  Route(Navigator::Impl* owner, QWidget* page, RouteKind kind) : owner(owner), page(page), kind(kind) {}

  Navigator::Impl* owner;
  QPointer<QWidget> page;
  RouteKind kind = RouteKind::card;
  // A fade route's own transition, when it brings one.
  std::optional<PageTransition> transition;
  // The container transform's card: where it sat, its outline and its picture.
  QPointer<QWidget> closedCard;
  QRectF closedRect;
  double closedRadius = 0;
  QPixmap closedShot;

  // The container transform is painted from the follower itself.
  void handleFollow() override {
    if (kind != RouteKind::container) DragBackRouteMixin::handleFollow();
  }

 protected:
  void setDragValue(double value) override;
  double dragClockStart() override;
};

}  // namespace brisel::detail

namespace brisel {

struct Navigator::Impl {
  explicit Impl(Navigator* navigator);

  Navigator* q;
  ScopeWatcher* watcher;
  std::vector<std::unique_ptr<detail::Route>> routes;
  RouteMotionScope* motionScope = nullptr;

  // The moving route: index, the pictures, its value and how it runs.
  int top = -1;
  bool popping = false;
  bool reversing = false;
  bool held = false;
  QPixmap topShot;
  QPixmap belowShot;
  double value = 1;
  std::optional<detail::Drive> drive;
  std::optional<DragDismiss> dismiss;
  std::optional<ReverseStart> reverseStart;

  // The drag of the current route: the container's own axis and the point it hangs from, and
  // whether the finger still drives it.
  bool following = false;
  DragAxis axis = DragAxis::horizontal;
  QPointF anchor;
  detail::DragBackDetector detector;

  std::unique_ptr<Ticker> ticker;
  double now = 0;
  CallbackList<> motionListeners;
  // An entrance waiting for its page to be ready.
  bool arriving = false;
  korvel::Subscription arrivalLimit;
  std::vector<std::function<void()>> settled;
  RouteHooks hooks;
  // The moving route's pop was told to the hooks; the dragged page.
  bool popAnnounced = false;
  QPointer<QWidget> dragPage;

  QWidget* pageAt(int index) const {
    return index >= 0 && index < int(routes.size()) ? routes[std::size_t(index)]->page.data() : nullptr;
  }
  void reportFrame() {
    if (hooks.frame && top >= 0) hooks.frame(pageAt(top), value, reversing);
  }
  void announceAdded(int index);
  void announcePop();

  bool rightToLeft() const { return q->layoutDirection() == Qt::RightToLeft; }
  int sign() const { return readingSign(rightToLeft()); }
  bool moving() const { return top >= 0; }
  double width() const { return q->width(); }

  const ThemeData& theme() const { return Theme::of(*watcher); }
  QColor pageColor() const { return theme().colorScheme().surfaceForLevel(SurfaceLevel::page).toQColor(); }
  QColor lowestColor() const { return theme().colorScheme().surfaceContainerLowest.toQColor(); }
  bool isLight() const { return theme().brightness() == Brightness::light; }

  void setMovingScope(bool moving) {
    if (motionScope) motionScope->setValue(moving);
  }

  void ensureTicker();

  // The first tick already shows one frame of motion.
  double startTime() const { return ticker && ticker->isActive() ? now : 0; }

  void tick(TickerDuration elapsed);

  detail::Route& route(int index) const { return *routes[std::size_t(index)]; }
  // The route being dragged (the current one), or null.
  detail::Route* dragged() const {
    return top >= 0 && routes[std::size_t(top)]->dragging() ? routes[std::size_t(top)].get() : nullptr;
  }
  bool dragging() const { return dragged() != nullptr; }
  // The overdrag of the dragged route, 0 without one.
  double overdrag() const { return dragged() ? dragged()->overdrag().value() : 0; }

  void pushRoute(QWidget* page, RouteKind kind, std::optional<PageTransition> transition);

  // Pictures and the start and end of a motion.
  QPixmap shotOf(QWidget* page, QWidget* hole = nullptr);
  void begin(int index, bool pop);
  void finish();
  void showCurrent();

  // A drag ended without a release: the page goes back to rest.
  void abortDrag();

  // Jumps a running motion to where it was going; a finger still on the page keeps it
  // unless `force`.
  void settleNow(bool force = false);

  void runValueTo(double target, std::optional<double> velocity);

  double driveVelocity() const { return drive ? drive->dx(now - drive->start) : 0; }

  // The frame ends of the container transform, the card scaled with the page it sits on.
  FrameEnds frameEnds(const detail::Route& route, double covered) const;
  ZoomFrame currentFrame(const detail::Route& route) const;
  void captureReverseStart();

  // Drag.
  void finishDrag(detail::Route& route);
  void startDragDismiss();

  // Painting.
  void paintCard(QPainter& p, const QPixmap& shot, const CardMotion& m, bool shadow);
  void paintDim(QPainter& p, double amount);
  void paintContainer(QPainter& p, const detail::Route& route);
  void paint(QPainter& p);

  // Pointer handling of the gesture.
  bool handlePointer(QWidget* receiver, QEvent* event);

  void arrive();
  void releaseArrival();

  bool guarded() const;

  bool startDrag(QPointF position, DragAxis dragAxis);
};

}  // namespace brisel
