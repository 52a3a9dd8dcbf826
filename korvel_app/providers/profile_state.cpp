#include "korvel_app/providers/profile_state.h"

#include <QDir>
#include <optional>
#include <stdexcept>
#include <string>

#include "korvel_app/common/path.h"
#include "korvel_app/common/task.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

namespace {

// The profile's own document: "<id>.yaml" in the profiles directory of the data directory.
std::string profileFilePath(std::int64_t profileId) {
  const Result<QString>& dataDir = common::appPath().dataDirPath();
  if (!dataDir) throw std::runtime_error("No data directory for the profile files: " + dataDir.error().toString());
  return QDir(*dataDir).filePath(QStringLiteral("profiles/%1.yaml").arg(profileId)).toStdString();
}

QCoro::Task<models::ClashConfig> clashConfigOf(Ref ref, std::int64_t profileId) {
  const auto profile = ref.watch(profileProvider(profileId));
  // A custom profile's content lives in the database, not in a document of the core's.
  if (profile && profile->type == models::ProfileType::custom) co_return models::ClashConfig{};
  const std::shared_ptr<core::CoreHandlerInterface> core = ref.watch(coreHandlerProvider);
  auto outbounds = core->getProfileOutbounds(profileFilePath(profileId));
  AnyValue summary = co_await std::move(outbounds);
  auto decoded = common::buildClashConfigInBackground(std::move(summary));
  co_return co_await std::move(decoded);
}

}  // namespace

const container::Provider<models::ProfilesState> profilesStateProvider(
    "profilesStateProvider",
    [](Ref ref) {
      return models::ProfilesState{.profiles = ref.watch(profilesProvider),
                                   .currentProfileId = ref.watch(currentProfileIdProvider)};
    },
    Lifetime::autoDispose);

const container::ProviderFamily<models::ExtendType, std::int64_t> extendTypeProvider(
    "extendTypeProvider",
    [](Ref ref, const std::int64_t& profileId) {
      const auto profile = ref.watch(profileProvider(profileId));
      return profile ? profile->extendType : models::ExtendType::standard;
    },
    Lifetime::autoDispose);

const container::FutureProviderFamily<models::ClashConfig, std::int64_t> clashConfigProvider(
    "clashConfigProvider", &clashConfigOf, Lifetime::autoDispose);

}  // namespace korvel::providers
