#include "korvel_app/providers/actions/store.h"

#include <exception>
#include <set>
#include <vector>

#include <QDir>
#include <string>
#include <utility>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/profile_files.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/models/profile.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

const container::NotifierProvider<StoreAction> storeActionProvider("storeActionProvider");

void StoreAction::build() {
  // A save still pending would reach for this action.
  common::Debouncer* debouncer = ref().read(actionEnvironmentProvider)->debouncer;
  ref().onDispose([debouncer] { debouncer->cancel(models::FunctionTag::savePreferences); });
}

void StoreAction::savePreferences() {
  const auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  environment->debouncer->call(models::FunctionTag::savePreferences, [this, alive, environment] {
    if (!alive) return;
    ConfigSaves::toPreferences(*environment->preferences, *environment->state)(ref().read(configProvider));
  });
}

QCoro::Task<> StoreAction::clearEffect(std::int64_t profileId) {
  auto handler = readCoreHandler(ref());
  try {
    auto clearing = handler->clearProfileEffect(profileId);
    co_await std::move(clearing);
  } catch (...) {
    common::commonPrint().log(
        "clearEffect(" + std::to_string(profileId) + ") failed: " + describeError(std::current_exception()),
        common::LogLevel::warning);
  }
}

QCoro::Task<> StoreAction::clearAllEffects() {
  std::set<std::int64_t> ids;
  for (const models::Profile& profile : ref().read(profilesProvider)) ids.insert(profile.id);
  const QDir providers(QDir(ref().read(actionEnvironmentProvider)->dataDir()).filePath(QStringLiteral("profiles/providers")));
  for (const QString& name : providers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool whole = false;
    const qlonglong id = name.toLongLong(&whole);
    if (whole && id >= 1) ids.insert(id);
  }
  // Every call is on its way before any is awaited.
  std::vector<QCoro::Task<>> clearing;
  for (const std::int64_t id : ids) clearing.push_back(clearEffect(id));
  for (auto& task : clearing) co_await std::move(task);
}

QCoro::Task<> StoreAction::clearData() {
  const auto environment = ref().read(actionEnvironmentProvider);
  // Nothing may write the configuration back once it is gone.
  environment->debouncer->cancel(models::FunctionTag::savePreferences);
  auto clearing = clearAllEffects();
  co_await std::move(clearing);
  if (environment->resetAppData) {
    try {
      auto resetting = environment->resetAppData();
      co_await std::move(resetting);
    } catch (...) {
      common::commonPrint().log("clear data failed: " + describeError(std::current_exception()),
                                common::LogLevel::error);
    }
  }
  auto exiting = ref().read(systemActionProvider.notifier())->handleExit(false);
  co_await std::move(exiting);
}

QCoro::Task<> StoreAction::pruneCache() {
  const auto environment = ref().read(actionEnvironmentProvider);
  std::vector<std::int64_t> profileIds;
  std::vector<std::int64_t> scriptIds;
  std::vector<std::string> fileNames;
  // What the lists hold now, and what the database holds even where a list has not loaded it.
  for (const models::Profile& profile : ref().read(profilesProvider)) profileIds.push_back(profile.id);
  const auto storedScripts = ref().read(scriptsProvider);
  if (const List<models::Script>* scripts = storedScripts.valueOrNull()) {
    for (const models::Script& script : *scripts) scriptIds.push_back(script.id);
  }
  if (database::Database* db = ref().read(databaseBindingProvider).db) {
    auto readingProfiles = db->profilesDao().allIds().get();
    auto readingScripts = db->scriptsDao().allIds().get();
    auto readingFiles = db->clashProvidersDao().ruleProviderFileNames().get();
    for (const std::int64_t id : co_await std::move(readingProfiles)) profileIds.push_back(id);
    for (const std::int64_t id : co_await std::move(readingScripts)) scriptIds.push_back(id);
    for (const std::string& name : co_await std::move(readingFiles)) fileNames.push_back(name);
  }
  common::ShakingArgs args{.profileIds = std::move(profileIds),
                           .providerFileNames = std::move(fileNames),
                           .scriptIds = std::move(scriptIds)};
  const std::string dataDir = environment->dataDir().toStdString();
  common::ShakingProfileInput input{
      .args = std::move(args),
      .directories = {.profilesPath = models::pathBelow(dataDir, "profiles"),
                      .providersPath = models::pathBelow(dataDir, "profiles/providers"),
                      .homeProvidersPath = models::pathBelow(dataDir, "providers"),
                      .scriptsPath = models::pathBelow(dataDir, "scripts")}};
  auto finding = common::findUnreferencedFiles(std::move(input));
  const List<std::string> orphaned = co_await std::move(finding);
  // Every deletion is on its way before any is awaited.
  std::vector<QCoro::Task<void>> deleting;
  for (const std::string& path : orphaned) deleting.push_back(common::safeDeletePath(QString::fromStdString(path)));
  for (auto& task : deleting) co_await std::move(task);
}

}  // namespace korvel::providers
