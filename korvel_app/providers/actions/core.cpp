#include "korvel_app/providers/actions/core.h"

#include <QDir>
#include <QFile>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/model.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/base/user_only_dir.h"

namespace korvel::providers {

const container::NotifierProvider<CoreAction> coreActionProvider("coreActionProvider");

namespace {

using common::commonPrint;
using common::LogLevel;
using models::CoreStatus;

struct GeoDataCopy {
  QString assetsDir;
  QString homeDir;
};

// Runs in a background worker. Existing files are never overwritten.
void copyGeoData(const GeoDataCopy& copy) {
  const QDir assets(QDir(copy.assetsDir).filePath(QStringLiteral("data")));
  const QDir home(copy.homeDir);
  for (const char* name : CoreAction::kGeoDataNames) {
    const QString target = home.filePath(QString::fromLatin1(name));
    if (QFile::exists(target)) continue;
    const QString source = assets.filePath(QString::fromLatin1(name));
    QFile file(source);
    // The copy goes through a temporary file, so a failed one leaves nothing behind.
    if (!file.copy(target)) {
      throw std::runtime_error("could not copy " + source.toStdString() + " to " + target.toStdString() + ": " +
                               file.errorString().toStdString());
    }
    // A copy takes the mode of its source, which the umask does not narrow.
    if (!QFile::setPermissions(target, kUserOnlyFile)) {
      throw std::runtime_error("could not make " + target.toStdString() + " user-only");
    }
  }
}

}  // namespace

CoreAction::CoreAction() : _restarts([this] { return runRestart(); }, [this] { return _restartPass(); }) {}

void CoreAction::_setStatus(CoreStatus status) { ref().read(coreStatusProvider.notifier())->setValue(status); }

QCoro::Task<> CoreAction::connectCore() {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  _setStatus(CoreStatus::connecting);
  std::exception_ptr failure;
  try {
    auto handler = ref().read(coreHandlerProvider);
    auto starting = environment->driveCore(*handler, false);
    const core::CoreLifecycleResult result = co_await std::move(starting);
    if (!alive) co_return;
    auto finishing = finishConnect(result, false);
    co_await std::move(finishing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !alive) co_return;
  _setStatus(CoreStatus::disconnected);
  GlobalState& state = *environment->state;
  state.showErrorBanner(common::localizedErrorText(failure, state.texts()));
}

QCoro::Task<bool> CoreAction::requestRestart() { return _restarts.requestRestart(); }

QCoro::Task<bool> CoreAction::runRestart() {
  const container::MountedFlag alive = mountedFlag();
  _setStatus(CoreStatus::connecting);
  std::exception_ptr failure;
  bool connected = false;
  try {
    const auto environment = ref().read(actionEnvironmentProvider);
    auto handler = ref().read(coreHandlerProvider);
    auto restarting = environment->driveCore(*handler, true);
    const core::CoreLifecycleResult result = co_await std::move(restarting);
    if (!alive) co_return false;
    auto finishing = finishConnect(result, true);
    connected = co_await std::move(finishing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return connected;
  if (alive) _setStatus(CoreStatus::disconnected);
  std::rethrow_exception(failure);
}

QCoro::Task<bool> CoreAction::_restartPass() {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  bool result = false;
  try {
    auto setup = ref().read(setupActionProvider.notifier());
    // A running proxy is started again in full; a stopped one only gets its profile back.
    auto passing = ref().read(isStartProvider) ? setup->requestRun(true, true) : setup->applyProfile({.force = true});
    result = co_await std::move(passing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return result;
  if (alive) _setStatus(CoreStatus::disconnected);
  std::rethrow_exception(failure);
}

QCoro::Task<bool> CoreAction::finishConnect(core::CoreLifecycleResult result, bool statusFirst) {
  if (result.outcome == models::CoreLifecycleOutcome::superseded) co_return false;
  const container::MountedFlag alive = mountedFlag();
  _leftDown = false;
  if (statusFirst) _setStatus(CoreStatus::connected);
  auto syncing = syncOrInitCore();
  co_await std::move(syncing);
  if (!alive) co_return false;
  if (!statusFirst) _setStatus(CoreStatus::connected);
  co_return true;
}

QCoro::Task<> CoreAction::syncOrInitCore() {
  const container::MountedFlag alive = mountedFlag();
  auto handler = ref().read(coreHandlerProvider);
  auto asking = handler->isInitialized();
  const bool initialized = co_await std::move(asking);
  if (!alive) co_return;
  const std::int64_t version = ref().read(versionProvider);
  if (!initialized) {
    auto initializing = initCore(version);
    co_await std::move(initializing);
    co_return;
  }
  // The core kept its configuration: only what the application shows of it is reloaded.
  auto updating = ref().read(proxiesActionProvider.notifier())->updateGroups();
  co_await std::move(updating);
  if (!alive) co_return;
  auto loading = ref().read(providersProvider.notifier())->loadFromCore();
  co_await std::move(loading);
}

QCoro::Task<> prepareDataDir(std::shared_ptr<const ActionEnvironment> environment) {
  const QString homeDir = environment->dataDir();
  if (!ensureUserOnlyDirectory(homeDir)) {
    commonPrint().log("Could not create the core's home directory " + homeDir.toStdString(), LogLevel::warning);
  }
  // The access entry matters where the core may run as root (TUN on macOS); elsewhere it is
  // skipped by the platform's own operation.
  if (environment->grantUserAccess) {
    auto granting = environment->grantUserAccess(homeDir);
    co_await std::move(granting);
  }
}

QCoro::Task<> CoreAction::initCore(std::int64_t version) {
  const auto environment = ref().read(actionEnvironmentProvider);
  auto handler = ref().read(coreHandlerProvider);
  auto preparing = prepareDataDir(environment);
  co_await std::move(preparing);
  const QString homeDir = environment->dataDir();

  std::exception_ptr failure;
  try {
    auto copying = async::runInBackground(&copyGeoData, GeoDataCopy{environment->assetsDir(), homeDir});
    co_await std::move(copying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log("Failed to initialize geo data: " + describeError(failure), LogLevel::error);
    std::rethrow_exception(failure);
  }
  auto initializing = handler->init(models::InitParams{.homeDir = homeDir.toStdString(), .version = version});
  co_await std::move(initializing);
}

QCoro::Task<> CoreAction::reportNetworkChange() {
  if (ref().read(coreStatusProvider) != CoreStatus::connected) co_return;
  auto handler = ref().read(coreHandlerProvider);
  std::exception_ptr failure;
  try {
    auto notifying = handler->notifyNetworkChanged();
    co_await std::move(notifying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log("reportNetworkChange error: " + describeError(failure), core::coreFailureLogLevel(failure));
  }
}

}  // namespace korvel::providers
