#include "korvel_app/xboard/widgets/xb_connected_aura.h"

namespace korvel::xboard {

bool connectedAuraMayPulse(std::optional<XbAppLifecycle::State> lifecycle, std::optional<XbAuraScrollPlace> place) {
  if (lifecycle && *lifecycle != XbAppLifecycle::State::resumed) return false;
  if (!place) return true;
  const XbAuraScrollPlace& p = *place;
  return p.leading < p.offset + p.viewportExtent && p.leading + p.height > p.offset;
}

}  // namespace korvel::xboard
