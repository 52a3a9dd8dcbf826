#pragma once

// The action behind the proxies view: for now the reload of the proxy groups from the core.

#include <qcoro/qcorotask.h>

#include "korvel_app/models/state.h"
#include "korvel_app/providers/action.h"
#include "platform/async/clock.h"

namespace korvel::providers {

// Event-loop thread only.
class ProxiesAction : public container::Notifier<void> {
 public:
  static constexpr int kGroupFetchAttempts = 3;
  static constexpr async::Clock::Duration kGroupFetchRetryDelay = std::chrono::milliseconds(200);

  void build() override {}

  // Rebuilds the groups from the core's proxy list (fetched again, 200 ms apart and three
  // times in all, while it gives none) and publishes the last list. A failure is logged and
  // the previous groups stay; nothing is raised.
  QCoro::Task<> updateGroups();

 private:
  // The groups built from one "proxy.list"; none (and a log line) when that fails.
  QCoro::Task<List<models::Group>> _fetchGroups();
};

}  // namespace korvel::providers
