#pragma once
// The core's connection list as the live connection views poll it, and the closing of
// connections followed by a fresh read.

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/polling/active_polling.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ConnectionsPolling final {
 public:
  using Connections = List<models::TrackerInfo>;
  // The host's step that takes a read list; none when the read failed.
  using Receive = std::function<void(std::optional<Connections>)>;

  ConnectionsPolling(container::ProviderContainer& container, Receive receive);
  ~ConnectionsPolling();
  ConnectionsPolling(const ConnectionsPolling&) = delete;
  ConnectionsPolling& operator=(const ConnectionsPolling&) = delete;

  // The core's connections while it is connected, else an empty list without asking it; none
  // when the call fails, which is logged.
  QCoro::Task<std::optional<Connections>> updateConnections();
  // One cycle of a live view: the list, handed to the receive step while the cycle is current.
  QCoro::Task<> pollConnections(ActivePollingMixin::IsCurrent isCurrent);
  // Runs `close` through the global state's safe run, which reports its failure; then reads the
  // list once more and hands it over at once, while this lives, outside any cycle.
  QCoro::Task<> closeAndRefresh(std::function<QCoro::Task<>()> close);

 private:
  container::ProviderContainer& _container;
  Receive _receive;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
