#pragma once

// The panel's glyphs that neither the kit nor the application's pages draw.

#include "brisel_ui/icons/glyph.h"

namespace korvel::xboard::glyphs {

// Two people, one behind the other.
const brisel::GlyphPtr& group();
const brisel::GlyphPtr& hourglass();
// A clock face with its two hands.
const brisel::GlyphPtr& schedule();
// A piggy bank.
const brisel::GlyphPtr& savings();
const brisel::GlyphPtr& percent();
// Three linked nodes.
const brisel::GlyphPtr& share();
// An arrow down onto a line.
const brisel::GlyphPtr& download();
// Straight arrows pointing down and up: traffic coming in and going out.
const brisel::GlyphPtr& south();
const brisel::GlyphPtr& north();
// A person with a plus beside.
const brisel::GlyphPtr& personAdd();
const brisel::GlyphPtr& cart();
// A wrapped gift.
const brisel::GlyphPtr& redeem();
// A cloud struck through: no connection.
const brisel::GlyphPtr& cloudOff();
// A dot with two waves rising from it: a round trip to a server.
const brisel::GlyphPtr& networkPing();
const brisel::GlyphPtr& lock();
// A check in a circle.
const brisel::GlyphPtr& checkCircleOutline();
// A circle with an "i": an information notice.
const brisel::GlyphPtr& infoOutline();
// An open eye (the password shows) and one struck through (it is hidden).
const brisel::GlyphPtr& eye();
const brisel::GlyphPtr& eyeOff();
// A calendar page with a circular arrow: a recurring date.
const brisel::GlyphPtr& repeatEvent();
// A triangle with an exclamation mark.
const brisel::GlyphPtr& warning();
// An arrow to the right, mirrored in right-to-left layouts.
const brisel::GlyphPtr& arrowForward();
// A headset with its microphone: someone to talk to.
const brisel::GlyphPtr& supportAgent();
// An open book.
const brisel::GlyphPtr& book();
// A page with lines of text.
const brisel::GlyphPtr& article();

}  // namespace korvel::xboard::glyphs
