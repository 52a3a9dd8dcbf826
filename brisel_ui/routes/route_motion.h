#pragma once
// The arithmetic of the kit's routes: their springs, the drag-back gesture (pop decision,
// rubber band, release velocity), the card geometry, the container transform's frames and
// fades, and the chase that carries a dragged page back into its card.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

// 300 ms, no bounce: card pushes and pops.
const SpringDescription& pushSpring();
// 80 ms, bounce 0.15: the dragged page following the finger.
const SpringDescription& dragFollowSpring();
// 300 ms, bounce 0.15: the dragged page flying off or back after release.
const SpringDescription& releaseSpring();
// The container transform: opening (340 ms), closing (340 ms, bounce 0.08), the morph back
// after a drag (400 ms), the chase of place (450 ms, 0.18) and scale (420 ms, 0.2), the first
// move of a drag (200 ms) and the return of a drag that does not close (250 ms).
const SpringDescription& openSpring();
const SpringDescription& closeSpring();
const SpringDescription& morphSpring();
const SpringDescription& chasePlaceSpring();
const SpringDescription& chaseScaleSpring();
const SpringDescription& firstFollowSpring();
const SpringDescription& returnSpring();
// Opening velocity per unit of remaining distance: the open spring's stiffness × 0.016.
double openSpeed();

// The tolerance of route drives: distance 0.001, time 0.001, velocity 0.01.
Tolerance routeTolerance();
// A spring run of a route value to `target` that ends when it gets there.
ArrivingSimulation routeDrive(const SpringDescription& spring, double from, double target, double velocity);

enum class DragAxis { none, horizontal, vertical };

// +1 for left-to-right reading, −1 for right-to-left: turns a movement towards the end of the
// reading direction into a positive number.
inline int readingSign(bool rightToLeft) { return rightToLeft ? -1 : 1; }

// Where the page goes for a raw drag offset `x` on a page `width` wide: the offset itself up
// to the width, and against the closing direction a rubber band towards half the width.
double dragBackTarget(double x, double width);

// The route value for a follower at `x`, kept strictly between 0 and 1 while dragged, and the
// overdrag beyond fully open. None for a zero width.
struct DragValue {
  double value = 0;
  double overdrag = 0;
};
std::optional<DragValue> dragValue(double x, double width);

// A current route pops when the offset projected 0.35 s ahead reaches 46.65 % of the width.
bool dragBackPops(double offsetX, double velocityX, double width);

// The release velocity in widths per second, boosted from 1 width per second up to 4.25 × at
// 1.5 widths per second and beyond.
double releaseVelocity(double widthsPerSecond);

// The axis of a two-axis drag after a movement `d` beyond the slop: upward never; back
// (rising at most 0.4 per unit of run) or down (at most 0.4 across per unit down).
DragAxis dismissAxis(QPointF d, int sign);

// The drag slop: 2 logical pixels for a mouse, 36 for touch without device settings.
double dragSlop(bool mouse, std::optional<double> touchSlop = std::nullopt);

// The open container's drag: one to one up to 60 % of the extent forwards, resisting beyond
// it, and from the first pixel backwards and across.
QPointF resistedOffset(QPointF d, DragAxis axis, QSizeF size);
// The open page closes when the offset plus 0.1 s of velocity along the axis reaches 150.
bool shouldDismiss(QPointF offset, QPointF velocity, DragAxis axis);
// How far a drag has gone: the offset along the axis over 60 % of the extent.
double dragProgress(QPointF offset, DragAxis axis, QSizeF size);
// Bar-item tracking of the dragged page (gone at 60 %) and of the page below (from 40 %).
double openTracking(double progress);
double coveredTracking(double progress);

// The container transform's cross-fade: the page is fully in at 0.65, the closed card fully
// there up to 0.35.
double openFade(double value, bool completed);
double closedFade(double value, bool completed);

// k of a receding card: min(34.667 / width, 0.2).
double recedeFactor(double width);

// Where a card route draws its page inside `bounds`.
struct CardMotion {
  double primary = 1;
  double overdrag = 0;
  double secondary = 0;
  double nextOverdrag = 0;
  bool nextRecedes = false;
};
QRectF cardRect(const QRectF& bounds, const CardMotion& motion, double devicePixelRatio, bool rightToLeft);
// Black over a covered page: 0.15 (receded) or 0.1 (slid aside) × min(a, 1).
double coverDim(double covered, bool recedes);

// One frame of the container transform.
struct ZoomFrame {
  QRectF rect;
  double radius = 0;
  double shadowBlur = 0;
  double shadowOffsetY = 0;
};
// The closed card and the full area between which it morphs.
struct FrameEnds {
  QRectF closed;
  QRectF full;
  double closedRadius = 0;
  double openRadius = 0;
};
ZoomFrame lerpFrame(const FrameEnds& ends, double t);
ZoomFrame openingFrame(const FrameEnds& ends, double t);
// Closing that began at t0 on the opening path: continues from there and blends into the
// lerp path as t falls to 0.
struct ReverseStart {
  double t0 = 1;
  ZoomFrame lerp;
  ZoomFrame opening;
};
ZoomFrame reversingFrame(const FrameEnds& ends, double t, const std::optional<ReverseStart>& start);
// The dragged page: scaled 1 − 0.4·progress, the point under the finger staying under it.
ZoomFrame dragFrame(QSizeF size, QPointF followOffset, DragAxis axis, QPointF anchor, bool rightToLeft);

// After a drag released into closing: the route value springs to 0 while the frame's scale
// and centre chase their place in the card with springs of their own, stepped at 1/480 s.
class DragDismiss {
 public:
  struct Target {
    double scale = 1;
    QPointF center;
  };
  DragDismiss(double value, double scale, double scaleVelocity, QPointF center, QPointF centerVelocity,
              std::function<Target(double)> target);

  double x(double time);
  bool isDone(double time);
  double scale() const { return _scale; }
  QPointF center() const { return _center; }

 private:
  void stepTo(double time);

  SpringSimulation _morph;
  std::function<Target(double)> _target;
  double _scale;
  double _scaleVelocity;
  QPointF _center;
  QPointF _centerVelocity;
  double _time = 0;
};
// The dismiss frame for a chase at `value` (a) with `scale` and `center`.
ZoomFrame dismissFrame(const FrameEnds& ends, double value, double scale, QPointF center);

}  // namespace brisel
