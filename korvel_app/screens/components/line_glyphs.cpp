#include "korvel_app/screens/components/line_glyphs.h"

#include <initializer_list>

namespace korvel::screens::lineglyphs {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using V = brisel::GlyphVertex;

GlyphShape polylineShape(GlyphRole role, std::initializer_list<V> vertices, bool closed = false) {
  return GlyphShape(role, false, brisel::GlyphPolyline{std::vector<V>(vertices), closed});
}
GlyphShape segmentShape(GlyphRole role, double x0, double y0, double x1, double y1) {
  return polylineShape(role, {{x0, y0, 0}, {x1, y1, 0}});
}
GlyphShape circleShape(GlyphRole role, double cx, double cy, double radius, bool filled = false) {
  return GlyphShape(role, filled, brisel::GlyphCircle{cx, cy, radius});
}

}  // namespace

const brisel::GlyphPtr& plusCircle() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({circleShape(GlyphRole::body, 12, 12, 8.8), segmentShape(GlyphRole::detail, 12, 8, 12, 16),
                         segmentShape(GlyphRole::detail, 8, 12, 16, 12)});
  return glyph;
}

const brisel::GlyphPtr& info() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({circleShape(GlyphRole::body, 12, 12, 8.8), segmentShape(GlyphRole::detail, 12, 11, 12, 16.5),
                         circleShape(GlyphRole::detail, 12, 7.8, 1.1, true)});
  return glyph;
}

const brisel::GlyphPtr& refresh() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, -0.35, -2.6}),
       GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, 2.8, -2.6}),
       polylineShape(GlyphRole::line, {{19.8, 4.8, 0}, {19.6, 9.6, 0.6}, {14.9, 9.2, 0}}),
       polylineShape(GlyphRole::line, {{4.2, 19.2, 0}, {4.4, 14.4, 0.6}, {9.1, 14.8, 0}})});
  return glyph;
}

const brisel::GlyphPtr& sortLines() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({segmentShape(GlyphRole::line, 4.5, 7, 19.5, 7), segmentShape(GlyphRole::line, 4.5, 12, 15, 12),
                         segmentShape(GlyphRole::line, 4.5, 17, 10.5, 17)},
                        true);
  return glyph;
}

const brisel::GlyphPtr& cloudDown() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPath{"M7 18.5 h10.5 a4 4 0 0 0 0.6 -7.95 a6 6 0 0 0 -11.6 -1.2 a4.6 4.6 0 0 0 0.5 9.15 z"}),
       segmentShape(GlyphRole::detail, 12, 10, 12, 15.5),
       polylineShape(GlyphRole::detail, {{9.6, 13.4, 0}, {12, 15.8, 0.4}, {14.4, 13.4, 0}})});
  return glyph;
}

}  // namespace korvel::screens::lineglyphs
