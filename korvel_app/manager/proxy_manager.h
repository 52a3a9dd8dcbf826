#pragma once

// The long-lived manager that keeps the operating system's proxy in line with the proxy
// state: every new state goes to the host's system-proxy queue, which sets the proxy while the
// core runs with the system-proxy setting on and clears it otherwise.

#include <optional>

#include "korvel_app/models/state.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::manager {

// Lives as long as the page tree; the first state is handed over at once. Event-loop thread
// only.
class ProxyManager {
 public:
  explicit ProxyManager(container::ProviderContainer& container);
  ProxyManager(const ProxyManager&) = delete;
  ProxyManager& operator=(const ProxyManager&) = delete;

 private:
  void _onState(const models::ProxyState& state);

  container::ProviderContainer& _container;
  std::optional<models::ProxyState> _previous;
  Subscription _subscription;
};

}  // namespace korvel::manager
