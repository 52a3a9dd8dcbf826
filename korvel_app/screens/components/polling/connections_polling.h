#pragma once
// The core's connections as the live views poll them: the list of the requests page's live
// feed, with the closing of connections followed by a fresh read, and the count and the table
// rows of the dashboard's connection cards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/motion/change_notifier.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "platform/container/fixed_list.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class RouteMotionHoldMixin;

class ConnectionsPolling final {
 public:
  using Connections = List<models::TrackerInfo>;
  // The host's step that takes a read list; none when the read failed.
  using Receive = std::function<void(std::optional<Connections>)>;

  // The table's rows, newest first, and how many of them are TCP and UDP.
  struct Rows {
    Connections connections;
    std::int64_t tcp = 0;
    std::int64_t udp = 0;
    bool operator==(const Rows&) const = default;
  };

  // `hold`, the host's, delays row updates while its route moves. A card declares its polling
  // mixin, its hold, then this: they end in the reverse order, this first.
  ConnectionsPolling(container::ProviderContainer& container, Receive receive = {},
                     RouteMotionHoldMixin* hold = nullptr);
  ~ConnectionsPolling();
  ConnectionsPolling(const ConnectionsPolling&) = delete;
  ConnectionsPolling& operator=(const ConnectionsPolling&) = delete;

  // The core's connections while it is connected, else an empty list without asking it; none
  // when the call fails, which is logged.
  QCoro::Task<std::optional<Connections>> updateConnections();
  // One cycle of a live feed: the list, handed to the receive step while the cycle is current.
  QCoro::Task<> pollConnections(ActivePollingMixin::IsCurrent isCurrent);
  // Runs `close` through the global state's safe run, which reports its failure; then reads the
  // list once more and hands it over at once, while this lives, outside any cycle.
  QCoro::Task<> closeAndRefresh(std::function<QCoro::Task<>()> close);

  // The cards' figures; listeners hear only of a different value.
  brisel::ValueNotifier<std::int64_t>& count() { return _count; }
  brisel::ValueNotifier<Rows>& rows() { return _rows; }
  // One cycle of the statistics card: the core's count, 0 while it is not connected.
  QCoro::Task<> pollCount(ActivePollingMixin::IsCurrent isCurrent);
  // One cycle of the table card: the list when it shows the connections feed, else the count;
  // no rows while the core is not connected.
  QCoro::Task<> pollTable(ActivePollingMixin::IsCurrent isCurrent, bool showsConnections);
  // The core announces every connection it tracks with a request event: after a read that
  // found none, the cards' cycles ask nothing until the core announces one.
  bool knownEmpty() const;

 private:
  using Announced = container::FixedList<models::TrackerInfo>;
  void showRows(Rows rows);
  // After a read that began when the core had announced `announced`.
  void noteRead(bool none, const Announced& announced);

  container::ProviderContainer& _container;
  Receive _receive;
  RouteMotionHoldMixin* _hold;
  brisel::ValueNotifier<std::int64_t> _count{0};
  brisel::ValueNotifier<Rows> _rows;
  // The announced requests as they stood when a read began that found no connection.
  std::optional<Announced> _noneSince;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
