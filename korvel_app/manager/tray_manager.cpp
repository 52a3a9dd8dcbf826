#include "korvel_app/manager/tray_manager.h"

#include <exception>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::manager {

namespace {

void logTrayFailure(std::exception_ptr failure) {
  common::commonPrint().log("Tray operation failed: " + describeError(failure), common::LogLevel::error);
}

// Runs `task` on with nobody awaiting it; its failure is logged.
QCoro::Task<> loggingTrayFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    logTrayFailure(std::current_exception());
  }
}

void runLogged(QCoro::Task<> task) { [[maybe_unused]] QCoro::Task<> running = loggingTrayFailure(std::move(task)); }

}  // namespace

TrayManager::TrayManager(container::ProviderContainer& container)
    : _container(container),
      _appTray(container.read(providers::appTrayProvider)),
      _loop([&container] { return container.read(providers::systemActionProvider.notifier())->updateTray(); },
            &logTrayFailure) {
  if (!_appTray) return;
  using namespace providers;
  _trayEvents = _appTray->client().events().listen({.onData = [this](tray::TrayEvent event) { _handleTrayEvent(event); }});
  // The container tells only of values that differ from the previous one.
  _listening += container.listen(trayStateProvider, [this](const models::TrayState&) { _scheduleUpdate(); });
  _listening += container.listen(
      loadedLocaleProvider, [this](const std::optional<std::optional<std::string>>& previous, const std::optional<std::string>&) {
        // The first locale after the start is the one the first tray was built in.
        if (previous && *previous) _scheduleUpdate();
      });
  _listening += container.listen(trayDelaysProvider, [this](const TrayDelays&) { _scheduleUpdate(); });
  _listening += container.listen(trayTitleStateProvider, [this](const models::TrayTitleState& title) {
    runLogged(_appTray->updateTitle(title.showTrayTitle, title.traffic));
  });
}

TrayManager::~TrayManager() = default;

void TrayManager::_scheduleUpdate() { _loop.request(); }

void TrayManager::_handleTrayEvent(tray::TrayEvent event) {
  switch (event) {
    case tray::TrayEvent::TrayMenuRequested:
      runLogged(_appTray->client().openMenu());
      return;
    case tray::TrayEvent::TrayIconActivated: {
      const auto host = _container.read(providers::desktopHostProvider);
      if (host && host->window && host->window->show) runLogged(host->window->show());
      return;
    }
    case tray::TrayEvent::TrayMenuItemSelected:
      // The item's own callback has run already.
      return;
  }
}

}  // namespace korvel::manager
