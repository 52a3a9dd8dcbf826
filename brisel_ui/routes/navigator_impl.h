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
#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring_simulation.h"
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

struct Route {
  QPointer<QWidget> page;
  RouteKind kind = RouteKind::card;
  // The container transform's card: where it sat, its outline and its picture.
  QPointer<QWidget> closedCard;
  QRectF closedRect;
  double closedRadius = 0;
  QPixmap closedShot;
};

}  // namespace brisel::detail

namespace brisel {

struct Navigator::Impl {
  explicit Impl(Navigator* navigator);

  Navigator* q;
  ScopeWatcher* watcher;
  std::vector<detail::Route> routes;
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

  // The drag and its follower.
  bool dragging = false;
  bool following = false;
  DragAxis axis = DragAxis::horizontal;
  QPointF anchor;
  QSizeF dragSize;
  QPointF dragOffset;
  double overdrag = 0;
  DragFollower follower;
  QPointer<QWidget> savedFocus;

  // Pointer tracking for the gesture.
  bool pointerDown = false;
  bool pointerMouse = true;
  QPointF pressGlobal;
  QPointF lastGlobal;
  VelocityTracker samples;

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
    return index >= 0 && index < int(routes.size()) ? routes[std::size_t(index)].page.data() : nullptr;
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

  // Follower.
  void followTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity, bool endsOnArrival,
                std::function<void()> onRest);
  void stepFollower();
  void onFollow();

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
  void finishDrag();
  void startDragDismiss();

  // Painting.
  void paintCard(QPainter& p, const QPixmap& shot, const CardMotion& m, bool shadow);
  void paintDim(QPainter& p, double amount);
  void paintContainer(QPainter& p, const detail::Route& route);
  void paint(QPainter& p);

  // Pointer handling of the gesture.
  // Pointer positions of the last 0.1 s, for the release velocity.
  bool handlePointer(QWidget* receiver, QEvent* event);

  void arrive();
  void releaseArrival();

  bool guarded() const;

  bool startDrag(QPointF position, DragAxis dragAxis);
};

}  // namespace brisel
