#pragma once

// The long-lived manager that keeps the operating system's proxy in line with the proxy
// state: every new state goes to the host's system-proxy queue, which sets the proxy while the
// core runs with the system-proxy setting on and clears it otherwise. A proxy that an earlier
// run left pointing at its core (it ended without clearing it) is cleared by the first state,
// and a banner says so.

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/state.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class GlobalState;
class SystemProxyQueue;
}  // namespace korvel::providers

namespace korvel::manager {

// Lives as long as the page tree; the first state is handed over at once. Event-loop thread
// only.
class ProxyManager {
 public:
  // Banners go to `state`, the process's global state by default.
  explicit ProxyManager(container::ProviderContainer& container, providers::GlobalState* state = nullptr);
  ~ProxyManager();
  ProxyManager(const ProxyManager&) = delete;
  ProxyManager& operator=(const ProxyManager&) = delete;

 private:
  void _onState(const models::ProxyState& state);
  static QCoro::Task<> _update(std::shared_ptr<providers::SystemProxyQueue> queue, models::ProxyState state,
                               std::weak_ptr<ProxyManager*> self);

  container::ProviderContainer& _container;
  providers::GlobalState* _state;
  std::optional<models::ProxyState> _previous;
  Subscription _subscription;
  std::shared_ptr<ProxyManager*> _alive;
};

}  // namespace korvel::manager
