#pragma once

// The geometry of a popup growing out of its anchor (the opening shape, its corner radius)
// and shrinking back into it (the simple closing), apart from any painting.

#include <QPointF>
#include <QRectF>

namespace brisel {

struct PopupOpenShape {
  QRectF shape;
  // The opening spring's value, 0 … 1 with overshoot.
  double progress = 0;
  double radius = 0;
};

struct PopupCloseLook {
  double scale = 1;
  QPointF pivot;
  double opacity = 1;
};

// The opening is simulated over this long while the route's animation runs from 0 to 1.
inline constexpr double kPopupOpenSeconds = 0.45;

// x^k · e^((1 − x)·k): rises to 1 at x = 1 and falls off after; 0 for x ≤ 0.
double popupPulse(double x, double k);

// The anchor as the morph starts from: a bare anchor counts 12 wider and 6 taller per side.
QRectF popupMorphSource(QRectF source, bool bareSource);

// The shape at simulated time `t` growing from `morphSource` into `target`: at progress 0 the
// source shrunk by 0.295 × its shortest side per side, at 1 the target.
PopupOpenShape popupOpenGeometry(QRectF morphSource, QRectF target, double t);

// Closing without a snapshot: scale and fade about the source's centre, held inside `own`.
PopupCloseLook popupSimpleClose(QRectF source, QRectF own, double q);

}  // namespace brisel
