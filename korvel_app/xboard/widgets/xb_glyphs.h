#pragma once

// The panel's glyphs that neither the kit nor the application's pages draw.

#include "brisel_ui/icons/glyph.h"

namespace korvel::xboard::glyphs {

// Two people, one behind the other.
const brisel::GlyphPtr& group();
const brisel::GlyphPtr& hourglass();
// A piggy bank.
const brisel::GlyphPtr& savings();
const brisel::GlyphPtr& percent();
// Three linked nodes.
const brisel::GlyphPtr& share();
// An arrow down onto a line.
const brisel::GlyphPtr& download();
// A person with a plus beside.
const brisel::GlyphPtr& personAdd();
const brisel::GlyphPtr& cart();
// A wrapped gift.
const brisel::GlyphPtr& redeem();
// A cloud struck through: no connection.
const brisel::GlyphPtr& cloudOff();
// A circular arrow.
const brisel::GlyphPtr& refresh();
// Two arrows chasing each other round.
const brisel::GlyphPtr& sync();
const brisel::GlyphPtr& lock();
// Rounded outlines in a circle: an "i", a check, an exclamation mark.
const brisel::GlyphPtr& infoOutline();
const brisel::GlyphPtr& checkCircleOutline();
const brisel::GlyphPtr& errorOutline();
// A calendar page with a circular arrow: a recurring date.
const brisel::GlyphPtr& repeatEvent();
// A triangle with an exclamation mark.
const brisel::GlyphPtr& warning();
// An arrow to the right, mirrored in right-to-left layouts.
const brisel::GlyphPtr& arrowForward();

}  // namespace korvel::xboard::glyphs
