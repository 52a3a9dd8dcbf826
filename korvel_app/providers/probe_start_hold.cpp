#include "korvel_app/providers/probe_start_hold.h"

#include <utility>

#include "korvel_app/providers/route_state.h"
#include "platform/container/container.h"

namespace korvel::providers {

ProbeStartHold::ProbeStartHold(container::ProviderContainer& container, std::function<void()> changed)
    : _container(container), _changed(std::move(changed)) {
  _listening = _container.listen(routeTrackerProvider.select([](const RouteState& state) { return state.proxied; }),
                                 [this](const bool& proxied) { _onProxied(proxied); });
}

// Cancelling both means nothing of this hold runs once it is gone.
ProbeStartHold::~ProbeStartHold() {
  _listening.cancel();
  _timer.cancel();
}

void ProbeStartHold::_onProxied(bool proxied) {
  _timer.cancel();
  // A new start while holding restarts the seconds; a stop or a suspension ends them at once.
  if (proxied) {
    _timer = _container.clock().startTimer(kHold, [this] {
      _timer = Subscription();
      if (_changed) _changed();
    });
  }
  if (_changed) _changed();
}

}  // namespace korvel::providers
