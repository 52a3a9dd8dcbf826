#include "korvel_app/manager/proxy_manager.h"

#include "korvel_app/common/localized_text.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::manager {

ProxyManager::ProxyManager(container::ProviderContainer& container, providers::GlobalState* state)
    : _container(container),
      _state(state ? state : &providers::globalState()),
      _alive(std::make_shared<ProxyManager*>(this)) {
  _subscription = container.listen(
      providers::proxyStateProvider, [this](const models::ProxyState& state) { _onState(state); }, true);
}

ProxyManager::~ProxyManager() = default;

void ProxyManager::_onState(const models::ProxyState& state) {
  if (_previous == state) return;
  _previous = state;
  const auto host = _container.read(providers::desktopHostProvider);
  if (!host || !host->systemProxyQueue) return;
  async::detach(_update(host->systemProxyQueue, state, _alive));
}

QCoro::Task<> ProxyManager::_update(std::shared_ptr<providers::SystemProxyQueue> queue, models::ProxyState state,
                                    std::weak_ptr<ProxyManager*> self) {
  // The queue logs its own failures.
  co_await queue->update(std::move(state));
  const auto alive = self.lock();
  if (!alive || !queue->takeEarlierRunCleared()) co_return;
  providers::GlobalState& banners = *(*alive)->_state;
  banners.showInfoBanner(common::Sentence{
      "earlierRunProxyRestored", {},
      "Korvel did not close properly last time; the system proxy settings it had changed are restored"});
}

}  // namespace korvel::manager
