#pragma once

// The kit's vector icons: a glyph is a short list of shapes on a 24 × 24 grid (origin top
// left, y down, angles in radians), each with a role that decides how a fill from 0 to 1
// turns the line drawing into a solid icon.

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "platform/records/enums.h"

class QPainter;

namespace brisel {

// body: outlined at 1.8 and filled from its edge inward; detail: marks inside a body that
// shrink away and come back as holes; line: free strokes from 1.8 to 2.2 wide.
KORVEL_ENUM(GlyphRole, line, body, detail)

// A polyline point and how far its corner is rounded (0: sharp).
struct GlyphVertex {
  double x = 0;
  double y = 0;
  double radius = 0;
  friend bool operator==(const GlyphVertex&, const GlyphVertex&) = default;
};

struct GlyphBox {
  double left, top, right, bottom, radius;
};
struct GlyphCircle {
  double cx, cy, radius;
};
struct GlyphOval {
  double left, top, right, bottom;
};
struct GlyphArc {
  double cx, cy, radius, start, sweep;
};
// A segment between two nodes of radius `nodeRadius`, stopping 4.2 short of each end.
struct GlyphLink {
  QPointF from, to;
  double nodeRadius = 2.4;
};
// SVG path data; malformed data draws nothing.
struct GlyphPath {
  std::string data;
};
struct GlyphPolyline {
  std::vector<GlyphVertex> vertices;
  bool closed = false;
};

class GlyphShape {
 public:
  using Geometry = std::variant<GlyphBox, GlyphCircle, GlyphOval, GlyphArc, GlyphLink, GlyphPath, GlyphPolyline>;

  GlyphShape(GlyphRole role, bool filled, Geometry geometry);

  GlyphRole role() const { return _role; }
  // Drawn as a filled area rather than a stroked outline.
  bool filled() const { return _filled; }
  const Geometry& geometry() const { return _geometry; }
  // Made once, with the shape.
  const QPainterPath& outline() const { return _outline; }

 private:
  GlyphRole _role;
  bool _filled;
  Geometry _geometry;
  QPainterPath _outline;
};

// An open stroked line through `vertices`, the commonest shape of the application's glyphs.
GlyphShape glyphLine(std::vector<GlyphVertex> vertices);

struct Glyph {
  std::vector<GlyphShape> shapes;
  // Mirrored left to right in right-to-left layouts.
  bool matchTextDirection = false;
};

// Glyphs are shared and compared by identity.
using GlyphPtr = std::shared_ptr<const Glyph>;

GlyphPtr makeGlyph(std::vector<GlyphShape> shapes, bool matchTextDirection = false);

// Each corner cut back along both edges by min(radius, half the edge) and rounded with a
// quadratic through the vertex. An open polyline keeps its end points sharp.
QPainterPath glyphPolylinePath(const std::vector<GlyphVertex>& vertices, bool closed);

// Stroke widths of the painter.
inline constexpr double kGlyphOutlineWidth = 1.8;
inline constexpr double kGlyphBoldLineWidth = 2.2;

// Paints the glyph into the square (0, 0, side, side), side the shorter side of `area`, at
// `fill` (0 … 1). A translucent colour is drawn opaque and blended once, so that crossing
// strokes do not darken.
void paintGlyph(QPainter& painter, const Glyph& glyph, QSizeF area, double fill, Color color);
// The same, centred on `centre` in a square of `size`.
void paintGlyphAt(QPainter& painter, const Glyph& glyph, QPointF centre, Color color, double size, double fill);

// The start button's glyph at progress t: a rounded play triangle at 0; for any t > 0 its two
// halves, turning into the upright bars of a pause sign at 1.
GlyphPtr startToggleGlyph(double t);

}  // namespace brisel
