#include "korvel_app/providers/profile_state.h"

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

// The profile's own document in the process's data directory.
std::string profileFilePath(std::int64_t profileId) {
  const Result<QString>& dataDir = common::appPath().dataDirPath();
  if (!dataDir) throw std::runtime_error("No data directory for the profile files: " + dataDir.error().toString());
  return models::profileFilePath(dataDir->toStdString(), profileId);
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

namespace {

QCoro::Task<models::SetupState> setupStateOf(Ref ref, std::optional<std::int64_t> profileId) {
  const std::optional<models::Profile> profile =
      profileId ? ref.watch(profileProvider(*profileId)) : std::optional<models::Profile>();
  const bool custom = profile && profile->type == models::ProfileType::custom;
  const std::optional<models::ProfileOverrides> own = custom ? std::optional(profile->overrides) : std::nullopt;
  models::SetupState state{
      .profileId = profileId,
      .overrides = ref.watch(patchClashConfigProvider.select([own](const models::PatchClashConfig& patch) {
        return own ? own->withPatchTun(patch) : models::ProfileOverrides::fromPatch(patch);
      })),
  };
  const auto profileProviders = ref.watch(profileProvidersProvider);
  if (!profile) co_return state;
  database::Database& db = *ref.read(databaseBindingProvider).db;

  state.profileLastUpdateDate = profile->lastUpdateDate
                                    ? std::optional(profile->lastUpdateDate->millisecondsSinceEpoch())
                                    : std::nullopt;
  state.profileType = profile->type;
  state.extendType = profile->extendType;
  const std::int64_t id = profile->id;
  if (custom) {
    auto rules = db.rulesDao().rulesOfProfile(id).get();
    state.rules = co_await std::move(rules);
    auto groups = db.proxyGroupsDao().groupsOfProfile(id).get();
    state.proxyGroups = co_await std::move(groups);
    auto providers = db.clashProvidersDao().ruleProviders().get();
    state.clashProviders = co_await std::move(providers);
    state.profileProviders = profileProviders;
    auto proxies = db.customProxiesDao().selectAll().get();
    state.appProxies = co_await std::move(proxies);
    auto dialers = db.proxyDialersDao().dialersOfProfile(id).get();
    state.proxyDialers = ProxyDialers::targets(co_await std::move(dialers));
  } else if (profile->extendType == models::ExtendType::standard) {
    auto added = db.rulesDao().addedRulesOf(id).get();
    state.addedRules = co_await std::move(added);
    state.matchTarget = profile->matchTarget;
  } else if (profile->scriptId) {
    auto reading = db.scriptsDao().scriptById(*profile->scriptId).getSingleOrNull();
    state.script = co_await std::move(reading);
  }
  co_return state;
}

}  // namespace

const container::FutureProviderFamily<models::SetupState, std::optional<std::int64_t>> setupStateProvider(
    "setupStateProvider", &setupStateOf, Lifetime::autoDispose);

QCoro::Task<models::SetupState> readSetupState(container::ProviderContainer& container,
                                               std::optional<std::int64_t> profileId) {
  const auto provider = setupStateProvider(profileId);
  const Subscription holding = container.listen(provider, [](const container::AsyncValue<models::SetupState>&) {});
  auto reading = container.read(provider.future());
  co_return co_await std::move(reading);
}

}  // namespace korvel::providers
