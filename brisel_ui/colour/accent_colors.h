#pragma once

#include <optional>

#include "brisel_ui/colour/color_scheme.h"
#include "platform/records/record.h"

namespace brisel {

// The colours the system offers to seed schemes with: its accent colour and, where it has
// them, a seed of its own for each brightness. Until the system tells, the accent is blue.
struct AccentColors {
  Color accentColor{0xFF007AFF};
  std::optional<Color> darkSeed;
  std::optional<Color> lightSeed;

  KORVEL_RECORD(AccentColors, accentColor, darkSeed, lightSeed)

  // The seed of the brightness, else the accent colour.
  Color seedFor(Brightness brightness) const {
    const std::optional<Color>& seed = brightness == Brightness::dark ? darkSeed : lightSeed;
    return seed.value_or(accentColor);
  }
};

}  // namespace brisel
