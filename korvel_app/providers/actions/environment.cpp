#include "korvel_app/providers/actions/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <stdexcept>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/system.h"
#include "korvel_app/common/task.h"
#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/service.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/providers/profile_state.h"
#include "platform/process/command_runner.h"

namespace korvel::providers {

namespace {

common::System& processSystem() {
  // Never destroyed: an operation may still be on its way when the process ends.
  static auto* runner = new process::QProcessCommandRunner();
  static auto* system = new common::System(*runner);
  return *system;
}

QCoro::Task<core::CoreLifecycleResult> driveProcessCore(core::CoreHandlerInterface& handler, bool restart) {
  auto* service = dynamic_cast<core::CoreService*>(&handler);
  // Any other handler is no process of ours to start.
  if (!service) co_return core::CoreLifecycleResult{};
  auto driving = restart ? service->lifecycle().restart() : service->lifecycle().start();
  co_return co_await std::move(driving);
}

// The generator's document in the build's terms (the generator never gives a base).
QCoro::Task<SetupBuild> generateConfiguration(models::MakeRealProfileState state) {
  auto generating = common::makeRealProfileTask(std::move(state));
  common::RealProfile generated = co_await std::move(generating);
  co_return SetupBuild{.counts = generated.counts, .md5 = std::move(generated.md5), .yaml = std::move(generated.yaml)};
}

// The shell's scheduler while its window stands.
std::shared_ptr<AfterFrameScheduler>& installedAfterFrameScheduler() {
  static std::shared_ptr<AfterFrameScheduler> scheduler;
  return scheduler;
}

}  // namespace

void runAfterNextFrame(std::function<void()> callback) {
  if (const std::shared_ptr<AfterFrameScheduler> scheduler = installedAfterFrameScheduler()) {
    (*scheduler)(std::move(callback));
    return;
  }
  QTimer::singleShot(0, std::move(callback));
}

Subscription installAfterFrameScheduler(AfterFrameScheduler scheduler) {
  auto installed = std::make_shared<AfterFrameScheduler>(std::move(scheduler));
  installedAfterFrameScheduler() = installed;
  return Subscription([weak = std::weak_ptr<AfterFrameScheduler>(installed)] {
    // Only this scheduler is taken out: a later install stays.
    if (installedAfterFrameScheduler() == weak.lock()) installedAfterFrameScheduler().reset();
  });
}

QString defaultAssetsDir() {
  const QString configured = qEnvironmentVariable("KORVEL_ASSETS_DIR");
  if (!configured.isEmpty()) return configured;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

void wireSetupBuild(ActionEnvironment& environment) {
  environment.readSetupState = [](container::Ref ref,
                                  std::optional<std::int64_t> profileId) -> QCoro::Task<models::SetupState> {
    auto reading = readSetupState(ref.container(), profileId);
    co_return co_await std::move(reading);
  };
  environment.buildProfile = [](container::Ref ref, models::PatchClashConfig patch,
                                models::SetupState state) -> QCoro::Task<SetupBuild> {
    // The data directory and the global state are those of the container's actions, which a
    // test may have pointed elsewhere.
    const auto actions = ref.read(actionEnvironmentProvider);
    SetupBuildEnvironment build =
        setupBuildEnvironment(ref.container(), actions->state->packageInfo(), actions->dataDir().toStdString());
    build.makeRealProfileTask = &generateConfiguration;
    auto building = buildRealProfile(std::move(build), std::move(patch), std::move(state));
    co_return co_await std::move(building);
  };
}

std::shared_ptr<const ActionEnvironment> processActionEnvironment() {
  auto environment = std::make_shared<ActionEnvironment>();
  environment->state = &globalState();
  environment->debouncer = &common::debouncer();
  environment->preferences = &common::preferences();
  environment->dataDir = [] {
    const Result<QString>& dataDir = common::appPath().dataDirPath();
    if (!dataDir) throw std::runtime_error("The data directory is not available: " + dataDir.error().toString());
    return *dataDir;
  };
  environment->assetsDir = &defaultAssetsDir;
  environment->tempDir = [] {
    const Result<QString>& tempDir = common::appPath().tempDirPath();
    if (!tempDir) throw std::runtime_error("The temporary directory is not available: " + tempDir.error().toString());
    return *tempDir;
  };
  environment->downloadFile = [](std::string url) { return common::request().getFileResponseForUrl(std::move(url)); };
  wireSetupBuild(*environment);
  environment->fetchProfile = [](models::Profile profile) {
    return downloadProfile(globalState().container(), std::move(profile));
  };
  environment->request = &common::request();
  environment->authorizeCore = [] { return processSystem().authorizeCore(); };
  environment->grantUserAccess = [](QString directory) { return processSystem().grantUserAccess(std::move(directory)); };
  environment->driveCore = &driveProcessCore;
  environment->secrets = &appSecureStore();
  environment->updateDir = [] {
    const Result<QString>& cacheDir = common::appPath().cacheDirPath();
    if (!cacheDir) throw std::runtime_error("The cache directory is not available: " + cacheDir.error().toString());
    return *cacheDir + QStringLiteral("/update");
  };
  environment->resetAppData = [] { return common::clearAppData(); };
  environment->runAfterFrame = runAfterNextFrame;
  return environment;
}

const container::Provider<std::shared_ptr<const ActionEnvironment>> actionEnvironmentProvider(
    "actionEnvironmentProvider", [](container::Ref) { return processActionEnvironment(); });

}  // namespace korvel::providers
