#pragma once

// The red of destructive actions (remove, delete, reset) in the application's own dialogs.

#include "brisel_ui/colour/color.h"
#include "brisel_ui/colour/color_scheme.h"

namespace korvel::screens {

inline brisel::Color destructiveColorOf(const brisel::ColorScheme& scheme) {
  return scheme.isDark() ? brisel::Color(0xFFFF4245) : brisel::Color(0xFFFF383C);
}

}  // namespace korvel::screens
