#include "korvel_app/manager/proxy_manager.h"

#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::manager {

ProxyManager::ProxyManager(container::ProviderContainer& container) : _container(container) {
  _subscription = container.listen(
      providers::proxyStateProvider, [this](const models::ProxyState& state) { _onState(state); }, true);
}

void ProxyManager::_onState(const models::ProxyState& state) {
  if (_previous == state) return;
  _previous = state;
  const auto host = _container.read(providers::desktopHostProvider);
  if (!host || !host->systemProxyQueue) return;
  // The queue logs its own failures; the step outlives nothing but the queue, which checks.
  async::detach(host->systemProxyQueue->update(state));
}

}  // namespace korvel::manager
