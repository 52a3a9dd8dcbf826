#include "korvel_app/xboard/widgets/xb_glyphs.h"

#include <initializer_list>

namespace korvel::xboard::glyphs {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using V = brisel::GlyphVertex;

GlyphShape xbLine(GlyphRole role, std::initializer_list<V> vertices) {
  return GlyphShape(role, false, brisel::GlyphPolyline{std::vector<V>(vertices), false});
}
GlyphShape xbCircle(GlyphRole role, double cx, double cy, double radius, bool filled = false) {
  return GlyphShape(role, filled, brisel::GlyphCircle{cx, cy, radius});
}
GlyphShape xbPath(GlyphRole role, const char* data) { return GlyphShape(role, false, brisel::GlyphPath{data}); }
GlyphShape xbBox(GlyphRole role, double l, double t, double r, double b, double radius) {
  return GlyphShape(role, false, brisel::GlyphBox{l, t, r, b, radius});
}

}  // namespace

const brisel::GlyphPtr& group() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbCircle(GlyphRole::body, 9, 8, 3.2), xbPath(GlyphRole::line, "M3 19.5c0-3.3 2.7-5.5 6-5.5s6 2.2 6 5.5"),
       xbCircle(GlyphRole::body, 16.5, 8.5, 2.6), xbPath(GlyphRole::line, "M16 14.2c2.8 0.1 5 2 5 5.3")});
  return glyph;
}

const brisel::GlyphPtr& hourglass() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbLine(GlyphRole::line, {{6, 3.5, 0}, {18, 3.5, 0}}), xbLine(GlyphRole::line, {{6, 20.5, 0}, {18, 20.5, 0}}),
       xbPath(GlyphRole::line, "M7.5 3.5v2.5c0 2.8 4.5 4.3 4.5 6s-4.5 3.2-4.5 6v2.5"),
       xbPath(GlyphRole::line, "M16.5 3.5v2.5c0 2.8-4.5 4.3-4.5 6s4.5 3.2 4.5 6v2.5")});
  return glyph;
}

const brisel::GlyphPtr& schedule() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbCircle(GlyphRole::body, 12, 12, 8.5), xbLine(GlyphRole::detail, {{12, 7.5, 0}, {12, 12, 0.5}, {15.5, 14, 0}})});
  return glyph;
}

const brisel::GlyphPtr& savings() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::body,
              "M4.5 12.5c0-3.3 3.1-5.5 7.2-5.5 3 0 5.2 1.2 6.2 3h1.6v4.2h-1.7c-0.5 1-1.3 1.9-2.3 2.5v2.8h-2.8v-1.6h-3"
              "v1.6H7.9v-2.6c-2.1-1-3.4-2.6-3.4-4.4z"),
       xbLine(GlyphRole::detail, {{9.5, 10, 0}, {13, 10, 0}}), xbCircle(GlyphRole::detail, 16, 11.6, 0.9, true)});
  return glyph;
}

const brisel::GlyphPtr& percent() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbLine(GlyphRole::line, {{18.5, 5.5, 0}, {5.5, 18.5, 0}}),
                         xbCircle(GlyphRole::body, 7.5, 7.5, 2.4), xbCircle(GlyphRole::body, 16.5, 16.5, 2.4)});
  return glyph;
}

const brisel::GlyphPtr& share() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbCircle(GlyphRole::body, 17.5, 5.5, 2.4), xbCircle(GlyphRole::body, 6.5, 12, 2.4),
       xbCircle(GlyphRole::body, 17.5, 18.5, 2.4),
       GlyphShape(GlyphRole::line, false, brisel::GlyphLink{QPointF(6.5, 12), QPointF(17.5, 5.5)}),
       GlyphShape(GlyphRole::line, false, brisel::GlyphLink{QPointF(6.5, 12), QPointF(17.5, 18.5)})});
  return glyph;
}

const brisel::GlyphPtr& download() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbLine(GlyphRole::line, {{12, 4, 0}, {12, 15, 0}}),
                         xbLine(GlyphRole::line, {{7.5, 10.5, 0}, {12, 15, 0.5}, {16.5, 10.5, 0}}),
                         xbLine(GlyphRole::line, {{5, 19.5, 0}, {19, 19.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& south() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbLine(GlyphRole::line, {{12, 4, 0}, {12, 19.5, 0}}),
                         xbLine(GlyphRole::line, {{6, 13.5, 0}, {12, 19.5, 0.5}, {18, 13.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& north() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbLine(GlyphRole::line, {{12, 20, 0}, {12, 4.5, 0}}),
                         xbLine(GlyphRole::line, {{6, 10.5, 0}, {12, 4.5, 0.5}, {18, 10.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& personAdd() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbCircle(GlyphRole::body, 10, 8, 3.5), xbPath(GlyphRole::line, "M3.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6"),
       xbLine(GlyphRole::line, {{19, 7, 0}, {19, 13, 0}}), xbLine(GlyphRole::line, {{16, 10, 0}, {22, 10, 0}})});
  return glyph;
}

const brisel::GlyphPtr& cart() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbLine(GlyphRole::line,
              {{2.5, 4.5, 0}, {5, 4.5, 0.8}, {7.4, 15, 0.8}, {17.8, 15, 0.8}, {20, 7.5, 0.8}, {6.1, 7.5, 0}}),
       xbCircle(GlyphRole::body, 9, 19, 1.5), xbCircle(GlyphRole::body, 16.5, 19, 1.5)});
  return glyph;
}

const brisel::GlyphPtr& redeem() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbBox(GlyphRole::body, 4.5, 11, 19.5, 20.5, 1.8), xbBox(GlyphRole::body, 3, 7.5, 21, 11, 1.5),
       xbLine(GlyphRole::detail, {{12, 7.5, 0}, {12, 20.5, 0}}),
       xbPath(GlyphRole::line, "M12 7.5C10.8 4.6 7.5 3.8 7.5 5.8 7.5 7 9.3 7.5 12 7.5z"),
       xbPath(GlyphRole::line, "M12 7.5c1.2-2.9 4.5-3.7 4.5-1.7 0 1.2-1.8 1.7-4.5 1.7z")});
  return glyph;
}

const brisel::GlyphPtr& arrowForward() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbLine(GlyphRole::line, {{4.5, 12, 0}, {19, 12, 0}}),
                         xbLine(GlyphRole::line, {{13, 6, 0}, {19, 12, 0.5}, {13, 18, 0}})},
                        true);
  return glyph;
}

const brisel::GlyphPtr& supportAgent() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::line, "M4.5 13v-1.5a7.5 7.5 0 0 1 15 0V13"), xbBox(GlyphRole::body, 3.5, 12.5, 7.5, 18, 1.8),
       xbBox(GlyphRole::body, 16.5, 12.5, 20.5, 18, 1.8), xbPath(GlyphRole::line, "M18.5 18v0.5c0 1.4-1.1 2.5-2.5 2.5h-3"),
       xbCircle(GlyphRole::detail, 12, 21, 1, true)});
  return glyph;
}

const brisel::GlyphPtr& cloudOff() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::body, "M8.5 7.6A5.8 5.8 0 0 1 17.6 10.6a4 4 0 0 1 2.6 6.2M16.8 18.5H7a4.3 4.3 0 0 1-0.9-8.5"),
       xbLine(GlyphRole::line, {{3.5, 3.5, 0}, {20.5, 20.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& networkPing() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbCircle(GlyphRole::body, 12, 17, 2.2, true), xbPath(GlyphRole::line, "M8 12.5a5.7 5.7 0 0 1 8 0"),
                         xbPath(GlyphRole::line, "M4.8 9.3a10.2 10.2 0 0 1 14.4 0")});
  return glyph;
}

const brisel::GlyphPtr& lock() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbBox(GlyphRole::body, 5, 10.5, 19, 20.5, 2.5), xbPath(GlyphRole::line, "M8 10.5V7.5a4 4 0 0 1 8 0v3"),
                         xbCircle(GlyphRole::detail, 12, 15.5, 1.3, true)});
  return glyph;
}

const brisel::GlyphPtr& repeatEvent() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::body, "M11 20H6a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v4"),
       xbLine(GlyphRole::line, {{4, 9.5, 0}, {20, 9.5, 0}}), xbLine(GlyphRole::line, {{8, 3, 0}, {8, 6.5, 0}}),
       xbLine(GlyphRole::line, {{16, 3, 0}, {16, 6.5, 0}}), xbPath(GlyphRole::detail, "M21 17.5a3.5 3.5 0 1 1-1-2.5"),
       xbLine(GlyphRole::detail, {{20.5, 12.8, 0}, {20.5, 15.3, 0}, {18, 15.3, 0}})});
  return glyph;
}

const brisel::GlyphPtr& warning() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::body, "M10.3 4.2a2 2 0 0 1 3.4 0l7.6 13.2a2 2 0 0 1-1.7 3H4.4a2 2 0 0 1-1.7-3z"),
       xbLine(GlyphRole::line, {{12, 9.5, 0}, {12, 13.5, 0}}), xbCircle(GlyphRole::detail, 12, 16.8, 1.1, true)});
  return glyph;
}

const brisel::GlyphPtr& checkCircleOutline() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbCircle(GlyphRole::body, 12, 12, 9), xbLine(GlyphRole::line, {{7.8, 12.3, 0}, {10.8, 15.3, 0}, {16.3, 9.3, 0}})});
  return glyph;
}

const brisel::GlyphPtr& infoOutline() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({xbCircle(GlyphRole::body, 12, 12, 9), xbLine(GlyphRole::line, {{12, 11, 0}, {12, 16.5, 0}}),
                         xbCircle(GlyphRole::detail, 12, 7.8, 1.1, true)});
  return glyph;
}

const brisel::GlyphPtr& eye() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::line, "M2.5 12c2.3-4.2 5.6-6.5 9.5-6.5s7.2 2.3 9.5 6.5c-2.3 4.2-5.6 6.5-9.5 6.5S4.8 16.2 2.5 12z"),
       xbCircle(GlyphRole::body, 12, 12, 3)});
  return glyph;
}

const brisel::GlyphPtr& eyeOff() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::line, "M2.5 12c2.3-4.2 5.6-6.5 9.5-6.5s7.2 2.3 9.5 6.5c-2.3 4.2-5.6 6.5-9.5 6.5S4.8 16.2 2.5 12z"),
       xbCircle(GlyphRole::body, 12, 12, 3), xbLine(GlyphRole::line, {{4, 4, 0}, {20, 20, 0}})});
  return glyph;
}

const brisel::GlyphPtr& book() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::line, "M12 6.5c-2-1.6-4.8-2-8-1.5v13c3.2-0.5 6 0 8 1.5c2-1.5 4.8-2 8-1.5v-13c-3.2-0.5-6-0.1-8 1.5z"),
       xbLine(GlyphRole::line, {{12, 6.5, 0}, {12, 19.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& article() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {xbPath(GlyphRole::line, "M5.5 4h13v16h-13z"), xbLine(GlyphRole::line, {{8.5, 8.5, 0}, {15.5, 8.5, 0}}),
       xbLine(GlyphRole::line, {{8.5, 12, 0}, {15.5, 12, 0}}), xbLine(GlyphRole::line, {{8.5, 15.5, 0}, {12.5, 15.5, 0}})});
  return glyph;
}

}  // namespace korvel::xboard::glyphs
