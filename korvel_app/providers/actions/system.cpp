#include "korvel_app/providers/actions/system.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/system_dns.h"
#include "korvel_app/core/service.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/system_exit.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/serial_tasks.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

const container::NotifierProvider<SystemAction> systemActionProvider("systemActionProvider");

std::shared_ptr<const DesktopHost> processDesktopHost() {
  auto host = std::make_shared<DesktopHost>();
  host->closeCore = []() -> QCoro::Task<> {
    auto closing = core::coreService().close();
    co_await std::move(closing);
  };
  host->endProcess = [](int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  };
  if (common::SystemDnsCoordinator* dns = common::systemDnsCoordinator())
    host->restoreSystemDns = [dns] { return dns->shutdown(); };
  return host;
}

const container::Provider<std::shared_ptr<const DesktopHost>> desktopHostProvider(
    "desktopHostProvider", [](container::Ref) { return processDesktopHost(); });

const container::FutureProvider<bool> systemProxyBackEndProvider(
    "systemProxyBackEndProvider", [](container::Ref ref) -> QCoro::Task<bool> {
      const auto host = ref.read(desktopHostProvider);
      const std::shared_ptr<SystemProxyQueue> queue = host ? host->systemProxyQueue : nullptr;
      if (!queue) co_return false;
      auto asking = queue->hasBackEnd();
      co_return co_await std::move(asking);
    });

namespace {

void logFailure(const std::string& what, std::exception_ptr failure, common::LogLevel level) {
  common::commonPrint().log(what + describeError(failure), level);
}

// Runs `task`, logging a failure under `what` instead of raising it.
QCoro::Task<> logged(QCoro::Task<> task, std::string what, common::LogLevel level) {
  try {
    co_await std::move(task);
  } catch (...) {
    logFailure(what, std::current_exception(), level);
  }
}

}  // namespace

SystemAction::SystemAction() = default;
SystemAction::~SystemAction() = default;

std::shared_ptr<const DesktopHost> SystemAction::_host() { return ref().read(desktopHostProvider); }

QCoro::Task<> SystemAction::handleExit(bool save) {
  if (!_exitCoordinator) {
    _exitCoordinator = std::make_unique<SystemExitCoordinator>(
        ref().container().clock(), SystemExitCoordinator::kGrace, [this] { return closeWindow(); },
        [this] { return closeCore(); }, [this] { return exitApplication(); });
  }
  auto exiting = _exitCoordinator->run([this, save] { return prepareExit(save); });
  co_await std::move(exiting);
}

QCoro::Task<> SystemAction::prepareExit(bool save) {
  const auto host = _host();
  // Started first: the watchdog may end the process before anything else finishes.
  std::optional<QCoro::Task<>> saving;
  if (save) saving.emplace(saveOnExit());
  if (host->shutdownTray) {
    auto shuttingDown = logged(host->shutdownTray(), "Tray shutdown failed: ", common::LogLevel::error);
    co_await std::move(shuttingDown);
  }
  // All three were started before any is awaited, so they run side by side.
  std::optional<QCoro::Task<>> restoringDns;
  if (host->restoreSystemDns) restoringDns.emplace(host->restoreSystemDns());
  std::optional<QCoro::Task<>> clearingProxy;
  if (host->systemProxyQueue) clearingProxy.emplace(host->systemProxyQueue->stop());
  std::exception_ptr failure;
  for (auto* task : {&saving, &restoringDns, &clearingProxy}) {
    if (!*task) continue;
    try {
      co_await std::move(**task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SystemAction::saveOnExit() {
  auto writing = logged(writePreferences(), "Preferences save failed: ", common::LogLevel::error);
  co_await std::move(writing);
}

QCoro::Task<> SystemAction::writePreferences() {
  const auto host = _host();
  const container::MountedFlag alive = mountedFlag();
  if (host->window && host->window->captureGeometry) {
    try {
      auto capturing = host->window->captureGeometry(ref().read(windowSettingProvider));
      const std::optional<models::WindowProps> geometry = co_await std::move(capturing);
      if (geometry && alive) ref().read(windowSettingProvider.notifier())->setValue(*geometry);
    } catch (...) {
      logFailure("Window geometry capture failed: ", std::current_exception(), common::LogLevel::warning);
    }
  }
  if (!alive) co_return;
  common::Preferences* preferences = ref().read(actionEnvironmentProvider)->preferences;
  if (!preferences) co_return;
  const Result<bool> saved = preferences->saveConfig(ref().read(configProvider).toJson());
  if (!saved) throw std::runtime_error(saved.error().toString());
}

QCoro::Task<> SystemAction::closeWindow() {
  const auto host = _host();
  if (!host->window || !host->window->invokeVoid) co_return;
  auto closing = host->window->invokeVoid("close");
  co_await std::move(closing);
}

QCoro::Task<> SystemAction::closeCore() {
  const auto host = _host();
  if (host->closeCore) {
    auto closing = host->closeCore();
    co_await std::move(closing);
  }
  common::commonPrint().log("exit", common::LogLevel::info);
}

QCoro::Task<> SystemAction::exitApplication() {
  const auto host = _host();
  // Every exit ends the process, with or without a window: nothing else would.
  if (host->endProcess) host->endProcess(0);
  co_return;
}

QCoro::Task<> SystemAction::handleClose(bool allowExit) {
  const auto host = _host();
  // A hidden window without a tray icon could not be brought back: the process would run on
  // unseen. Without one, closing exits, and the close shortcut minimises instead.
  const bool canHide = host->trayShown && host->trayShown();
  if (allowExit && (!ref().read(appSettingProvider).minimizeOnExit || !canHide)) {
    auto exiting = handleExit(true);
    co_await std::move(exiting);
    co_return;
  }
  auto saving = saveOnExit();
  co_await std::move(saving);
  if (!host->window) co_return;
  const auto& step = canHide ? host->window->hide : host->window->minimize;
  if (step) {
    auto stepping = step();
    co_await std::move(stepping);
  }
}

void SystemAction::updateAutoLaunch() {
  ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.autoLaunch = !settings.autoLaunch;
    return settings;
  });
}

void SystemAction::updateSystemProxy() {
  ref().read(networkSettingProvider.notifier())->updateState([](models::NetworkProps settings) {
    settings.systemProxy = !settings.systemProxy;
    return settings;
  });
}

void SystemAction::updateTun() {
  ref().read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.tun.enable = !patch.tun.enable;
    return patch;
  });
}

QCoro::Task<> SystemAction::copyProxyEnv() {
  const auto host = _host();
  const std::int64_t port = ref().read(patchClashConfigProvider).mixedPort;
  if (host->setClipboardText) host->setClipboardText("export all_proxy=http://127.0.0.1:" + std::to_string(port));
  co_return;
}

QCoro::Task<> SystemAction::toggleWindow() {
  const auto host = _host();
  if (!host->window || !host->window->toggle) co_return;
  auto toggling = host->window->toggle();
  co_await std::move(toggling);
}

}  // namespace korvel::providers
