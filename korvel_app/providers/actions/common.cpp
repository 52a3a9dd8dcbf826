#include "korvel_app/providers/actions/common.h"

#include <exception>
#include <optional>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/common/update.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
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

QCoro::Task<> CommonAction::toggleRunning() {
  const bool start = !ref().read(isStartProvider);
  const bool initialize = start && !ref().read(initProvider);
  auto setup = ref().read(setupActionProvider.notifier());
  GlobalState& state = *ref().read(actionEnvironmentProvider)->state;
  auto running = state.safeRun<void>([setup, start, initialize]() -> QCoro::Task<> {
    auto updating = setup->updateStatus(start, initialize);
    co_await std::move(updating);
  });
  co_await std::move(running);
}

void CommonAction::updateSpeedStatistics() {
  ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.showTrayTitle = !settings.showTrayTitle;
    return settings;
  });
}

void CommonAction::updateMonochromeTrayIcon() {
  ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.monochromeTrayIcon = !settings.monochromeTrayIcon;
    return settings;
  });
}

void CommonAction::cycleMode() {
  ref().read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    switch (patch.mode) {
      case models::Mode::rule: patch.mode = models::Mode::global; break;
      case models::Mode::global: patch.mode = models::Mode::direct; break;
      case models::Mode::direct: patch.mode = models::Mode::rule; break;
    }
    return patch;
  });
}

void CommonAction::openLatestReleasePage() {
  const auto host = ref().read(desktopHostProvider);
  if (host->openUrl) host->openUrl(common::latestReleasePageUrl());
}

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
  auto handler = readCoreHandler(ref());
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
