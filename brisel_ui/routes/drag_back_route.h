#pragma once
// Dragging a route away: a page route slides back towards the reading direction's end (a side
// sheet slides out) under the finger and, on release, pops or springs back. A route that can
// be dragged so carries DragBackRouteMixin, its own copy of the drag state; the gesture itself
// is recognised by a DragBackDetector among the pointer events of the route's area.

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/routes/route_motion.h"

class QEvent;
class QMouseEvent;

namespace brisel {

class DragBackRouteMixin {
 public:
  DragBackRouteMixin() = default;
  virtual ~DragBackRouteMixin() = default;
  DragBackRouteMixin(const DragBackRouteMixin&) = delete;
  DragBackRouteMixin& operator=(const DragBackRouteMixin&) = delete;

  bool dragging() const { return _dragging; }
  // The dragged area, given at the start of the drag.
  QSizeF dragSize() const { return _dragSize; }
  // The sum of the (direction-corrected) deltas since the drag began.
  QPointF dragOffset() const { return _dragOffset; }
  // How far the route is pulled past fully open, as a fraction of its width (0 at rest); the
  // route below follows it.
  const ValueNotifier<double>& overdrag() const { return _overdrag; }
  const DragFollower& follower() const { return _follower; }

 protected:
  // The route's value while the follower moves it, kept strictly between 0 and 1.
  virtual void setDragValue(double value) = 0;
  // Makes the route's frame ticks run and tells the time a spring started now starts at.
  virtual double dragClockStart() = 0;

 public:
  // A drag of an area of `size` begins; the focus inside `scope` is remembered.
  void startDragBack(QSizeF size, QWidget* scope);
  // Adds a delta to the drag offset and returns the new offset.
  QPointF addDragDelta(QPointF delta);
  // A page route's update: the follower springs to the offset, rubber-banded against closing.
  void updateDragBack(QPointF delta);
  // Springs the follower to `target` on the route's clock.
  void followTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity = std::nullopt,
                bool endsOnArrival = false, std::function<void()> onRest = {});
  // Moves the follower to `now` (seconds on the route's clock); the route value follows it and,
  // once it rests, its rest callback runs.
  void stepFollower(double now);
  // The value and overdrag for the follower's offset (nothing for a zero width).
  virtual void handleFollow();

  // The release, given whether the route pops and the release velocity (pixels per second).
  // Popping from at most fully open is the route's own spring to 0 (`springOut` gets the
  // boosted velocity in widths per second); otherwise the follower flies the page to where
  // it goes, and `settled` gets the route's final value once it is there.
  void settleDrag(bool pops, QPointF velocity, const std::function<void(double widthsPerSecond)>& springOut,
                  std::function<void(double value)> settled);

  // The drag is over: overdrag back to 0, the follower at rest at the origin, and the focus
  // given back after the frame when `scope` (the route's area, if it is still current) does not
  // hold it already.
  void finishDragBack(QWidget* scope);
  // The focus is not given back at the end of this drag.
  void forgetSavedFocus() { _savedFocus = nullptr; }
  void stopFollower() { _follower.stop(); }
  bool followerRunning() const { return _follower.isAnimating(); }
  // The follower's pending rest callback, taken to run it at once.
  std::function<void()> takeFollowerRest() { return _follower.takeOnRest(); }

 private:
  bool _dragging = false;
  QSizeF _dragSize;
  QPointF _dragOffset;
  DragFollower _follower;
  QPointer<QWidget> _savedFocus;
  ValueNotifier<double> _overdrag{0};
};

namespace detail {

// Recognises a back drag among the mouse events that reach a route's area or a widget in it, in
// delivery order (an application event filter sees each widget of a propagating event in turn).
// A press arms it; the drag is taken only from a move that reached the area itself, so a child
// that takes the pointer (a slider, a text selection, a column resizer) keeps its drag. Past the
// slop it starts along the back direction, or downwards too for a two-axis route; from then on
// it takes every move and the release.
class DragBackDetector {
 public:
  struct Host {
    // A back drag may begin now (asked at every press).
    std::function<bool()> canStart;
    // The route may also be dismissed downwards.
    std::function<bool()> twoAxis;
    // The drag starts at `local` (in the area) along `axis`; false refuses it.
    std::function<bool(QPointF local, DragAxis axis)> start;
    // Direction-corrected deltas and release velocity (pixels per second).
    std::function<void(QPointF delta)> update;
    std::function<void(QPointF velocity)> end;
    // The route still follows the pointer.
    std::function<bool()> following;
    // The time of a pointer event, in seconds.
    std::function<double(const QMouseEvent&)> time;
  };

  // True when the drag took the event.
  bool handle(QWidget* area, QWidget* receiver, QEvent* event, bool rightToLeft, const Host& host);

 private:
  bool _pointerDown = false;
  bool _pointerMouse = true;
  QPointF _pressGlobal;
  QPointF _lastGlobal;
  VelocityTracker _samples;
};

}  // namespace detail

}  // namespace brisel
