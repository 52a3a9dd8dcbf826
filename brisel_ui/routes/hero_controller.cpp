#include "brisel_ui/routes/hero_controller.h"

#include <algorithm>
#include <utility>

namespace brisel {

HeroController::~HeroController() {
  // Flights end from a list of their own: one that calls back to land finds nothing to change.
  auto flights = std::exchange(_flights, {});
  flights.clear();
}

HeroFlight* HeroController::startFlight(std::unique_ptr<HeroFlight> flight) {
  if (!flight) return nullptr;
  return _flights.emplace_back(std::move(flight)).get();
}

void HeroController::land(const HeroFlight* flight) {
  const auto it = std::find_if(_flights.begin(), _flights.end(), [flight](const auto& f) { return f.get() == flight; });
  if (it == _flights.end()) return;
  // Out of the list before it ends, so that a flight landing others from its destructor
  // sees a consistent list.
  std::unique_ptr<HeroFlight> landed = std::move(*it);
  _flights.erase(it);
}

}  // namespace brisel
