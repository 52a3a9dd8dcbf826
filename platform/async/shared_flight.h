#pragma once

// One run of an operation at a time: whoever asks for it while a run is under way waits for
// that run instead of starting another, and the next request after it ends starts a new one.
// What the operation throws ends its run and reaches nobody. The owner may go while a run is
// under way; the run and its waiters still end. Event-loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"

namespace korvel::async {

class SharedFlight {
 public:
  // Starts `operation` (called before the first wait) unless a run is under way, and ends when
  // the run ends.
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> operation) { return join(_slot, std::move(operation)); }

 private:
  using Slot = std::optional<Completer<void>>;

  static QCoro::Task<void> join(std::shared_ptr<Slot> slot, std::function<QCoro::Task<void>()> operation) {
    if (*slot) {
      const Completer<void> running = **slot;
      co_await running;
      co_return;
    }
    Completer<void> flight;
    *slot = flight;
    try {
      auto started = operation();
      co_await std::move(started);
    } catch (...) {
      // The run is over either way; its waiters only needed it to end.
    }
    slot->reset();
    flight.complete();
  }

  std::shared_ptr<Slot> _slot = std::make_shared<Slot>();
};

}  // namespace korvel::async
