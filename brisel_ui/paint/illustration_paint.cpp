#include "brisel_ui/paint/illustration_paint.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/morph.h"
#include "brisel_ui/shapes/rounded_polygon.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel::illustration {

namespace {

Color withAlphaFactor(Color c, double factor) {
  return c.withAlpha(int(std::lround(std::clamp(c.alpha() * factor, 0.0, 255.0))));
}

const QPainterPath& wavePath() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.moveTo(-0.5, 0);
    p.quadTo(-0.25, -0.5, 0, 0);
    p.quadTo(0.25, 0.5, 0.5, 0);
    return p;
  }();
  return path;
}

// Outlines and morphs per shape, made on first use and kept for the process.
struct ShapeCache {
  std::unique_ptr<QPainterPath> path;
  std::unique_ptr<Morph> morph;
};
ShapeCache& cacheOf(int index) {
  static std::array<ShapeCache, 4> caches;
  return caches[std::size_t(index)];
}

void drawAccent(QPainter& painter, AccentKind kind, Color color) {
  const QColor solid = color.toQColor();
  const QColor soft = withAlphaFactor(color, 0.4).toQColor();
  const auto stroke = [&](const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
  };
  switch (kind) {
    case AccentKind::dot:
      painter.setPen(Qt::NoPen);
      painter.setBrush(solid);
      painter.drawEllipse(QPointF(0, 0), 0.5, 0.5);
      break;
    case AccentKind::ring:
      stroke(solid, 0.28);
      painter.drawEllipse(QPointF(0, 0), 0.36, 0.36);
      break;
    case AccentKind::tile:
      painter.setPen(Qt::NoPen);
      painter.fillPath(roundedSuperellipsePath(QRectF(-0.5, -0.5, 1, 1), 0.3), soft);
      break;
    case AccentKind::plus:
      stroke(solid, 0.26);
      painter.drawLine(QPointF(-0.37, 0), QPointF(0.37, 0));
      painter.drawLine(QPointF(0, -0.37), QPointF(0, 0.37));
      break;
    case AccentKind::dash:
      stroke(soft, 0.24);
      painter.drawLine(QPointF(-0.38, 0), QPointF(0.38, 0));
      break;
    case AccentKind::wave:
      stroke(soft, 0.2);
      painter.drawPath(wavePath());
      break;
  }
}

}  // namespace

const std::vector<std::vector<Accent>>& accentSets() {
  using K = AccentKind;
  static const std::vector<std::vector<Accent>> sets = {
      {{K::dot, {-0.42, -0.2}, 0.05, 0.0}, {K::ring, {0.43, 0.12}, 0.075, 0.0}, {K::tile, {-0.33, 0.35}, 0.12, 0.26}},
      {{K::plus, {0.38, -0.36}, 0.09, 0.0},
       {K::dot, {0.46, -0.1}, 0.04, 0.0},
       {K::dash, {-0.4, 0.3}, 0.12, -0.8},
       {K::ring, {-0.38, -0.36}, 0.06, 0.0}},
      {{K::wave, {-0.38, -0.38}, 0.15, 0.0},
       {K::dot, {0.4, 0.34}, 0.06, 0.0},
       {K::dot, {0.46, 0.18}, 0.035, 0.0},
       {K::plus, {-0.43, 0.2}, 0.09, 0.4}},
      {{K::ring, {0.37, -0.37}, 0.1, 0.0},
       {K::dash, {0.42, 0.28}, 0.1, 1.1},
       {K::dot, {-0.44, -0.05}, 0.045, 0.0},
       {K::tile, {-0.38, 0.36}, 0.08, -0.4}},
      {{K::tile, {0.38, -0.36}, 0.11, 0.4}, {K::wave, {-0.36, 0.4}, 0.16, -0.2}, {K::dot, {-0.42, -0.28}, 0.05, 0.0}},
      {{K::dot, {-0.33, -0.4}, 0.07, 0.0},
       {K::dot, {-0.46, -0.22}, 0.035, 0.0},
       {K::plus, {0.42, 0.3}, 0.09, 0.3},
       {K::dash, {0.38, -0.38}, 0.11, 0.8}},
      {{K::plus, {-0.4, -0.33}, 0.1, 0.0},
       {K::ring, {0.42, 0.33}, 0.085, 0.0},
       {K::wave, {0.36, -0.4}, 0.14, 0.2},
       {K::dot, {-0.44, 0.26}, 0.04, 0.0}},
      {{K::ring, {-0.36, 0.38}, 0.11, 0.0},
       {K::dot, {0.4, -0.34}, 0.06, 0.0},
       {K::tile, {0.46, -0.12}, 0.06, 0.3},
       {K::dash, {-0.44, -0.2}, 0.1, 1.4}},
  };
  return sets;
}

const std::vector<const RoundedPolygon*>& blobShapes() {
  static const RoundedPolygon square = RoundedPolygon::fromVertices({0.95, 0.95, 0.05, 0.95, 0.05, 0.05, 0.95, 0.05},
                                                                    CornerRounding{0.28, 1.0}, std::nullopt,
                                                                    Point{0.5, 0.5});
  static const std::vector<const RoundedPolygon*> shapes = {&MaterialShapes::circle(), &MaterialShapes::cookie9Sided(),
                                                            &MaterialShapes::cookie12Sided(), &square};
  return shapes;
}

void paintIllustration(QPainter& painter, double b, int shapeIndex, const Glyph& glyph, Color color,
                       const std::vector<Accent>& accents, Entrance entrance, double t) {
  const Frame f = frameAt(entrance, t, int(accents.size()));
  const QPointF c(b / 2, b / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  ShapeCache& cache = cacheOf(shapeIndex);
  const RoundedPolygon& shape = *blobShapes()[std::size_t(shapeIndex)];
  QPainterPath blob;
  if (f.morph >= 1) {
    if (!cache.path) cache.path = std::make_unique<QPainterPath>(shape.toPath());
    blob = *cache.path;
  } else {
    if (!cache.morph) cache.morph = std::make_unique<Morph>(MaterialShapes::circle(), shape);
    blob = cache.morph->pathAt(f.morph);
  }
  painter.save();
  painter.translate(c);
  painter.rotate(f.shapeRotation * 180 / M_PI);
  painter.scale(0.72 * b * f.shapeScale, 0.72 * b * f.shapeScale);
  painter.translate(-0.5, -0.5);
  painter.fillPath(blob, withAlphaFactor(color, 0.15).toQColor());
  painter.restore();

  if (f.glyphScale > 0) {
    paintGlyphAt(painter, glyph, c + QPointF(0, f.glyphOffset * b),
                 withAlphaFactor(color, std::clamp(f.glyphOpacity, 0.0, 1.0)), 0.4 * b * f.glyphScale, f.glyphFill);
  }

  for (std::size_t i = 0; i < accents.size(); ++i) {
    const AccentFrame& a = f.accents[i];
    if (!(a.scale > 0)) continue;
    const Accent& accent = accents[i];
    const double r = std::hypot(accent.position.x(), accent.position.y());
    const double theta = std::atan2(accent.position.y(), accent.position.x()) + a.angleOffset;
    painter.save();
    painter.translate(c + QPointF(std::cos(theta), std::sin(theta)) * r * b * a.radial);
    painter.rotate((accent.rotation + a.rotationOffset) * 180 / M_PI);
    painter.scale(b * accent.size * a.scale, b * accent.size * a.scale);
    drawAccent(painter, accent.kind, color);
    painter.restore();
  }
  painter.restore();
}

}  // namespace brisel::illustration
