#include "platform/async/delay.h"

#include "platform/async/completer.h"

namespace korvel::async {

QCoro::Task<> delay(Clock::Duration duration, Clock& clock) {
  Completer<void> done;
  Subscription timer = clock.startTimer(duration, [done]() mutable { done.complete(); });
  co_await done;
}

}  // namespace korvel::async
