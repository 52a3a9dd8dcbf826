#pragma once

// The one ordered exit of the process: a preparation step, closing the window, closing the
// core, then ending the process, with a watchdog that ends the process anyway when a step
// hangs. However many exit paths fire, the sequence and the end of the process run once.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

namespace korvel::providers {

// Event-loop thread only. Must outlive the sequence (the system action keeps it for the
// process).
class SystemExitCoordinator {
 public:
  using Step = std::function<QCoro::Task<>()>;
  static constexpr async::Clock::Duration kGrace = std::chrono::seconds(3);

  SystemExitCoordinator(async::Clock& clock, async::Clock::Duration grace, Step closeWindow, Step closeCore,
                        Step exitApplication);

  // Runs prepare, closeWindow and closeCore one after another, each failure kept and the
  // next step run, then ends the process; the first kept failure is raised only if ending
  // the process returns. A call while the exit runs joins it (its `prepare` is not run).
  QCoro::Task<> run(Step prepare);

  bool isRunning() const { return _running.has_value(); }

 private:
  static QCoro::Task<> _sequence(SystemExitCoordinator* self, Step prepare, async::Completer<void> done);
  QCoro::Task<> runStep(Step step);
  QCoro::Task<> _exitApplicationOnce();

  async::Clock& _clock;
  async::Clock::Duration _grace;
  Step _closeWindow;
  Step _closeCore;
  Step _exitApplication;
  std::optional<async::Completer<void>> _running;
  std::optional<async::Completer<void>> _exitOnce;
  std::exception_ptr _firstFailure;
  Subscription _watchdog;
};

}  // namespace korvel::providers
