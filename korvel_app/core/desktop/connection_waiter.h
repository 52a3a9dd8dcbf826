#pragma once

#include <QMetaObject>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/transport.h"
#include "platform/async/clock.h"

namespace korvel::core::detail {

// Waits, for one start of the core, for the core's connection on a binding's events. It
// listens and starts its timer (10 s unless told otherwise) when it is made, before the core
// is launched, so that a connection arriving meanwhile is not missed; only the first outcome
// counts. Owned by the core lifecycle.
class TransportConnectionWaiter {
 public:
  static constexpr std::chrono::seconds kLimit{10};

  // `onConnected` runs once, when the connection is seen.
  explicit TransportConnectionWaiter(DesktopCoreTransportBinding& binding, std::function<void()> onConnected = {},
                                     async::Clock& clock = async::Clock::system(),
                                     async::Clock::Duration limit = kLimit);
  ~TransportConnectionWaiter();
  TransportConnectionWaiter(const TransportConnectionWaiter&) = delete;
  TransportConnectionWaiter& operator=(const TransportConnectionWaiter&) = delete;

  // The connection, or the failure that came first: the transport's, the end of the events
  // ("Core transport closed before connection") or the time-out ("Core transport connection
  // timed out"). May be awaited after the waiter is gone.
  QCoro::Task<TransportConnected> wait();
  // Stops the timer, then the listening; a wait still open ends with TransportStateError
  // "Core transport connection wait cancelled".
  void cancel();

 private:
  struct State;
  static QCoro::Task<TransportConnected> _outcome(std::shared_ptr<State> state);

  std::shared_ptr<State> _state;
  Subscription _timer;
  QMetaObject::Connection _subscription;
  QMetaObject::Connection _endSubscription;
};

}  // namespace korvel::core::detail
