#include "korvel_app/providers/actions/store.h"

#include <exception>
#include <set>
#include <vector>

#include <QDir>
#include <string>
#include <utility>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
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

}  // namespace korvel::providers
