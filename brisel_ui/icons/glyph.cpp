#include "brisel_ui/icons/glyph.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "brisel_ui/icons/svg_path.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel {

namespace {

constexpr double kGrid = 24;
// How far a link stops short of the nodes it joins.
constexpr double kLinkInset = 4.2;

double toDegrees(double radians) { return radians * 180 / std::numbers::pi; }

QPointF unit(QPointF v) {
  const double length = std::hypot(v.x(), v.y());
  return length > 0 ? v / length : QPointF();
}

QPainterPath outlineOf(const GlyphShape::Geometry& geometry) {
  QPainterPath path;
  std::visit(
      [&](const auto& g) {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, GlyphBox>) {
          path = roundedSuperellipsePath(QRectF(QPointF(g.left, g.top), QPointF(g.right, g.bottom)), g.radius);
        } else if constexpr (std::is_same_v<T, GlyphCircle>) {
          path.addEllipse(QPointF(g.cx, g.cy), g.radius, g.radius);
        } else if constexpr (std::is_same_v<T, GlyphOval>) {
          path.addEllipse(QRectF(QPointF(g.left, g.top), QPointF(g.right, g.bottom)));
        } else if constexpr (std::is_same_v<T, GlyphArc>) {
          // Qt's angles turn the other way on a y-down grid.
          const QRectF box(g.cx - g.radius, g.cy - g.radius, 2 * g.radius, 2 * g.radius);
          path.arcMoveTo(box, -toDegrees(g.start));
          path.arcTo(box, -toDegrees(g.start), -toDegrees(g.sweep));
        } else if constexpr (std::is_same_v<T, GlyphLink>) {
          const QPointF u = unit(g.to - g.from);
          path.moveTo(g.from + u * kLinkInset);
          path.lineTo(g.to - u * kLinkInset);
        } else if constexpr (std::is_same_v<T, GlyphPath>) {
          path = svgPathToPainterPath(g.data);
        } else {
          path = glyphPolylinePath(g.vertices, g.closed);
        }
      },
      geometry);
  return path;
}

QPen roundPen(const QColor& color, double width) {
  QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

// `path` scaled by `factor` about the centre of its bounds.
QPainterPath scaledAboutCentre(const QPainterPath& path, double factor) {
  const QPointF c = path.boundingRect().center();
  QTransform t;
  t.translate(c.x(), c.y());
  t.scale(factor, factor);
  t.translate(-c.x(), -c.y());
  return t.map(path);
}

// Everything of the glyph drawn opaque in `solid` onto a painter already scaled to the grid.
void paintShapes(QPainter& p, const Glyph& glyph, double fill, const QColor& solid) {
  const double clamped = std::clamp(fill, 0.0, 1.0);
  const double lineWidth = kGlyphOutlineWidth + (kGlyphBoldLineWidth - kGlyphOutlineWidth) * clamped;
  const bool second = fill > 0.5;
  const double d = second ? (fill - 0.5) / 0.5 : 1 - fill / 0.5;
  p.setRenderHint(QPainter::Antialiasing);

  // Bodies fill from their outline inward: a stroke kept inside the outline whose inner edge
  // moves toward the middle.
  if (fill > 0) {
    for (const GlyphShape& shape : glyph.shapes) {
      if (shape.role() != GlyphRole::body) continue;
      const QPainterPath& outline = shape.outline();
      if (fill >= 1) {
        p.fillPath(outline, solid);
        continue;
      }
      const QRectF bounds = outline.boundingRect();
      const double b = std::min(bounds.width(), bounds.height());
      QPainterPathStroker stroker;
      stroker.setWidth(((b / 2 - 0.9) * fill + 0.9) * 2);
      stroker.setCapStyle(Qt::RoundCap);
      stroker.setJoinStyle(Qt::RoundJoin);
      p.fillPath(stroker.createStroke(outline).intersected(outline), solid);
    }
  }

  if (d > 0) {
    for (const GlyphShape& shape : glyph.shapes) {
      if (shape.role() != GlyphRole::detail) continue;
      p.save();
      p.setCompositionMode(second ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
      if (shape.filled()) {
        p.fillPath(scaledAboutCentre(shape.outline(), d), solid);
      } else {
        p.strokePath(shape.outline(), roundPen(solid, kGlyphOutlineWidth * d));
      }
      p.restore();
    }
  }

  for (const GlyphShape& shape : glyph.shapes) {
    if (shape.role() == GlyphRole::detail) continue;
    if (shape.role() == GlyphRole::line && shape.filled()) {
      // Dots grow with the lines.
      p.fillPath(scaledAboutCentre(shape.outline(), lineWidth / kGlyphOutlineWidth), solid);
    } else if (shape.filled()) {
      p.fillPath(shape.outline(), solid);
    } else {
      p.strokePath(shape.outline(),
                   roundPen(solid, shape.role() == GlyphRole::body ? kGlyphOutlineWidth : lineWidth));
    }
  }
}

}  // namespace

GlyphShape glyphLine(std::vector<GlyphVertex> vertices) {
  return GlyphShape(GlyphRole::line, false, GlyphPolyline{std::move(vertices), false});
}

GlyphShape::GlyphShape(GlyphRole role, bool filled, Geometry geometry)
    : _role(role), _filled(filled), _geometry(std::move(geometry)), _outline(outlineOf(_geometry)) {}

GlyphPtr makeGlyph(std::vector<GlyphShape> shapes, bool matchTextDirection) {
  return std::make_shared<const Glyph>(Glyph{std::move(shapes), matchTextDirection});
}

QPainterPath glyphPolylinePath(const std::vector<GlyphVertex>& vertices, bool closed) {
  QPainterPath path;
  const std::size_t n = vertices.size();
  if (n == 0) return path;
  const auto at = [&](std::size_t i) { return QPointF(vertices[i % n].x, vertices[i % n].y); };
  // Where the corner at i starts (on the edge from the previous vertex) and ends.
  const auto cut = [&](std::size_t i, std::size_t toward) {
    const QPointF p = at(i);
    const QPointF edge = at(toward) - p;
    const double length = std::hypot(edge.x(), edge.y());
    return p + unit(edge) * std::min(vertices[i % n].radius, length / 2);
  };
  if (n == 1) {
    path.moveTo(at(0));
    return path;
  }
  if (closed) {
    path.moveTo(cut(0, 1));
    for (std::size_t i = 1; i <= n; ++i) {
      path.lineTo(cut(i, i + n - 1));
      path.quadTo(at(i), cut(i, i + 1));
    }
    path.closeSubpath();
  } else {
    path.moveTo(at(0));
    for (std::size_t i = 1; i + 1 < n; ++i) {
      path.lineTo(cut(i, i - 1));
      path.quadTo(at(i), cut(i, i + 1));
    }
    path.lineTo(at(n - 1));
  }
  return path;
}

void paintGlyph(QPainter& painter, const Glyph& glyph, QSizeF area, double fill, Color color) {
  const double side = std::min(area.width(), area.height());
  if (!(side > 0)) return;
  const QColor solid = color.withAlpha(255).toQColor();
  const bool second = fill > 0.5;
  const double d = second ? (fill - 0.5) / 0.5 : 1 - fill / 0.5;
  const bool layered = color.alpha() < 255 || (second && d > 0);

  painter.save();
  if (!layered) {
    painter.scale(side / kGrid, side / kGrid);
    paintShapes(painter, glyph, fill, solid);
    painter.restore();
    return;
  }
  // The layer: the glyph drawn opaque at device resolution, then blended once.
  const double scale = std::max(1.0, std::sqrt(std::abs(painter.deviceTransform().determinant())));
  const int pixels = int(std::ceil(side * scale));
  QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(scale);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.scale(side / kGrid, side / kGrid);
    paintShapes(lp, glyph, fill, solid);
  }
  painter.setOpacity(painter.opacity() * color.alpha() / 255.0);
  painter.drawImage(QRectF(0, 0, pixels / scale, pixels / scale), layer);
  painter.restore();
}

void paintGlyphAt(QPainter& painter, const Glyph& glyph, QPointF centre, Color color, double size, double fill) {
  painter.save();
  painter.translate(centre - QPointF(size / 2, size / 2));
  paintGlyph(painter, glyph, QSizeF(size, size), fill, color);
  painter.restore();
}

GlyphPtr startToggleGlyph(double t) {
  const double v = std::clamp(t, 0.0, 1.0);
  const double angle = t * std::numbers::pi / 2;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  constexpr double kRadius = 1.2;
  const auto vertex = [&](QPointF p) {
    const QPointF q = p - QPointF(12, 12);
    return GlyphVertex{12 + q.x() * c - q.y() * s, 12 + q.x() * s + q.y() * c, kRadius};
  };
  const auto polyline = [&](std::initializer_list<QPointF> points) {
    std::vector<GlyphVertex> vertices;
    for (QPointF p : points) vertices.push_back(vertex(p));
    return GlyphShape(GlyphRole::body, false, GlyphPolyline{std::move(vertices), true});
  };
  if (v == 0) return makeGlyph({polyline({{8.3, 5.6}, {18.8, 12.0}, {8.3, 18.4}})});
  const auto between = [&](const std::array<QPointF, 4>& from, const std::array<QPointF, 4>& to) {
    std::vector<GlyphVertex> vertices;
    for (std::size_t i = 0; i < 4; ++i) vertices.push_back(vertex(from[i] + (to[i] - from[i]) * v));
    return GlyphShape(GlyphRole::body, false, GlyphPolyline{std::move(vertices), true});
  };
  return makeGlyph({
      between({QPointF(8.3, 5.6), {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}},
              {QPointF(5.9, 6.9), {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}),
      between({QPointF(8.3, 12.0), {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}},
              {QPointF(5.9, 14.9), {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}),
  });
}

}  // namespace brisel
