#pragma once

// The application's glyphs that the kit does not draw: those of its top-level pages and of the
// actions several pages share.

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/models/enums.h"

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& pageGlyph(models::PageLabel page);

// A circle with a plus: add.
const brisel::GlyphPtr& plusCircle();
// A circle with a minus: remove.
const brisel::GlyphPtr& minusCircle();
// Two overlapping sheets: copy.
const brisel::GlyphPtr& copy();
// A circle crossed by a bar: close, refuse.
const brisel::GlyphPtr& circleBar();
// A chevron up over a chevron down: a value chosen from a menu.
const brisel::GlyphPtr& upDownChevron();
// A circle with a bar and a dot: information.
const brisel::GlyphPtr& info();
// Two arrows chasing each other round a circle: refresh.
const brisel::GlyphPtr& refresh();
// Three left-aligned lines of decreasing length: sort.
const brisel::GlyphPtr& sortLines();
// A cloud with a downward arrow: a download from a link.
const brisel::GlyphPtr& cloudDown();
// A bin with a lid and two slats: delete.
const brisel::GlyphPtr& trash();
// A dashed frame around a check mark: select all.
const brisel::GlyphPtr& selectAll();
// An arrow turning back round a circle: reset.
const brisel::GlyphPtr& reset();
// A plain plus: add.
const brisel::GlyphPtr& plus();
// A pencil over a page: edit as text.
const brisel::GlyphPtr& pencilOnPage();
// Three centred strokes, each shorter than the one above: filter.
const brisel::GlyphPtr& filter();
// A rhombus above two chevrons: stacked layers, group by.
const brisel::GlyphPtr& layers();
// An open tray with an arrow rising out of it: export.
const brisel::GlyphPtr& trayUp();

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// A brush with its bristles down to the left: clear, sweep away.
const brisel::GlyphPtr& brush();

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// A lightning bolt: quick actions.
const brisel::GlyphPtr& bolt();
// The rule presets' own glyphs, by preset.
const brisel::GlyphPtr& rulePreset(models::RulePreset preset);

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// A QR code: three corner markers and a few small modules.
const brisel::GlyphPtr& qrCode();
// A document with a folded corner and an upward arrow: import a file.
const brisel::GlyphPtr& fileUp();

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// A painter's palette with a thumb hole and four dabs of paint: colours.
const brisel::GlyphPtr& palette();
// A pipette tilted to the lower left under its squeeze bulb: take a colour from the system.
const brisel::GlyphPtr& eyedropper();

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// The settings hub's rows.
// A wrench, its open head to the upper right: advanced configuration.
const brisel::GlyphPtr& wrench();
// A toothed wheel round a hub: general settings.
const brisel::GlyphPtr& gear();
// A cloud holding two circling arrows: backup and restore.
const brisel::GlyphPtr& cloudSync();
// A key, its ring to the upper left: network.
const brisel::GlyphPtr& key();
// Three stacked server boxes, each with a status light: DNS.
const brisel::GlyphPtr& serverStack();
// Three bulleted lines: a list of rules.
const brisel::GlyphPtr& bulletList();
// A globe with its meridian and two parallels: proxies.
const brisel::GlyphPtr& globe();
// A box under its lid with a handle slot: archived rule providers.
const brisel::GlyphPtr& archiveBox();
// Two pictures, one behind the other, the front one with a hill and a sun: icon sets.
const brisel::GlyphPtr& pictures();
// A keyboard: two rows of four keys above a space bar: hot keys.
const brisel::GlyphPtr& keyboard();
// A gavel striking its block: the disclaimer.
const brisel::GlyphPtr& gavel();
// A chip with three pins on each side: developer mode, the core.
const brisel::GlyphPtr& chip();
// Angle brackets round a slash: code, scripts.
const brisel::GlyphPtr& codeBrackets();

}  // namespace korvel::screens::glyphs

namespace korvel::screens::glyphs {

// One road from below forking into two arrows towards the upper corners: switch the route.
const brisel::GlyphPtr& fork();
// Two arcs facing each other around a centre dot: direct.
const brisel::GlyphPtr& dotBetweenArcs();
// A speech bubble holding a letter A: language, global.
const brisel::GlyphPtr& speechBubbleA();
// Two crossing arrows: shuffle, route through a proxy.
const brisel::GlyphPtr& shuffle();

}  // namespace korvel::screens::glyphs
