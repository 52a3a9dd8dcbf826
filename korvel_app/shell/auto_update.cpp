#include "korvel_app/shell/auto_update.h"

#include <exception>

#include "korvel_app/common/print.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/resources.h"
#include "platform/async/clock.h"
#include "platform/async/microtask.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::shell {

AutoUpdateTimer::AutoUpdateTimer(std::vector<Step> steps, async::Clock& clock)
    : _steps(std::move(steps)), _clock(clock) {}

AutoUpdateTimer::~AutoUpdateTimer() = default;

void AutoUpdateTimer::start() { _arm(); }

bool AutoUpdateTimer::isArmed() const { return _timer.active(); }

void AutoUpdateTimer::_arm() {
  // The run starts after the timer's callback has returned, so that re-arming from a run that
  // never suspends does not replace the callback being run.
  _timer = _clock.startTimer(kInterval, [this, alive = std::weak_ptr<bool>(_alive)] {
    async::scheduleMicrotask([this, alive] {
      if (!alive.expired()) _run(this, alive);
    });
  });
}

QCoro::Task<void> AutoUpdateTimer::_run(AutoUpdateTimer* self, std::weak_ptr<bool> alive) {
  *self->_running = true;
  // The steps are copied: the timer may go while one of them runs.
  const std::vector<Step> steps = self->_steps;
  const std::shared_ptr<bool> running = self->_running;
  for (const Step& step : steps) {
    std::exception_ptr failure;
    try {
      auto stepping = step.run();
      co_await std::move(stepping);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure)
      common::commonPrint().log("auto update " + step.label + ": " + describeError(failure),
                                common::LogLevel::warning);
    if (alive.expired()) co_return;
  }
  *running = false;
  // Re-armed whatever the steps did: a failing step must not end the automatic updates.
  self->_arm();
}

std::vector<AutoUpdateTimer::Step> AutoUpdateTimer::applicationSteps(container::ProviderContainer& container) {
  using namespace providers;
  return {
      {"profiles", [&container] { return container.read(profilesActionProvider.notifier())->autoUpdateProfiles(); }},
      {"resources", [&container] { return container.read(resourcesActionProvider.notifier())->autoUpdate(); }},
      {"modules",
       [&container]() -> QCoro::Task<void> {
         container.read(mitmModulesActionProvider.notifier())->init();
         co_return;
       }},
  };
}

}  // namespace korvel::shell
