#pragma once

// The seconds after the traffic switched to the proxy, while the route is still being set up:
// a status card that takes this on shows a failed probe as one still running. Only a change
// of the route's `proxied` starts a hold; a card made while the proxy already runs has none.

#include <chrono>
#include <functional>

#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

class ProbeStartHold {
 public:
  static constexpr std::chrono::seconds kHold{5};

  // Event-loop thread only. `changed` runs whenever the hold starts or ends (the host
  // rebuilds); it never runs after the hold is destroyed.
  ProbeStartHold(container::ProviderContainer& container, std::function<void()> changed);
  ~ProbeStartHold();
  ProbeStartHold(const ProbeStartHold&) = delete;
  ProbeStartHold& operator=(const ProbeStartHold&) = delete;

  // True while the timer is set.
  bool active() const { return _timer.active(); }

 private:
  void _onProxied(bool proxied);

  container::ProviderContainer& _container;
  std::function<void()> _changed;
  Subscription _timer;
  Subscription _listening;
};

}  // namespace korvel::providers
