#pragma once

// The geometry of a popup growing out of its anchor (the opening shape, its corner radius)
// and shrinking back into it (the simple closing, or as a droplet back into the anchor's
// snapshot), apart from any painting.

#include <QPointF>
#include <QRectF>
#include <optional>

namespace brisel {

struct PopupOpenShape {
  QRectF shape;
  // The opening spring's value, 0 … 1 with overshoot.
  double progress = 0;
  double radius = 0;
  // With a snapshot of the anchor: the anchor's picture, shrinking as the popup swallows it.
  std::optional<QRectF> blob;
};

// One moment of the droplet closing: the popup flowing back into its anchor as a drop (its
// shape and radius) joined by a neck to the returning anchor blob.
struct PopupDropletShape {
  QRectF droplet;
  double radius = 0;
  QRectF blob;
  double neck = 0;
  // The droplet spring's value, forced to 1 over the last 0.1 s.
  double progress = 0;
  // 0 … 1 while the glass fades out towards the end.
  double glassFade = 0;
  // The content's remaining opacity.
  double contentOpacity = 0;
  double snapshotOpacity = 0;
  // The vertical swing added to the droplet's and the blob's centres.
  double dropletSwing = 0;
  double blobSwing = 0;
};

struct PopupCloseLook {
  double scale = 1;
  QPointF pivot;
  double opacity = 1;
};

// The opening is simulated over this long while the route's animation runs from 0 to 1.
inline constexpr double kPopupOpenSeconds = 0.45;
// The droplet closing is simulated over this long.
inline constexpr double kPopupDismissSeconds = 0.5;
// The neck that joins the popup and its anchor blob.
inline constexpr double kPopupNeck = 28;

// x^k · e^((1 − x)·k): rises to 1 at x = 1 and falls off after; 0 for x ≤ 0.
double popupPulse(double x, double k);

// The anchor as the morph starts from: a bare anchor counts 12 wider and 6 taller per side.
QRectF popupMorphSource(QRectF source, bool bareSource);

// The shape at simulated time `t` growing from `morphSource` into `target`: at progress 0 the
// source shrunk by 0.295 × its shortest side per side, at 1 the target. With a snapshot of the
// anchor the shape swings vertically as it leaves and the anchor's blob is swallowed.
PopupOpenShape popupOpenGeometry(QRectF morphSource, QRectF target, double t, bool withSnapshot = false);

// The droplet closing at simulated time `x` (0 … 0.5 s) from `card` (the top card, or the whole
// popup) back into `morphSource`; `openT` is the opening's simulated time when the close began,
// none when the popup stood open.
PopupDropletShape popupDropletClose(QRectF morphSource, QRectF card, std::optional<double> openT, double x);

// Where a blob's snapshot is drawn: centred on the blob, its size the blob's scaled by the
// source's size over the morph source's, so a bare anchor keeps its proportions.
QRectF popupBlobImageRect(QRectF blob, QRectF source, QRectF morphSource);

// Closing without a snapshot: scale and fade about the source's centre, held inside `own`.
PopupCloseLook popupSimpleClose(QRectF source, QRectF own, double q);

}  // namespace brisel
