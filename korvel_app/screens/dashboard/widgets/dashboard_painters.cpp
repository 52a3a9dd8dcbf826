#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/morph.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace korvel::screens::detail {

namespace {

constexpr double kMorphTurn = 2 * std::numbers::pi / 9;

// The band that a border side draws outside (or on) an outline: the side's strokeAlign places
// its middle at width × strokeAlign / 2 from the edge.
void strokeMorphOutside(QPainter& painter, const QPainterPath& path, const brisel::BorderSide& side) {
  const double middle = side.width * side.strokeAlign / 2;
  const double outer = middle + side.width / 2;
  const double inner = std::max(0.0, middle - side.width / 2);
  const QRectF bounds = path.boundingRect().adjusted(-outer - 2, -outer - 2, outer + 2, outer + 2);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage band((bounds.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  band.setDevicePixelRatio(ratio);
  band.fill(Qt::transparent);
  {
    QPainter p(&band);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-bounds.topLeft());
    const auto pen = [](QColor color, double width) {
      QPen out(color, width);
      out.setJoinStyle(Qt::RoundJoin);
      return out;
    };
    p.strokePath(path, pen(side.color.toQColor(), 2 * outer));
    p.fillPath(path, side.color.toQColor());
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(path, Qt::black);
    if (inner > 0) p.strokePath(path, pen(Qt::black, 2 * inner));
  }
  painter.drawImage(bounds.topLeft(), band);
}

}  // namespace

// ---- morph ----

const brisel::Morph& startMorph() {
  static const brisel::Morph morph(brisel::MaterialShapes::circle(), brisel::MaterialShapes::cookie9Sided());
  return morph;
}

QTransform startMorphTransform(QSizeF size, double progress) {
  QTransform transform;
  transform.translate(size.width() / 2, size.height() / 2);
  transform.rotateRadians(progress * kMorphTurn);
  transform.scale(size.width(), size.height());
  transform.translate(-0.5, -0.5);
  return transform;
}

QPainterPath startMorphPath(QSizeF size, double progress) {
  return startMorphTransform(size, progress).map(startMorph().pathAt(progress));
}

void MorphPainter::paint(QPainter& painter, const QRectF& box) const {
  const QPainterPath shape = startMorphPath(box.size(), progress).translated(box.topLeft());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (glow.alpha() > 0) {
    painter.save();
    if (!fill) {
      // Glass shows what lies under it: the glow only around the pane.
      QPainterPath outside;
      outside.addRect(box.adjusted(-box.width(), -box.height(), box.width(), box.height()));
      outside.addPath(shape);
      outside.setFillRule(Qt::OddEvenFill);
      painter.setClipPath(outside);
    }
    QPointF origin;
    // softShape's softening is about twice the Gaussian sigma.
    const QImage soft = brisel::softShape(shape.translated(0, kGlowOffset), 2 * kGlowSigma, glow.toQColor(), &origin);
    painter.drawImage(origin, soft);
    painter.restore();
  }
  if (fill) painter.fillPath(shape, fill->toQColor());
  if (border) strokeMorphOutside(painter, shape, *border);
  painter.restore();
}

// ---- wavy progress ----

double WavyProgressPainter::waveEnd(double width) const {
  const WavyProgressStyle& s = kWavyProgressStyle;
  return s.inset + (width - 2 * s.inset) * std::clamp(progress, 0.0, 1.0);
}

double WavyProgressPainter::trackStart(double width) const {
  const WavyProgressStyle& s = kWavyProgressStyle;
  return progress > 0 ? waveEnd(width) + s.gap : s.inset;
}

QPainterPath WavyProgressPainter::wavePath(const QRectF& box) const {
  const WavyProgressStyle& s = kWavyProgressStyle;
  QPainterPath path;
  if (!(progress > 0)) return path;
  const double y = box.center().y();
  const double end = waveEnd(box.width());
  path.moveTo(box.left() + s.inset, y);
  // One segment per pixel is smooth enough at this amplitude.
  for (double x = s.inset; x <= end; x += 1) {
    path.lineTo(box.left() + x, y + s.amplitude * std::sin((x - s.inset) / s.wavelength * 2 * std::numbers::pi));
  }
  return path;
}

void WavyProgressPainter::paint(QPainter& painter, const QRectF& box) const {
  const WavyProgressStyle& s = kWavyProgressStyle;
  const double w = box.width();
  const double y = box.center().y();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color.toQColor(), s.stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setBrush(Qt::NoBrush);
  if (progress > 0) {
    painter.setPen(pen);
    painter.drawPath(wavePath(box));
  }
  const double start = trackStart(w);
  if (start < w - s.trackEnd) {
    pen.setColor(trackColor.toQColor());
    painter.setPen(pen);
    painter.drawLine(QPointF(box.left() + start, y), QPointF(box.left() + w - s.trackEnd, y));
  }
  if (progress < 1) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.toQColor());
    painter.drawEllipse(QPointF(box.left() + w - s.dotInset, y), s.dotRadius, s.dotRadius);
  }
  painter.restore();
}

// ---- badge ----

QPainterPath BadgePainter::tilePath(const QRectF& box) const {
  QPainterPath tile = brisel::roundedSuperellipsePath(box, radius);
  if (!badgeColor) return tile;
  const QPointF centre(box.right() - badgeRadius, box.bottom() - badgeRadius);
  QPainterPath cut;
  cut.addEllipse(centre, gap + badgeRadius, gap + badgeRadius);
  return tile.subtracted(cut);
}

void BadgePainter::paint(QPainter& painter, const QRectF& box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(tilePath(box), color.toQColor());
  if (badgeColor) {
    QPainterPath badge;
    badge.addEllipse(QPointF(box.right() - badgeRadius, box.bottom() - badgeRadius), badgeRadius, badgeRadius);
    painter.fillPath(badge, badgeColor->toQColor());
  }
  painter.restore();
}

}  // namespace korvel::screens::detail
