#include "korvel_app/screens/proxies/proxies_glyphs.h"

#include "brisel_ui/icons/glyphs.h"

namespace korvel::screens::proxies::glyphs {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;

GlyphShape pathShape(GlyphRole role, const char* data) { return GlyphShape(role, false, brisel::GlyphPath{data}); }
GlyphShape dot(GlyphRole role, double cx, double cy, double radius) {
  return GlyphShape(role, true, brisel::GlyphCircle{cx, cy, radius});
}

}  // namespace

const brisel::GlyphPtr& bolt() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({pathShape(GlyphRole::body, "M13.2 2.8 5.2 13.4h6l-1.4 7.8 8-10.6h-6l1.4-7.8Z")});
  return glyph;
}

const brisel::GlyphPtr& target() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{12, 12, 7}), dot(GlyphRole::detail, 12, 12, 2.2),
       pathShape(GlyphRole::line, "M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3")});
  return glyph;
}

const brisel::GlyphPtr& pin() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {pathShape(GlyphRole::body, "M9 3.5h6l-.8 6 3.3 3.5v1.5h-11V13l3.3-3.5L9 3.5Z"),
       pathShape(GlyphRole::line, "M12 14.5v6")});
  return glyph;
}

const brisel::GlyphPtr& listPlus() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({pathShape(GlyphRole::line, "M4 6.5h12M4 12h12M4 17.5h7"),
                         pathShape(GlyphRole::detail, "M17.5 14.5v6M14.5 17.5h6")});
  return glyph;
}

const brisel::GlyphPtr& clock() { return brisel::glyphs::kindGlyph(7); }

const brisel::GlyphPtr& more() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {dot(GlyphRole::line, 5.5, 12, 1.8), dot(GlyphRole::line, 12, 12, 1.8), dot(GlyphRole::line, 18.5, 12, 1.8)});
  return glyph;
}

const brisel::GlyphPtr& checkCircle() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{12, 12, 8.8}),
                         pathShape(GlyphRole::detail, "M8.2 12.3l2.6 2.6 5-5.4")});
  return glyph;
}

const brisel::GlyphPtr& chevronDown() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({pathShape(GlyphRole::line, "M6.5 9.5 12 15l5.5-5.5")});
  return glyph;
}

}  // namespace korvel::screens::proxies::glyphs
