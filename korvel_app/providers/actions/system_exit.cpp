#include "korvel_app/providers/actions/system_exit.h"

#include <utility>

namespace korvel::providers {

SystemExitCoordinator::SystemExitCoordinator(async::Clock& clock, async::Clock::Duration grace, Step closeWindow,
                                             Step closeCore, Step exitApplication)
    : _clock(clock),
      _grace(grace),
      _closeWindow(std::move(closeWindow)),
      _closeCore(std::move(closeCore)),
      _exitApplication(std::move(exitApplication)) {}

QCoro::Task<> SystemExitCoordinator::run(Step prepare) {
  if (!_running) {
    _running.emplace();
    _sequence(this, std::move(prepare), *_running);
  }
  return _running->future();
}

QCoro::Task<> SystemExitCoordinator::_sequence(SystemExitCoordinator* self, Step prepare,
                                               async::Completer<void> done) {
  self->_firstFailure = nullptr;
  // Whatever hangs below, the process ends once the grace has passed.
  self->_watchdog = self->_clock.startTimer(self->_grace, [self] {
    auto ending = self->_exitApplicationOnce();
    // The failure of an end that returned is the sequence's business, not the timer's.
    [](QCoro::Task<> task) -> QCoro::Task<> {
      try {
        co_await std::move(task);
      } catch (...) {
      }
    }(std::move(ending));
  });
  std::exception_ptr outside;
  try {
    auto preparing = self->runStep(std::move(prepare));
    co_await std::move(preparing);
    auto closingWindow = self->runStep(self->_closeWindow);
    co_await std::move(closingWindow);
    auto closingCore = self->runStep(self->_closeCore);
    co_await std::move(closingCore);
  } catch (...) {
    outside = std::current_exception();
  }
  self->_watchdog.cancel();
  auto ending = self->runStep([self] { return self->_exitApplicationOnce(); });
  co_await std::move(ending);
  if (outside) {
    done.completeError(outside);
  } else if (self->_firstFailure) {
    done.completeError(self->_firstFailure);
  } else {
    done.complete();
  }
}

QCoro::Task<> SystemExitCoordinator::runStep(Step step) {
  try {
    auto running = step();
    co_await std::move(running);
  } catch (...) {
    if (!_firstFailure) _firstFailure = std::current_exception();
  }
}

QCoro::Task<> SystemExitCoordinator::_exitApplicationOnce() {
  if (!_exitOnce) {
    _exitOnce.emplace();
    async::Completer<void> once = *_exitOnce;
    try {
      auto ending = _exitApplication();
      [](QCoro::Task<> task, async::Completer<void> once) -> QCoro::Task<> {
        try {
          co_await std::move(task);
          once.complete();
        } catch (...) {
          once.completeError(std::current_exception());
        }
      }(std::move(ending), once);
    } catch (...) {
      once.completeError(std::current_exception());
    }
  }
  return _exitOnce->future();
}

}  // namespace korvel::providers
