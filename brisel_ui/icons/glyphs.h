#pragma once

// The glyphs the kit itself draws with, and the table of kind glyphs.

#include <cstddef>

#include "brisel_ui/icons/glyph.h"

namespace brisel::glyphs {

// The selection check mark.
const GlyphPtr& check();
// A right-pointing disclosure chevron, mirrored in right-to-left layouts.
const GlyphPtr& chevron();
const GlyphPtr& search();
const GlyphPtr& edit();
// A circle with an exclamation mark: the error banner's glyph.
const GlyphPtr& alert();
// The solid rounded down-pointing triangle of the expand icon.
const GlyphPtr& expandTriangle();
// The sidebar toggle at open fraction t: the divider from x 8.5 (t = 0) to 11.5 (t = 1).
GlyphPtr sidebarToggle(double t);

// The glyph of a kind by its index: 7 and 9 share the clock, 18 and above the information
// sign.
inline constexpr std::size_t kKindGlyphCount = 19;
const GlyphPtr& kindGlyph(std::size_t index);

}  // namespace brisel::glyphs
