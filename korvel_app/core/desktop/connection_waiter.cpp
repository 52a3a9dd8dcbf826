#include "korvel_app/core/desktop/connection_waiter.h"

#include <optional>

#include "platform/async/completer.h"

namespace korvel::core::detail {

struct TransportConnectionWaiter::State {
  async::Completer<void> completed;
  std::optional<TransportConnected> connected;
  std::exception_ptr error;
  std::function<void()> onConnected;

  void fail(std::exception_ptr failure) {
    if (completed.isCompleted()) return;
    error = std::move(failure);
    completed.complete();
  }
};

TransportConnectionWaiter::TransportConnectionWaiter(DesktopCoreTransportBinding& binding,
                                                     std::function<void()> onConnected, async::Clock& clock,
                                                     async::Clock::Duration limit)
    : _state(std::make_shared<State>()) {
  _state->onConnected = std::move(onConnected);
  std::weak_ptr<State> weak = _state;
  _subscription = QObject::connect(&binding, &DesktopCoreTransportBinding::event, [weak](const DesktopTransportEvent& event) {
    auto state = weak.lock();
    if (!state || state->completed.isCompleted()) return;
    if (const auto* connected = std::get_if<TransportConnected>(&event)) {
      if (state->onConnected) state->onConnected();
      state->connected = *connected;
      state->completed.complete();
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
      state->fail(failed->error);
    }
  });
  _endSubscription = QObject::connect(&binding, &DesktopCoreTransportBinding::streamsClosed, [weak] {
    if (auto state = weak.lock()) {
      state->fail(std::make_exception_ptr(TransportStateError("Core transport closed before connection")));
    }
  });
  _timer = clock.startTimer(limit, [weak, limit] {
    if (auto state = weak.lock()) {
      state->fail(std::make_exception_ptr(TransportTimeoutError("Core transport connection timed out", limit)));
    }
  });
}

TransportConnectionWaiter::~TransportConnectionWaiter() { cancel(); }

void TransportConnectionWaiter::cancel() {
  _timer.cancel();
  QObject::disconnect(_subscription);
  QObject::disconnect(_endSubscription);
  // Nothing can end the wait any more; whoever still awaits it is let go.
  _state->fail(std::make_exception_ptr(TransportStateError("Core transport connection wait cancelled")));
}

QCoro::Task<TransportConnected> TransportConnectionWaiter::_outcome(std::shared_ptr<State> state) {
  co_await state->completed;
  if (state->connected) co_return *state->connected;
  std::rethrow_exception(state->error);
}

QCoro::Task<TransportConnected> TransportConnectionWaiter::wait() { return _outcome(_state); }

}  // namespace korvel::core::detail
