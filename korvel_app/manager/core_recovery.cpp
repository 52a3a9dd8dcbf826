#include "korvel_app/manager/core_recovery.h"

#include <exception>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::manager {

using common::commonPrint;
using common::LogLevel;

CoreRecovery::CoreRecovery(container::ProviderContainer& container, providers::GlobalState& state)
    : _container(container), _state(state) {}

CoreRecovery::~CoreRecovery() { *_alive = false; }

void CoreRecovery::onCoreLost(const std::string& message) {
  commonPrint().log("core lost: " + message, LogLevel::warning);
  const auto now = _container.clock().now();
  // Lost again while coming back, or soon after: starting it once more would only repeat.
  if (_restarting || (_restartedAt && now - *_restartedAt < kSteadyRun)) {
    _pending.cancel();
    _giveUp(std::nullopt);
    return;
  }
  if (_container.read(providers::appVisibleProvider)) {
    _state.showErrorBanner(
        common::Sentence{"coreStoppedRestarting", {}, "The core stopped unexpectedly and is being started again"});
  }
  _restarting = true;
  // Out of the event's dispatch: the restart waits for the lifecycle's clean-up of the loss.
  _pending = _container.clock().startTimer(async::Clock::Duration::zero(),
                                           [this, alive = std::weak_ptr<bool>(_alive)] { _restart(this, alive); });
}

QCoro::Task<> CoreRecovery::_restart(CoreRecovery* self, std::weak_ptr<bool> alive) {
  auto coreAction = self->_container.read(providers::coreActionProvider.notifier());
  std::exception_ptr failure;
  try {
    auto restarting = coreAction->requestRestart();
    co_await std::move(restarting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired() || !self->_restarting) co_return;
  self->_restarting = false;
  if (failure) {
    commonPrint().log("core restart after a loss failed: " + describeError(failure), LogLevel::warning);
    self->_giveUp(common::localizedErrorText(failure, self->_state.texts()));
    co_return;
  }
  self->_restartedAt = self->_container.clock().now();
}

void CoreRecovery::_giveUp(const std::optional<std::string>& restartFailure) {
  _restarting = false;
  _restartedAt.reset();
  _container.read(providers::coreActionProvider.notifier())->markLeftDown();
  const bool running = _container.read(providers::isStartProvider);
  common::Sentence text;
  if (restartFailure) {
    text = running ? common::Sentence{"coreRestartFailedProxyStopped",
                                      {*restartFailure},
                                      "The core stopped unexpectedly and could not be started again (" +
                                          *restartFailure +
                                          "), so the proxy was turned off and the system proxy settings restored"}
                   : common::Sentence{"coreRestartFailed",
                                      {*restartFailure},
                                      "The core stopped unexpectedly and could not be started again: " + *restartFailure};
  } else {
    text = running ? common::Sentence{"coreStoppedAgainProxyStopped",
                                      {},
                                      "The core stopped again soon after its restart, so the proxy was turned "
                                      "off and the system proxy settings restored"}
                   : common::Sentence{"coreStoppedAgain", {},
                                      "The core stopped again soon after its restart, so it was not started again"};
  }
  _state.showErrorBanner(text);
  if (!running) return;
  // As the user's stop: the run state at once, and with it the desktop proxy.
  _stopProxy(_container.read(providers::setupActionProvider.notifier()));
}

QCoro::Task<> CoreRecovery::_stopProxy(std::shared_ptr<providers::SetupAction> setup) {
  std::exception_ptr failure;
  try {
    auto stopping = setup->updateStatus(false);
    co_await std::move(stopping);
  } catch (...) {
    failure = std::current_exception();
  }
  // The core is gone, so its listeners and counters cannot be reached; the banner said why.
  if (failure) {
    commonPrint().log("stop after a lost core: " + describeError(failure), core::coreFailureLogLevel(failure));
  }
}

}  // namespace korvel::manager
