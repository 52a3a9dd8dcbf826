#include "platform/testsupport/event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvel::testing {

bool processEventsUntil(std::function<bool()> pred, std::chrono::milliseconds timeout) {
  if (pred()) return true;
  QDeadlineTimer deadline(timeout);
  // Waiting for events sleeps until one arrives; this timer bounds the sleep so the
  // deadline and conditions set from other threads are seen.
  QTimer wake;
  wake.setInterval(std::clamp(timeout, std::chrono::milliseconds(1), std::chrono::milliseconds(5)));
  wake.start();
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

namespace detail {

void failSafetyTimeout(std::chrono::milliseconds timeout) {
  const std::string message = "task still running after the safety time-out of " +
                              std::to_string(timeout.count()) + " ms";
  ADD_FAILURE() << message;
  throw std::runtime_error(message);
}

}  // namespace detail

}  // namespace korvel::testing
