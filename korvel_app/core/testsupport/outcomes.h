#pragma once

// How a test reads the end of an asynchronous call as one line of text.

#include <exception>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/method.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core::testing {

// Runs `task` to its end: "<code>: <message>" of a CoreMethodException, the text of any other
// exception, or "no failure".
template <class T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    korvel::testing::runUntilComplete(std::move(task));
  } catch (const CoreMethodException& e) {
    return std::string(coreErrorWireName(e.code())) + ": " + e.message();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

// The outcome of a lifecycle operation: its name, "failed: <code>", or "pending".
inline std::string outcomeOf(const korvel::testing::TaskProbe<CoreLifecycleResult>& probe) {
  if (!probe.done()) return "pending";
  try {
    return std::string(records::enumName(probe.get().outcome));
  } catch (const DesktopCoreFailure& failure) {
    return "failed: " + std::string(records::enumWireName(failure.code()));
  }
}

// Collects the crash texts that the core's events report.
struct CrashListener : CoreEventListener {
  void onCrash(const std::string& text) override { crashes.push_back(text); }
  std::vector<std::string> crashes;
};

}  // namespace korvel::core::testing
