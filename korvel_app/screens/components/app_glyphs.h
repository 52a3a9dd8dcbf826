#pragma once

// The application's glyphs that the kit does not draw: those of its top-level pages.

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/models/enums.h"

namespace korvel::screens::glyphs {

const brisel::GlyphPtr& pageGlyph(models::PageLabel page);

}  // namespace korvel::screens::glyphs
