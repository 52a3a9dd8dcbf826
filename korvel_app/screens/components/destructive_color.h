#pragma once

// The red of destructive actions (remove, delete, reset) in the application's own dialogs.

#include "brisel_ui/colour/color.h"
#include "brisel_ui/colour/color_scheme.h"

namespace korvel::screens {

// The scheme's error colour, which reads on its surfaces: the bright system reds read at 3.3:1
// on a light dialog's buttons.
inline brisel::Color destructiveColorOf(const brisel::ColorScheme& scheme) { return scheme.error; }

}  // namespace korvel::screens
