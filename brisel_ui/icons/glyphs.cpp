#include "brisel_ui/icons/glyphs.h"

#include <array>
#include <initializer_list>

namespace brisel::glyphs {

namespace {

using V = GlyphVertex;

GlyphShape polyline(GlyphRole role, std::initializer_list<V> vertices, bool closed = false, bool filled = false) {
  return GlyphShape(role, filled, GlyphPolyline{std::vector<V>(vertices), closed});
}
GlyphShape segment(GlyphRole role, double x0, double y0, double x1, double y1) {
  return polyline(role, {{x0, y0, 0}, {x1, y1, 0}});
}
GlyphShape box(GlyphRole role, double l, double t, double r, double b, double radius) {
  return GlyphShape(role, false, GlyphBox{l, t, r, b, radius});
}
GlyphShape circle(GlyphRole role, double cx, double cy, double radius, bool filled = false) {
  return GlyphShape(role, filled, GlyphCircle{cx, cy, radius});
}
GlyphShape path(GlyphRole role, const char* data) { return GlyphShape(role, false, GlyphPath{data}); }

constexpr auto body = GlyphRole::body;
constexpr auto detail = GlyphRole::detail;
constexpr auto line = GlyphRole::line;

std::vector<GlyphPtr> makeKindGlyphs() {
  const GlyphPtr clock = makeGlyph({circle(body, 12, 12, 8.8), polyline(detail, {{12, 7.5, 0}, {12, 12, 0.4}, {15.5, 14, 0}})});
  return {
      // 0 archive box
      makeGlyph({box(body, 3, 3.5, 21, 8.5, 1.8), box(body, 4.5, 10.8, 19.5, 20.5, 2.2), segment(detail, 10, 14.2, 14, 14.2)}),
      // 1 terminal
      makeGlyph({box(body, 3, 4.5, 21, 19.5, 3.5), polyline(detail, {{7, 9, 0}, {10, 12, 0.4}, {7, 15, 0}}),
                 segment(detail, 12, 15, 16.5, 15)}),
      // 2 globe
      makeGlyph({circle(body, 12, 12, 8.8), GlyphShape(detail, false, GlyphOval{8.2, 3.2, 15.8, 20.8}),
                 segment(detail, 3.2, 12, 20.8, 12)}),
      // 3 document with a folded corner and two lines of text
      makeGlyph({polyline(body, {{5.5, 3.5, 2}, {13.5, 3.5, 0.8}, {18.5, 8.5, 0.8}, {18.5, 20.5, 2}, {5.5, 20.5, 2}}, true),
                 polyline(detail, {{13.5, 3.5, 0}, {13.5, 8.5, 0.8}, {18.5, 8.5, 0}}),
                 segment(detail, 8.5, 13, 15.5, 13), segment(detail, 8.5, 16.5, 13, 16.5)}),
      // 4 code
      makeGlyph({polyline(line, {{8, 7.5, 0}, {3.5, 12, 0.4}, {8, 16.5, 0}}),
                 polyline(line, {{16, 7.5, 0}, {20.5, 12, 0.4}, {16, 16.5, 0}}), segment(line, 13.5, 5.5, 10.5, 18.5)}),
      // 5 list card
      makeGlyph({box(body, 3, 4.5, 21, 19.5, 3.5), circle(detail, 7.5, 9, 1.1, true), circle(detail, 7.5, 12, 1.1, true),
                 circle(detail, 7.5, 15, 1.1, true), segment(detail, 10.5, 9, 17, 9), segment(detail, 10.5, 12, 17, 12),
                 segment(detail, 10.5, 15, 17, 15)},
                true),
      // 6 three joined nodes
      makeGlyph({circle(body, 12, 6.5, 2.4), circle(body, 6, 17.5, 2.4), circle(body, 18, 17.5, 2.4),
                 GlyphShape(line, false, GlyphLink{{12, 6.5}, {6, 17.5}}),
                 GlyphShape(line, false, GlyphLink{{12, 6.5}, {18, 17.5}}),
                 GlyphShape(line, false, GlyphLink{{6, 17.5}, {18, 17.5}})}),
      // 7 clock
      clock,
      // 8 server
      makeGlyph({box(body, 3.5, 4, 20.5, 11, 2.5), box(body, 3.5, 13, 20.5, 20, 2.5), circle(detail, 7.5, 7.5, 1.1, true),
                 circle(detail, 7.5, 16.5, 1.1, true), segment(detail, 11, 7.5, 16.5, 7.5),
                 segment(detail, 11, 16.5, 16.5, 16.5)}),
      // 9 clock
      clock,
      // 10 eye
      makeGlyph({path(body, "M2.5 12C5 7 8.5 5 12 5s7 2 9.5 7c-2.5 5-6 7-9.5 7S5 17 2.5 12Z"),
                 circle(detail, 12, 12, 2.8)}),
      // 11 shield with a keyhole
      makeGlyph({polyline(body, {{12, 3, 1.2}, {19.5, 6, 1.5}, {19, 13.5, 4}, {12, 21, 1.5}, {5, 13.5, 4}, {4.5, 6, 1.5}},
                          true),
                 circle(detail, 12, 10.5, 1.6, true), segment(detail, 12, 12, 12, 15.5)}),
      // 12 Wi-Fi
      makeGlyph({path(line, "M4.5 9.5a11 11 0 0 1 15 0"), path(line, "M7.8 13a6.5 6.5 0 0 1 8.4 0"),
                 circle(line, 12, 17, 1.4, true)}),
      // 13 list
      makeGlyph({box(body, 3.5, 4.5, 7.5, 8.5, 1.2), box(body, 3.5, 10, 7.5, 14, 1.2), box(body, 3.5, 15.5, 7.5, 19.5, 1.2),
                 segment(line, 10.5, 6.5, 20.5, 6.5), segment(line, 10.5, 12, 20.5, 12),
                 segment(line, 10.5, 17.5, 20.5, 17.5)}),
      // 14 picture
      makeGlyph({box(body, 3, 4.5, 21, 19.5, 3.5),
                 polyline(detail, {{3.5, 17, 0}, {9, 11.5, 1}, {13, 15.5, 0.8}, {15.5, 13, 1}, {20.5, 18, 0}}),
                 circle(detail, 15.5, 9, 1.6, true)}),
      // 15 letter A
      makeGlyph({polyline(line, {{5.5, 19.5, 0}, {12, 4.5, 0.6}, {18.5, 19.5, 0}}), segment(line, 8.2, 14, 15.8, 14)}),
      // 16 padlock
      makeGlyph({box(body, 4.5, 10.5, 19.5, 20.5, 2.5), path(line, "M8 10.5V7.5a4 4 0 0 1 8 0v3"),
                 segment(detail, 12, 14, 12, 17)}),
      // 17 camera
      makeGlyph({polyline(body,
                          {{3, 8, 2}, {7.5, 8, 0.6}, {9, 5.5, 0.8}, {15, 5.5, 0.8}, {16.5, 8, 0.6}, {21, 8, 2}, {21, 19.5, 2},
                           {3, 19.5, 2}},
                          true),
                 circle(detail, 12, 13.5, 3.4)}),
      // 18 information
      makeGlyph({circle(body, 12, 12, 8.8), segment(detail, 12, 11, 12, 16.5), circle(detail, 12, 7.6, 1.4, true)}),
  };
}

}  // namespace

const GlyphPtr& check() {
  static const GlyphPtr glyph = makeGlyph({polyline(line, {{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}})});
  return glyph;
}

const GlyphPtr& chevron() {
  static const GlyphPtr glyph =
      makeGlyph({polyline(line, {{8.75, 5.5, 0}, {15.25, 12.0, 0.4}, {8.75, 18.5, 0}})}, true);
  return glyph;
}

const GlyphPtr& search() {
  static const GlyphPtr glyph =
      makeGlyph({circle(line, 10.3, 10.3, 6.9), polyline(line, {{15.18, 15.18, 0}, {20.6, 20.6, 0}})});
  return glyph;
}

const GlyphPtr& edit() {
  static const GlyphPtr glyph = makeGlyph({
      polyline(body, {{4.0, 20.0, 1.0}, {8.75, 18.75, 1.0}, {20.25, 7.25, 1.5}, {16.75, 3.75, 1.5}, {5.25, 15.25, 1.0}},
               true),
      polyline(detail, {{13.25, 7.25, 0}, {16.75, 10.75, 0}}),
  });
  return glyph;
}

const GlyphPtr& alert() {
  static const GlyphPtr glyph = makeGlyph(
      {circle(body, 12, 12, 8.8), segment(detail, 12, 7.3, 12, 12.2), circle(detail, 12, 16.5, 1.4, true)});
  return glyph;
}

const GlyphPtr& expandTriangle() {
  static const GlyphPtr glyph = makeGlyph({polyline(body, {{5.2, 8.0, 1.0}, {18.8, 8.0, 1.0}, {12.0, 16.0, 1.0}}, true)});
  return glyph;
}

GlyphPtr sidebarToggle(double t) {
  const double a = 8.5 + (11.5 - 8.5) * t;
  return makeGlyph({box(body, 3.0, 4.5, 21.0, 19.5, 3.5), segment(detail, a, 4.5, a, 19.5),
                    segment(detail, 5.5, 8.5, a - 2.5, 8.5), segment(detail, 5.5, 11.0, a - 2.5, 11.0),
                    segment(detail, 5.5, 13.5, a - 2.5, 13.5)},
                   true);
}

const GlyphPtr& kindGlyph(std::size_t index) {
  static const std::vector<GlyphPtr> table = makeKindGlyphs();
  return table[std::min(index, table.size() - 1)];
}

}  // namespace brisel::glyphs
