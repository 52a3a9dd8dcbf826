#pragma once

// The geometry and painting behind every pressable surface of the kit: one child laid out
// inside padding and a minimum (tap-target) size, a filled and outlined shape behind it, the
// hover overlay and the press look.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <limits>
#include <optional>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "platform/records/enums.h"

class QPainter;
class QImage;

namespace brisel {

// Press feedback: `ink` blends an overlay in over the fill as the press rises; `tint` jumps
// to pressed and fades the whole surface (light) or lifts it toward white (dark) on the way
// back; `none` shows nothing but still reports the pressed state.
KORVEL_ENUM(PressLook, none, tint, ink)

// The sizes a box may take.
struct BoxConstraints {
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double minWidth = 0;
  double maxWidth = kInfinity;
  double minHeight = 0;
  double maxHeight = kInfinity;

  static BoxConstraints tight(QSizeF size) { return {size.width(), size.width(), size.height(), size.height()}; }
  static BoxConstraints loose(QSizeF size) { return {0, size.width(), 0, size.height()}; }

  // `this` clamped into `outer`.
  BoxConstraints enforce(const BoxConstraints& outer) const;
  BoxConstraints deflate(const QMarginsF& insets) const;
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  QSizeF constrain(QSizeF size) const;
  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }

  friend bool operator==(const BoxConstraints&, const BoxConstraints&) = default;
};

// What the layout of a card surface depends on.
struct CardSurfaceGeometry {
  QMarginsF padding;
  BoxConstraints sizeConstraints;
  QSizeF minSize{0, 0};
  bool tightChild = true;
};

struct CardSurfaceLayout {
  QPointF childOffset;
  QSizeF size;
  QRectF surfaceRect;
  QSizeF childSize;
};

// Measures the child under constraints; none when there is no child.
using ChildMeasure = std::function<QSizeF(const BoxConstraints&)>;

// The surface laid out under `incoming`: a surface smaller than the minimum size keeps its
// painted size and is centred in the larger box.
CardSurfaceLayout layoutCardSurface(const BoxConstraints& incoming, const CardSurfaceGeometry& geometry,
                                    const ChildMeasure& child);

// The layout inside a box the parent gave: the surface fills the box except for the
// tap-target margin that the natural size leaves inside the minimum size.
CardSurfaceLayout layoutCardSurfaceIn(QSizeF box, const CardSurfaceGeometry& geometry, const ChildMeasure& child);

// Intrinsic width at a height (or height at a width when `vertical`), from the child's.
double cardSurfaceIntrinsic(bool vertical, double other, const CardSurfaceGeometry& geometry,
                            const std::function<double(double)>& childIntrinsic);

// The side between two, as a style transition shows it at t; none where no side shows.
std::optional<BorderSide> lerpBorderSide(const std::optional<BorderSide>& a, const std::optional<BorderSide>& b,
                                         double t);

// Paints a side along the outline of `shape` in `rect`, by its stroke alignment.
void paintShapeSide(QPainter& painter, const QRectF& rect, const CornerRadii& shape, const BorderSide& side);

// The press effect of the tint look over a painted layer (premultiplied ARGB): a light scheme
// fades it to 1 − 0.25·v, a dark one lifts every colour channel toward white by 0.2·v and
// keeps the alpha. Returns the opacity to draw the layer with.
double applyTintEffect(QImage& layer, Brightness brightness, double press);

}  // namespace brisel
