#include "korvel_app/xboard/providers/xb_traffic_adapter.h"

#include "korvel_app/providers/app.h"

namespace korvel::xboard {

container::AnySelection<XbSpeeds> XbTrafficAdapter::speedsSelection() {
  return providers::trafficsProvider.select([](const container::FixedList<models::Traffic>& samples) {
    if (samples.size() == 0) return XbSpeeds{};
    const models::Traffic& last = samples[samples.size() - 1];
    return XbSpeeds{.download = last.down, .upload = last.up};
  });
}

}  // namespace korvel::xboard
