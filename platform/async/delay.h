#pragma once

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace korvel::async {

// Ends after `duration` on `clock` (a ManualClock in tests moves it by hand). The clock must
// outlive the wait.
QCoro::Task<> delay(Clock::Duration duration, Clock& clock = Clock::system());

}  // namespace korvel::async
