#include "korvel_app/screens/components/app_glyphs.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "brisel_ui/icons/glyphs.h"

namespace korvel::screens::glyphs {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using V = brisel::GlyphVertex;

GlyphShape glyphBox(GlyphRole role, double l, double t, double r, double b, double radius) {
  return GlyphShape(role, false, brisel::GlyphBox{l, t, r, b, radius});
}
GlyphShape glyphLine(GlyphRole role, std::initializer_list<V> vertices) {
  return GlyphShape(role, false, brisel::GlyphPolyline{std::vector<V>(vertices), false});
}
GlyphShape glyphSegment(GlyphRole role, double x0, double y0, double x1, double y1) {
  return glyphLine(role, {{x0, y0, 0}, {x1, y1, 0}});
}
GlyphShape glyphCircle(GlyphRole role, double cx, double cy, double radius, bool filled = false) {
  return GlyphShape(role, filled, brisel::GlyphCircle{cx, cy, radius});
}

brisel::GlyphPtr dashboardGlyph() {
  // Four tiles of two sizes.
  return brisel::makeGlyph({glyphBox(GlyphRole::body, 3.5, 3.5, 10.5, 12.5, 2.2),
                            glyphBox(GlyphRole::body, 13.5, 3.5, 20.5, 8.5, 2.2),
                            glyphBox(GlyphRole::body, 3.5, 15.5, 10.5, 20.5, 2.2),
                            glyphBox(GlyphRole::body, 13.5, 11.5, 20.5, 20.5, 2.2)});
}

brisel::GlyphPtr profilesGlyph() {
  // A card over the edges of two behind it.
  return brisel::makeGlyph({glyphBox(GlyphRole::body, 3.5, 9, 20.5, 20.5, 3),
                            glyphLine(GlyphRole::line, {{5.5, 6, 0}, {18.5, 6, 0}}),
                            glyphLine(GlyphRole::line, {{7.5, 3, 0}, {16.5, 3, 0}})});
}

brisel::GlyphPtr toolsGlyph() {
  // Three sliders.
  return brisel::makeGlyph({glyphLine(GlyphRole::line, {{4, 6.5, 0}, {20, 6.5, 0}}),
                            glyphLine(GlyphRole::line, {{4, 12, 0}, {20, 12, 0}}),
                            glyphLine(GlyphRole::line, {{4, 17.5, 0}, {20, 17.5, 0}}),
                            glyphCircle(GlyphRole::body, 8.5, 6.5, 2.2),
                            glyphCircle(GlyphRole::body, 15.5, 12, 2.2),
                            glyphCircle(GlyphRole::body, 10, 17.5, 2.2)});
}

brisel::GlyphPtr requestsGlyph() {
  // An arrow up beside an arrow down.
  return brisel::makeGlyph({glyphLine(GlyphRole::line, {{8, 20, 0}, {8, 4.5, 0}}),
                            glyphLine(GlyphRole::line, {{4, 8.5, 0}, {8, 4.5, 0.4}, {12, 8.5, 0}}),
                            glyphLine(GlyphRole::line, {{16, 4, 0}, {16, 19.5, 0}}),
                            glyphLine(GlyphRole::line, {{12, 15.5, 0}, {16, 19.5, 0.4}, {20, 15.5, 0}})});
}

}  // namespace

const brisel::GlyphPtr& pageGlyph(models::PageLabel page) {
  static const brisel::GlyphPtr dashboard = dashboardGlyph();
  static const brisel::GlyphPtr profiles = profilesGlyph();
  static const brisel::GlyphPtr tools = toolsGlyph();
  static const brisel::GlyphPtr requests = requestsGlyph();
  switch (page) {
    case models::PageLabel::dashboard: return dashboard;
    case models::PageLabel::proxies: return brisel::glyphs::kindGlyph(6);
    case models::PageLabel::profiles: return profiles;
    case models::PageLabel::tools: return tools;
    case models::PageLabel::logs: return brisel::glyphs::kindGlyph(13);
    case models::PageLabel::requests: return requests;
    case models::PageLabel::resources: return brisel::glyphs::kindGlyph(0);
    case models::PageLabel::dns: return brisel::glyphs::kindGlyph(2);
  }
  return dashboard;
}

const brisel::GlyphPtr& plusCircle() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphCircle(GlyphRole::body, 12, 12, 8.8), glyphSegment(GlyphRole::detail, 12, 8, 12, 16),
                         glyphSegment(GlyphRole::detail, 8, 12, 16, 12)});
  return glyph;
}

const brisel::GlyphPtr& minusCircle() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphCircle(GlyphRole::body, 12, 12, 8.8), glyphSegment(GlyphRole::detail, 8, 12, 16, 12)});
  return glyph;
}

const brisel::GlyphPtr& copy() {
  // A sheet over the one it was copied from.
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphBox(GlyphRole::body, 8.5, 8.5, 19.5, 19.5, 2.5),
                         glyphLine(GlyphRole::line, {{15.5, 5.5, 0}, {15.5, 4.5, 0}, {4.5, 4.5, 2}, {4.5, 15.5, 0}, {5.5, 15.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& circleBar() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphCircle(GlyphRole::body, 12, 12, 8.8), glyphSegment(GlyphRole::detail, 6.6, 17.4, 17.4, 6.6)});
  return glyph;
}

const brisel::GlyphPtr& upDownChevron() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphLine(GlyphRole::line, {{8, 9.5, 0}, {12, 5.5, 0.5}, {16, 9.5, 0}}),
                         glyphLine(GlyphRole::line, {{8, 14.5, 0}, {12, 18.5, 0.5}, {16, 14.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& info() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphCircle(GlyphRole::body, 12, 12, 8.8), glyphSegment(GlyphRole::detail, 12, 11, 12, 16.5),
                         glyphCircle(GlyphRole::detail, 12, 7.8, 1.1, true)});
  return glyph;
}

const brisel::GlyphPtr& refresh() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, -0.35, -2.6}),
       GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, 2.8, -2.6}),
       glyphLine(GlyphRole::line, {{19.8, 4.8, 0}, {19.6, 9.6, 0.6}, {14.9, 9.2, 0}}),
       glyphLine(GlyphRole::line, {{4.2, 19.2, 0}, {4.4, 14.4, 0.6}, {9.1, 14.8, 0}})});
  return glyph;
}

const brisel::GlyphPtr& sortLines() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphSegment(GlyphRole::line, 4.5, 7, 19.5, 7), glyphSegment(GlyphRole::line, 4.5, 12, 15, 12),
                         glyphSegment(GlyphRole::line, 4.5, 17, 10.5, 17)},
                        true);
  return glyph;
}

const brisel::GlyphPtr& cloudDown() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPath{"M7 18.5 h10.5 a4 4 0 0 0 0.6 -7.95 a6 6 0 0 0 -11.6 -1.2 a4.6 4.6 0 0 0 0.5 9.15 z"}),
       glyphSegment(GlyphRole::detail, 12, 10, 12, 15.5),
       glyphLine(GlyphRole::detail, {{9.6, 13.4, 0}, {12, 15.8, 0.4}, {14.4, 13.4, 0}})});
  return glyph;
}

const brisel::GlyphPtr& trash() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphSegment(GlyphRole::line, 4, 6.5, 20, 6.5), glyphLine(GlyphRole::line, {{9.5, 6.5, 0}, {9.5, 4, 0}, {14.5, 4, 0}, {14.5, 6.5, 0}}),
       glyphLine(GlyphRole::body, {{6, 6.5, 0}, {7, 20, 1.5}, {17, 20, 1.5}, {18, 6.5, 0}}),
       glyphSegment(GlyphRole::detail, 10, 10.5, 10, 16.5), glyphSegment(GlyphRole::detail, 14, 10.5, 14, 16.5)});
  return glyph;
}

const brisel::GlyphPtr& selectAll() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphSegment(GlyphRole::line, 4, 4, 8, 4), glyphSegment(GlyphRole::line, 10.5, 4, 13.5, 4),
       glyphSegment(GlyphRole::line, 16, 4, 20, 4), glyphSegment(GlyphRole::line, 4, 20, 8, 20),
       glyphSegment(GlyphRole::line, 10.5, 20, 13.5, 20), glyphSegment(GlyphRole::line, 16, 20, 20, 20),
       glyphSegment(GlyphRole::line, 4, 4, 4, 8), glyphSegment(GlyphRole::line, 4, 10.5, 4, 13.5),
       glyphSegment(GlyphRole::line, 4, 16, 4, 20), glyphSegment(GlyphRole::line, 20, 4, 20, 8),
       glyphSegment(GlyphRole::line, 20, 10.5, 20, 13.5), glyphSegment(GlyphRole::line, 20, 16, 20, 20),
       glyphLine(GlyphRole::detail, {{8.5, 12.2, 0}, {11, 14.7, 0.4}, {15.8, 9.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& reset() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12.5, 7.5, 2.2, -4.9}),
                         glyphLine(GlyphRole::line, {{4.2, 4.6, 0}, {4.6, 9.4, 0.6}, {9.4, 9, 0}})});
  return glyph;
}

const brisel::GlyphPtr& plus() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphSegment(GlyphRole::line, 12, 5, 12, 19), glyphSegment(GlyphRole::line, 5, 12, 19, 12)});
  return glyph;
}

const brisel::GlyphPtr& pencilOnPage() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphLine(GlyphRole::body, {{13, 4, 0}, {6, 4, 2}, {6, 20, 2}, {18, 20, 2}, {18, 12, 0}}),
       glyphLine(GlyphRole::detail, {{10.5, 15.5, 0}, {11, 12.5, 0}, {18.5, 5, 0}, {21, 7.5, 0}, {13.5, 15, 0}, {10.5, 15.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& filter() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphSegment(GlyphRole::line, 4, 7, 20, 7), glyphSegment(GlyphRole::line, 7, 12, 17, 12),
                         glyphSegment(GlyphRole::line, 10, 17, 14, 17)});
  return glyph;
}

const brisel::GlyphPtr& layers() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{12, 3, 1.5}, {20.8, 7.6, 1.2}, {12, 12.2, 1.5}, {3.2, 7.6, 1.2}}, true}),
       glyphLine(GlyphRole::line, {{3.2, 12, 0}, {12, 16.6, 1.5}, {20.8, 12, 0}}),
       glyphLine(GlyphRole::line, {{3.2, 16.4, 0}, {12, 21, 1.5}, {20.8, 16.4, 0}})});
  return glyph;
}

const brisel::GlyphPtr& trayUp() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphLine(GlyphRole::body, {{4, 12.5, 0}, {4, 19.5, 1.8}, {20, 19.5, 1.8}, {20, 12.5, 0}}),
       glyphSegment(GlyphRole::detail, 12, 4.5, 12, 15),
       glyphLine(GlyphRole::detail, {{8.6, 7.9, 0}, {12, 4.5, 0.4}, {15.4, 7.9, 0}})});
  return glyph;
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& brush() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphSegment(GlyphRole::line, 20, 4, 13.6, 10.4),
       GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{10.2, 9.6, 1}, {14.4, 13.8, 1}, {11, 20, 1.2}, {4, 20, 1.2}, {4, 15.4, 1}}, true}),
       glyphSegment(GlyphRole::detail, 8.2, 11.8, 12.2, 15.8)});
  return glyph;
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

namespace {

// A circle struck through: blocked.
std::vector<GlyphShape> blockedMark() {
  return {glyphCircle(GlyphRole::body, 12, 12, 8.5), glyphSegment(GlyphRole::detail, 6, 18, 18, 6)};
}

brisel::GlyphPtr presetGlyphOf(models::RulePreset preset) {
  using models::RulePreset;
  switch (preset) {
    case RulePreset::blockQuic: {
      // A lightning bolt struck through: fast UDP refused.
      auto shapes = blockedMark();
      shapes.push_back(glyphLine(GlyphRole::line, {{13, 6.5, 0}, {9.5, 12.5, 0}, {14.5, 11.5, 0}, {11, 17.5, 0}}));
      return brisel::makeGlyph(std::move(shapes));
    }
    case RulePreset::blockStun: {
      // Two facing arrows struck through: peer traversal refused.
      auto shapes = blockedMark();
      shapes.push_back(glyphSegment(GlyphRole::line, 7.5, 10, 16.5, 10));
      shapes.push_back(glyphSegment(GlyphRole::line, 7.5, 14, 16.5, 14));
      return brisel::makeGlyph(std::move(shapes));
    }
    case RulePreset::blockDot:
      // A padlock over a struck-through line: encrypted lookups refused.
      return brisel::makeGlyph({glyphBox(GlyphRole::body, 5.5, 11, 18.5, 20.5, 2.2),
                                glyphLine(GlyphRole::line, {{8.5, 11, 0}, {8.5, 7.5, 3.5}, {15.5, 7.5, 3.5}, {15.5, 11, 0}}),
                                glyphSegment(GlyphRole::detail, 9, 18, 15, 13.5)});
    case RulePreset::blockLoopback:
      // An arrow turning back on itself, barred.
      return brisel::makeGlyph({glyphLine(GlyphRole::line, {{17, 17, 0}, {17, 8, 4}, {7, 8, 4}, {7, 14, 0}}),
                                glyphLine(GlyphRole::line, {{4.5, 11.5, 0}, {7, 14, 0.3}, {9.5, 11.5, 0}}),
                                glyphSegment(GlyphRole::detail, 4, 20, 20, 20)});
    case RulePreset::lanDirect:
      // Three linked nodes: the local network.
      return brisel::makeGlyph({glyphBox(GlyphRole::body, 9, 3.5, 15, 8.5, 1.5),
                                glyphBox(GlyphRole::body, 3.5, 15.5, 9.5, 20.5, 1.5),
                                glyphBox(GlyphRole::body, 14.5, 15.5, 20.5, 20.5, 1.5),
                                glyphLine(GlyphRole::line, {{12, 8.5, 0}, {12, 12, 0}}),
                                glyphLine(GlyphRole::line, {{6.5, 15.5, 0}, {6.5, 12, 0}, {17.5, 12, 0}, {17.5, 15.5, 0}})});
    case RulePreset::systemServicesDirect:
      // A window of four panes: the systems' own services.
      return brisel::makeGlyph({glyphBox(GlyphRole::body, 4, 4, 11, 11, 1.5), glyphBox(GlyphRole::body, 13, 4, 20, 11, 1.5),
                                glyphBox(GlyphRole::body, 4, 13, 11, 20, 1.5), glyphBox(GlyphRole::body, 13, 13, 20, 20, 1.5)});
    case RulePreset::bittorrentDirect:
      // An arrow down into a tray: peer downloads.
      return brisel::makeGlyph({glyphLine(GlyphRole::body, {{4, 13.5, 0}, {4, 19.5, 1.8}, {20, 19.5, 1.8}, {20, 13.5, 0}}),
                                glyphSegment(GlyphRole::detail, 12, 4, 12, 15),
                                glyphLine(GlyphRole::detail, {{8.6, 11.6, 0}, {12, 15, 0.4}, {15.4, 11.6, 0}})});
  }
  return brisel::makeGlyph(blockedMark());
}

}  // namespace

const brisel::GlyphPtr& bolt() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({GlyphShape(
      GlyphRole::body, false, brisel::GlyphPolyline{{{13.5, 3, 0.6}, {5.5, 13.5, 0.6}, {11.5, 13.5, 0}, {10.5, 21, 0.6},
                                                     {18.5, 10.5, 0.6}, {12.5, 10.5, 0}}, true})});
  return glyph;
}

const brisel::GlyphPtr& rulePreset(models::RulePreset preset) {
  static const std::vector<brisel::GlyphPtr> glyphs = [] {
    std::vector<brisel::GlyphPtr> all;
    for (models::RulePreset each : records::enumValues<models::RulePreset>()) all.push_back(presetGlyphOf(each));
    return all;
  }();
  return glyphs[records::enumIndex(preset)];
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& qrCode() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphBox(GlyphRole::body, 4, 4, 10, 10, 1.2), glyphBox(GlyphRole::body, 14, 4, 20, 10, 1.2),
       glyphBox(GlyphRole::body, 4, 14, 10, 20, 1.2), glyphBox(GlyphRole::detail, 6.3, 6.3, 7.7, 7.7, 0.3),
       glyphBox(GlyphRole::detail, 16.3, 6.3, 17.7, 7.7, 0.3), glyphBox(GlyphRole::detail, 6.3, 16.3, 7.7, 17.7, 0.3),
       glyphBox(GlyphRole::detail, 14, 14, 16, 16, 0.3), glyphBox(GlyphRole::detail, 18, 14, 20, 16, 0.3),
       glyphBox(GlyphRole::detail, 16, 16, 18, 18, 0.3), glyphBox(GlyphRole::detail, 14, 18, 16, 20, 0.3),
       glyphBox(GlyphRole::detail, 18, 18, 20, 20, 0.3)});
  return glyph;
}

const brisel::GlyphPtr& fileUp() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphLine(GlyphRole::body, {{14, 3.5, 0}, {5.5, 3.5, 2}, {5.5, 20.5, 2}, {18.5, 20.5, 2}, {18.5, 8, 0}, {14, 3.5, 0}}),
       glyphLine(GlyphRole::line, {{14, 3.5, 0}, {14, 8, 0}, {18.5, 8, 0}}),
       glyphSegment(GlyphRole::detail, 12, 17.5, 12, 11),
       glyphLine(GlyphRole::detail, {{9.6, 13.4, 0}, {12, 11, 0.4}, {14.4, 13.4, 0}})});
  return glyph;
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& palette() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPath{"M12 3.5a8.5 8.5 0 1 0 0 17c1.2 0 1.8-.8 1.8-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 "
                                    "0-1 .8-1.7 1.7-1.7h2c2.2 0 4-1.8 4-4 0-4-3.8-7.2-8.5-7.2z"}),
       glyphCircle(GlyphRole::detail, 7.5, 12, 1.3, true), glyphCircle(GlyphRole::detail, 9.5, 7.8, 1.3, true),
       glyphCircle(GlyphRole::detail, 14.3, 7.5, 1.3, true), glyphCircle(GlyphRole::detail, 17.2, 11, 1.3, true)});
  return glyph;
}

const brisel::GlyphPtr& eyedropper() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphPath{"M13.2 8.3l2.5 2.5-7.6 7.6-2.9.4.4-2.9z"}),
       GlyphShape(GlyphRole::body, false, brisel::GlyphPath{"M14.2 7.3l2.6-2.6a2.1 2.1 0 0 1 3 3l-2.6 2.6z"}),
       glyphSegment(GlyphRole::line, 12, 6, 18.5, 12.5), glyphSegment(GlyphRole::line, 5.2, 18.8, 3.8, 20.2)});
  return glyph;
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& wrench() {
  // The handle leaves the head at its lower left; the jaw's notch faces the upper right.
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({GlyphShape(
      GlyphRole::body, false,
      brisel::GlyphPath{"M5.8 20.6 L13.6 12.8 A5.1 5.1 0 0 0 20.42 6.04 L18.42 7.7 L16.3 5.58 L17.96 3.58 "
                        "A5.1 5.1 0 0 0 11.2 10.4 L3.4 18.2 A1.7 1.7 0 0 0 5.8 20.6 Z"})});
  return glyph;
}

const brisel::GlyphPtr& gear() {
  std::vector<GlyphShape> shapes{glyphCircle(GlyphRole::body, 12, 12, 6), glyphCircle(GlyphRole::detail, 12, 12, 2.3)};
  constexpr double kStep = 3.14159265358979 / 4;
  for (int i = 0; i < 8; ++i) {
    const double c = std::cos(i * kStep), s = std::sin(i * kStep);
    shapes.push_back(glyphSegment(GlyphRole::line, 12 + 6.9 * c, 12 + 6.9 * s, 12 + 8.8 * c, 12 + 8.8 * s));
  }
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes));
  return glyph;
}

const brisel::GlyphPtr& cloudSync() {
  std::vector<GlyphShape> shapes{GlyphShape(
      GlyphRole::body, false,
      brisel::GlyphPath{"M7 18.5 h10.5 a4 4 0 0 0 0.6 -7.95 a6 6 0 0 0 -11.6 -1.2 a4.6 4.6 0 0 0 0.5 9.15 z"})};
  // Two arcs chasing each other round the cloud's middle, each ending in an arrow head.
  constexpr double kCx = 12, kCy = 14.2, kRadius = 3.1, kSweep = 2.3;
  for (double start : {-2.9, 0.24}) {
    shapes.push_back(GlyphShape(GlyphRole::detail, false, brisel::GlyphArc{kCx, kCy, kRadius, start, kSweep}));
    const double end = start + kSweep;
    const double x = kCx + kRadius * std::cos(end), y = kCy + kRadius * std::sin(end);
    // Back along the direction of travel, and out to either side of it.
    const double tx = -std::sin(end), ty = std::cos(end);
    shapes.push_back(glyphLine(GlyphRole::detail, {{x - 1.5 * tx - 1.2 * ty, y - 1.5 * ty + 1.2 * tx, 0},
                                                   {x, y, 0},
                                                   {x - 1.5 * tx + 1.2 * ty, y - 1.5 * ty - 1.2 * tx, 0}}));
  }
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes));
  return glyph;
}

const brisel::GlyphPtr& key() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphCircle(GlyphRole::body, 8, 8, 4.6), glyphCircle(GlyphRole::detail, 6.9, 6.9, 1.2, true),
                         glyphSegment(GlyphRole::line, 11.3, 11.3, 20.2, 20.2),
                         glyphSegment(GlyphRole::line, 15.6, 15.6, 18, 13.2),
                         glyphSegment(GlyphRole::line, 18.4, 18.4, 20.6, 16.2)});
  return glyph;
}

const brisel::GlyphPtr& serverStack() {
  std::vector<GlyphShape> shapes;
  for (int i = 0; i < 3; ++i) {
    const double top = 3.5 + i * 6;
    shapes.push_back(glyphBox(GlyphRole::body, 4, top, 20, top + 5, 1.6));
    shapes.push_back(glyphCircle(GlyphRole::detail, 7.2, top + 2.5, 0.9, true));
    shapes.push_back(glyphSegment(GlyphRole::detail, 11, top + 2.5, 16.8, top + 2.5));
  }
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes));
  return glyph;
}

const brisel::GlyphPtr& bulletList() {
  std::vector<GlyphShape> shapes;
  for (int i = 0; i < 3; ++i) {
    const double y = 6.5 + i * 5.5;
    shapes.push_back(glyphCircle(GlyphRole::line, 5.5, y, 1.1, true));
    shapes.push_back(glyphSegment(GlyphRole::line, 9.5, y, 19.5, y));
  }
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes), true);
  return glyph;
}

const brisel::GlyphPtr& globe() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphCircle(GlyphRole::body, 12, 12, 8.5), GlyphShape(GlyphRole::detail, false, brisel::GlyphOval{8.4, 3.5, 15.6, 20.5}),
       glyphSegment(GlyphRole::detail, 3.5, 12, 20.5, 12), glyphSegment(GlyphRole::detail, 5, 7.5, 19, 7.5),
       glyphSegment(GlyphRole::detail, 5, 16.5, 19, 16.5)});
  return glyph;
}

const brisel::GlyphPtr& archiveBox() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphBox(GlyphRole::body, 3.5, 4, 20.5, 8.5, 1.4),
                         glyphLine(GlyphRole::body, {{5, 8.5, 0}, {5, 20, 1.6}, {19, 20, 1.6}, {19, 8.5, 0}}),
                         glyphSegment(GlyphRole::detail, 10, 12.2, 14, 12.2)});
  return glyph;
}

const brisel::GlyphPtr& pictures() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphLine(GlyphRole::line, {{7, 3.5, 0}, {20.5, 3.5, 1.8}, {20.5, 15, 0}}),
       glyphBox(GlyphRole::body, 3.5, 7, 17, 20.5, 2),
       glyphLine(GlyphRole::detail, {{5, 18.5, 0}, {9, 14, 0.6}, {12, 16.8, 0.6}, {15.5, 13.5, 0}}),
       glyphCircle(GlyphRole::detail, 12.4, 10.8, 1.3, true)});
  return glyph;
}

const brisel::GlyphPtr& keyboard() {
  std::vector<GlyphShape> shapes{glyphBox(GlyphRole::body, 2.5, 6, 21.5, 18, 2.4),
                                 glyphSegment(GlyphRole::detail, 8.5, 14.8, 15.5, 14.8)};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column)
      shapes.push_back(glyphCircle(GlyphRole::detail, 6.6 + column * 3.6, 9.2 + row * 2.8, 0.85, true));
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes));
  return glyph;
}

const brisel::GlyphPtr& gavel() {
  // The head lies across the handle's upper end; the block is the line below.
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{14.09, 7.73, 1}, {11.27, 4.91, 1}, {4.91, 11.27, 1}, {7.73, 14.09, 1}}, true}),
       glyphSegment(GlyphRole::line, 10.9, 10.9, 19.5, 19.5), glyphSegment(GlyphRole::line, 3.5, 20.5, 11.5, 20.5)});
  return glyph;
}

const brisel::GlyphPtr& chip() {
  std::vector<GlyphShape> shapes{glyphBox(GlyphRole::body, 6, 6, 18, 18, 2.2), glyphBox(GlyphRole::detail, 9.5, 9.5, 14.5, 14.5, 1)};
  for (double at : {9.0, 12.0, 15.0}) {
    shapes.push_back(glyphSegment(GlyphRole::line, at, 3, at, 5.4));
    shapes.push_back(glyphSegment(GlyphRole::line, at, 18.6, at, 21));
    shapes.push_back(glyphSegment(GlyphRole::line, 3, at, 5.4, at));
    shapes.push_back(glyphSegment(GlyphRole::line, 18.6, at, 21, at));
  }
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(std::move(shapes));
  return glyph;
}

const brisel::GlyphPtr& codeBrackets() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({glyphLine(GlyphRole::line, {{8, 7, 0}, {3.5, 12, 0.4}, {8, 17, 0}}),
                         glyphLine(GlyphRole::line, {{16, 7, 0}, {20.5, 12, 0.4}, {16, 17, 0}}),
                         glyphSegment(GlyphRole::line, 13.6, 5.5, 10.4, 18.5)});
  return glyph;
}

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& fork() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({brisel::glyphLine({{12, 20.5, 0}, {12, 13, 1.5}, {6.5, 4.5, 0}}),
                                                           brisel::glyphLine({{12, 13, 0}, {17.5, 4.5, 0}}),
                                                           brisel::glyphLine({{5.5, 9, 0}, {6.5, 4.5, 0.4}, {11, 5.5, 0}}),
                                                           brisel::glyphLine({{13, 5.5, 0}, {17.5, 4.5, 0.4}, {18.5, 9, 0}})});
  return glyph;
}

const brisel::GlyphPtr& dotBetweenArcs() {
  constexpr double pi = std::numbers::pi;
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, pi * 0.7, pi * 0.6}),
                         GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 12, 7.5, -pi * 0.3, pi * 0.6}),
                         GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 12, 2.2})});
  return glyph;
}

const brisel::GlyphPtr& speechBubbleA() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{3.2, 3.9, 3.0},
                                         {20.8, 3.9, 3.0},
                                         {20.8, 17.5, 3.0},
                                         {10.0, 17.5, 0.8},
                                         {6.2, 21.0, 0.6},
                                         {6.2, 17.5, 0.6},
                                         {3.2, 17.5, 3.0}},
                                        true}),
       GlyphShape(GlyphRole::detail, false, brisel::GlyphPolyline{{{8.6, 14.1, 0}, {12.0, 7.3, 0.4}, {15.4, 14.1, 0}}, false}),
       GlyphShape(GlyphRole::detail, false, brisel::GlyphPolyline{{{9.85, 11.6, 0}, {14.15, 11.6, 0}}, false})});
  return glyph;
}

const brisel::GlyphPtr& shuffle() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {glyphLine(GlyphRole::line, {{3.5, 7, 0}, {7.5, 7, 2.5}, {15.5, 17, 2.5}, {20, 17, 0}}),
       glyphLine(GlyphRole::line, {{3.5, 17, 0}, {7.5, 17, 2.5}, {15.5, 7, 2.5}, {20, 7, 0}}),
       glyphLine(GlyphRole::line, {{17.5, 4.5, 0}, {20, 7, 0.4}, {17.5, 9.5, 0}}),
       glyphLine(GlyphRole::line, {{17.5, 14.5, 0}, {20, 17, 0.4}, {17.5, 19.5, 0}})});
  return glyph;
}

}  // namespace korvel::screens::glyphs
