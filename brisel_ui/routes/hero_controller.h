#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "brisel_ui/core/scope.h"

namespace brisel {

// A shared element on its way from one route to another, drawn above both while it flies.
// Destroying it ends the flight.
class HeroFlight {
 public:
  virtual ~HeroFlight() = default;
};

// Keeps the hero flights of one navigator while they run. Going away ends every flight still
// in the air, so none outlives the routes it flies between.
class HeroController {
 public:
  HeroController() = default;
  HeroController(const HeroController&) = delete;
  HeroController& operator=(const HeroController&) = delete;
  ~HeroController();

  // The controller keeps the flight until it lands.
  HeroFlight* startFlight(std::unique_ptr<HeroFlight> flight);
  // Ends the flight; one the controller does not keep is ignored.
  void land(const HeroFlight* flight);
  std::size_t flightsInProgress() const { return _flights.size(); }

 private:
  std::vector<std::unique_ptr<HeroFlight>> _flights;
};

// The hero controller of the navigator below. The scope does not own it. Readers refresh when
// it is another controller.
class HeroControllerScope final : public InheritedValue<HeroControllerScope, HeroController*> {
 public:
  using InheritedValue::InheritedValue;
  // Null without a scope.
  static HeroController* controllerOf(ScopeWatcher& watcher) { return valueOr(watcher, nullptr); }
};

}  // namespace brisel
