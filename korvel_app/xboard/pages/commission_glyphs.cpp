#include "korvel_app/xboard/pages/commission_glyphs.h"

namespace korvel::xboard::commissionglyphs {

using brisel::GlyphPath;
using brisel::GlyphRole;
using brisel::GlyphShape;

const brisel::GlyphPtr& receipt() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::line, false, GlyphPath{"M6 3.5h12v17l-2-1.4-2 1.4-2-1.4-2 1.4-2-1.4-2 1.4z"}),
       brisel::glyphLine({{9, 8.5, 0}, {15, 8.5, 0}}), brisel::glyphLine({{9, 12.5, 0}, {15, 12.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& ticket() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::line, false, GlyphPath{"M3.5 6.5h17v3.5a2 2 0 0 0 0 4v3.5h-17v-3.5a2 2 0 0 0 0-4z"}),
       brisel::glyphLine({{14.5, 7, 0}, {14.5, 9, 0}}), brisel::glyphLine({{14.5, 11, 0}, {14.5, 13, 0}}),
       brisel::glyphLine({{14.5, 15, 0}, {14.5, 17, 0}})});
  return glyph;
}

const brisel::GlyphPtr& linkOff() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPath{"M10 7H7a5 5 0 0 0 0 10h3"}),
                         GlyphShape(GlyphRole::line, false, GlyphPath{"M14 7h3a5 5 0 0 1 2.5 9.3"}),
                         brisel::glyphLine({{4, 4, 0}, {20, 20, 0}})});
  return glyph;
}

const brisel::GlyphPtr& bulb() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::line, false,
                                    GlyphPath{"M9 17.5h6M10 20.5h4M9 17.5c0-2.5-3-3.8-3-7.5a6 6 "
                                              "0 0 1 12 0c0 3.7-3 5-3 7.5"})});
  return glyph;
}

}  // namespace korvel::xboard::commissionglyphs
