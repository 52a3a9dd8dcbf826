#pragma once

// When the halo around the home tab's connect button may pulse: only while the application is
// in the foreground and, inside a scroll view, only while some of it is in the visible window.

#include <optional>

#include "korvel_app/xboard/widgets/xb_guards.h"

namespace korvel::xboard {

inline constexpr int kConnectedAuraPulseMs = 1800;

// Where the aura sits in its scroll view, in the scroll direction.
struct XbAuraScrollPlace {
  double offset = 0;          // the view's scroll offset
  double viewportExtent = 0;  // the visible window's extent
  double leading = 0;         // the scroll offset at which the aura reaches the leading edge
  double height = 0;          // the aura's extent
};

// `place`: none outside a scroll view, or while the view's extent is not known yet.
bool connectedAuraMayPulse(std::optional<XbAppLifecycle::State> lifecycle, std::optional<XbAuraScrollPlace> place);

}  // namespace korvel::xboard
