#include "korvel_app/screens/components/app_glyphs.h"

#include <initializer_list>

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
                            GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{8.5, 6.5, 2.2}),
                            GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{15.5, 12, 2.2}),
                            GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{10, 17.5, 2.2})});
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

}  // namespace korvel::screens::glyphs
