#include "brisel_ui/controls/card_surface.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/shapes/guarded_shape.h"

namespace brisel {

BoxConstraints BoxConstraints::enforce(const BoxConstraints& outer) const {
  const auto clampW = [&](double v) { return std::clamp(v, outer.minWidth, outer.maxWidth); };
  const auto clampH = [&](double v) { return std::clamp(v, outer.minHeight, outer.maxHeight); };
  return {clampW(minWidth), clampW(maxWidth), clampH(minHeight), clampH(maxHeight)};
}

BoxConstraints BoxConstraints::deflate(const QMarginsF& insets) const {
  const double h = insets.left() + insets.right();
  const double v = insets.top() + insets.bottom();
  const double minW = std::max(0.0, minWidth - h);
  const double minH = std::max(0.0, minHeight - v);
  return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
}

QSizeF BoxConstraints::constrain(QSizeF size) const {
  return {std::clamp(size.width(), minWidth, std::max(minWidth, maxWidth)),
          std::clamp(size.height(), minHeight, std::max(minHeight, maxHeight))};
}

namespace {

QPointF centreOffset(QSizeF outer, QSizeF inner) {
  return {(outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2};
}

}  // namespace

CardSurfaceLayout layoutCardSurface(const BoxConstraints& incoming, const CardSurfaceGeometry& g,
                                    const ChildMeasure& child) {
  const BoxConstraints outer = g.sizeConstraints.enforce(incoming);
  const BoxConstraints inner = outer.deflate(g.padding);
  const BoxConstraints childConstraints = g.tightChild ? inner : inner.loosen();
  const QSizeF childSize = child ? child(childConstraints) : QSizeF(0, 0);
  const QSizeF content = inner.constrain(childSize);
  const QSizeF padded = outer.constrain(
      content + QSizeF(g.padding.left() + g.padding.right(), g.padding.top() + g.padding.bottom()));
  const QSizeF size = incoming.constrain(
      {std::max(padded.width(), g.minSize.width()), std::max(padded.height(), g.minSize.height())});
  CardSurfaceLayout layout;
  layout.size = size;
  layout.surfaceRect = QRectF(centreOffset(size, padded), padded);
  layout.childSize = childSize;
  layout.childOffset =
      layout.surfaceRect.topLeft() + QPointF(g.padding.left(), g.padding.top()) + centreOffset(content, childSize);
  return layout;
}

CardSurfaceLayout layoutCardSurfaceIn(QSizeF box, const CardSurfaceGeometry& g, const ChildMeasure& child) {
  const QSizeF natural = layoutCardSurface(BoxConstraints::loose(box), g, child).surfaceRect.size();
  // Only the part of the minimum size that the natural size leaves over stays a margin.
  const double slackW = box.width() <= g.minSize.width() ? std::max(0.0, g.minSize.width() - natural.width()) : 0;
  const double slackH =
      box.height() <= g.minSize.height() ? std::max(0.0, g.minSize.height() - natural.height()) : 0;
  const BoxConstraints incoming{std::max(0.0, box.width() - slackW), box.width(), std::max(0.0, box.height() - slackH),
                                box.height()};
  return layoutCardSurface(incoming, g, child);
}

double cardSurfaceIntrinsic(bool vertical, double other, const CardSurfaceGeometry& g,
                            const std::function<double(double)>& childIntrinsic) {
  const double along = vertical ? g.padding.top() + g.padding.bottom() : g.padding.left() + g.padding.right();
  const double across = vertical ? g.padding.left() + g.padding.right() : g.padding.top() + g.padding.bottom();
  const double childPart = childIntrinsic ? childIntrinsic(std::max(0.0, other - across)) : 0;
  const double floor = vertical ? std::max(g.sizeConstraints.minHeight, g.minSize.height())
                                : std::max(g.sizeConstraints.minWidth, g.minSize.width());
  return std::max(childPart + along, floor);
}

std::optional<BorderSide> lerpBorderSide(const std::optional<BorderSide>& a, const std::optional<BorderSide>& b,
                                         double t) {
  if (t == 0) return a;
  if (t == 1) return b;
  if (!a && !b) return std::nullopt;
  // A missing end is the other one, invisible and without width.
  const BorderSide from = a.value_or(BorderSide{b->color.withAlpha(0), 0, b->strokeAlign});
  const BorderSide to = b.value_or(BorderSide{a->color.withAlpha(0), 0, a->strokeAlign});
  const double width = from.width + (to.width - from.width) * t;
  if (width < 0) return std::nullopt;
  return BorderSide{Color::lerp(from.color, to.color, t), width,
                    from.strokeAlign + (to.strokeAlign - from.strokeAlign) * t};
}

void paintShapeSide(QPainter& painter, const QRectF& rect, const CornerRadii& shape, const BorderSide& side) {
  if (!(side.width > 0) || side.color.alpha() == 0) return;
  // The stroke's centre line lies half a width times the alignment outside the outline.
  const double shift = side.width / 2 * side.strokeAlign;
  const QRectF line = rect.adjusted(-shift, -shift, shift, shift);
  if (line.width() <= 0 || line.height() <= 0) return;
  const auto grow = [&](double r) { return r > 0 ? std::max(0.0, r + shift) : 0.0; };
  const CornerRadii radii{grow(shape.topLeft), grow(shape.topRight), grow(shape.bottomRight), grow(shape.bottomLeft)};
  const QPainterPath path = guardedShapePath([&] { return roundedSuperellipsePath(line, radii); });
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(side.color.toQColor(), side.width));
  painter.drawPath(path);
  painter.restore();
}

double applyTintEffect(QImage& layer, Brightness brightness, double press) {
  const double v = std::clamp(press, 0.0, 1.0);
  if (brightness != Brightness::dark) return std::clamp(1 - 0.25 * v, 0.0, 1.0);
  // Source-atop white at 0.2·v is the colour matrix (1 − x)·c + 255·x with the alpha kept.
  QPainter painter(&layer);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(QRectF(QPointF(0, 0), layer.deviceIndependentSize()), QColor::fromRgbF(1, 1, 1, 0.2 * v));
  return 1;
}

}  // namespace brisel
