#pragma once

// Glyphs of the application's pages that the kit does not draw itself.

#include "brisel_ui/icons/glyph.h"

namespace korvel::screens::lineglyphs {

// A circle with a plus: add.
const brisel::GlyphPtr& plusCircle();
// A circle with a bar and a dot: information.
const brisel::GlyphPtr& info();
// Two arrows chasing each other round a circle: refresh.
const brisel::GlyphPtr& refresh();
// Three left-aligned lines of decreasing length: sort.
const brisel::GlyphPtr& sortLines();
// A cloud with a downward arrow: a download from a link.
const brisel::GlyphPtr& cloudDown();

}  // namespace korvel::screens::lineglyphs
