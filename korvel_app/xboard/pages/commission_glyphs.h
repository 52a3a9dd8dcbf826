#pragma once

// The glyphs of the commission pages that the panel's set does not hold.

#include "brisel_ui/icons/glyph.h"

namespace korvel::xboard::commissionglyphs {

// A till receipt with a torn foot and two lines.
const brisel::GlyphPtr& receipt();
// A ticket with notched sides.
const brisel::GlyphPtr& ticket();
// Two chain links pulled apart: no address.
const brisel::GlyphPtr& linkOff();
// A light bulb: a tip.
const brisel::GlyphPtr& bulb();

}  // namespace korvel::xboard::commissionglyphs
