#pragma once

// The glyphs of the proxies page, drawn on the kit's 24 × 24 grid.

#include "brisel_ui/icons/glyph.h"

namespace korvel::screens::proxies::glyphs {

// A lightning bolt: delay tests.
const brisel::GlyphPtr& bolt();
// A crosshair: scroll to the selected proxy.
const brisel::GlyphPtr& target();
// A push pin: the preferred proxy of an automatic group.
const brisel::GlyphPtr& pin();
// Three list lines with a plus: "Add to local proxies".
const brisel::GlyphPtr& listPlus();
// A clock face: a queued delay test.
const brisel::GlyphPtr& clock();
// Three dots: the page's menu.
const brisel::GlyphPtr& more();
// A check in a circle: the "Select" entry.
const brisel::GlyphPtr& checkCircle();
// A chevron pointing down: the menu of every group.
const brisel::GlyphPtr& chevronDown();

}  // namespace korvel::screens::proxies::glyphs
