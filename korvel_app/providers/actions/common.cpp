#include "korvel_app/providers/actions/common.h"

#include <exception>
#include <optional>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

const container::NotifierProvider<CommonAction> commonActionProvider("commonActionProvider");

namespace {

QCoro::Task<std::optional<models::Traffic>> loggedTraffic(QCoro::Task<models::Traffic> call) {
  std::exception_ptr failure;
  try {
    co_return co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  common::commonPrint().log("updateTraffic error: " + describeError(failure), core::coreFailureLogLevel(failure));
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<> CommonAction::pollTraffic() {
  if (_polling) co_return;
  _polling = true;
  const container::MountedFlag alive = mountedFlag();
  // Released on every way out, unless the action is gone.
  struct Release {
    CommonAction* action;
    const container::MountedFlag& alive;
    ~Release() {
      if (alive) action->_polling = false;
    }
  } release{this, alive};

  const bool onlyProxy = ref().read(appSettingProvider).onlyStatisticsProxy;
  auto handler = ref().read(coreHandlerProvider);
  // Both calls are on their way before either is awaited.
  auto currentCall = handler->getCurrentTraffic(onlyProxy);
  auto totalCall = handler->getTotalTraffic(onlyProxy);
  auto current = loggedTraffic(std::move(currentCall));
  auto total = loggedTraffic(std::move(totalCall));
  const std::optional<models::Traffic> currentTraffic = co_await std::move(current);
  const std::optional<models::Traffic> totalTraffic = co_await std::move(total);
  if (!alive) co_return;
  if (currentTraffic) ref().read(trafficsProvider.notifier())->add(*currentTraffic);
  if (totalTraffic) ref().read(totalTrafficProvider.notifier())->setValue(*totalTraffic);
}

}  // namespace korvel::providers
