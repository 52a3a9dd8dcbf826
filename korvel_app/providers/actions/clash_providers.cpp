#include "korvel_app/providers/actions/clash_providers.h"

#include <utility>

#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"

namespace korvel::providers {

const container::NotifierProvider<ClashProvidersAction> clashProvidersActionProvider("clashProvidersActionProvider");

QCoro::Task<> ClashProvidersAction::reapplyIfCurrentAffected(std::function<QCoro::Task<bool>(std::int64_t)> affects,
                                                             bool force) {
  const auto profile = ref().read(currentProfileProvider);
  if (!profile || profile->type != models::ProfileType::custom) co_return;
  const container::MountedFlag alive = mountedFlag();
  auto asking = affects(profile->id);
  const bool affected = co_await std::move(asking);
  if (!alive || !affected) co_return;
  ref().read(setupActionProvider.notifier())->applyProfileDebounce(force);
}

QCoro::Task<List<models::Profile>> ClashProvidersAction::profilesUsingProvider(models::ProviderKind kind,
                                                                              std::string name) {
  database::Database* db = ref().read(databaseBindingProvider).db;
  const container::MountedFlag alive = mountedFlag();
  auto reading = kind == models::ProviderKind::rule ? db->rulesDao().profilesUsingRuleProvider(name)
                                                    : db->proxyGroupsDao().profilesUsingProxyProvider(name);
  const Set<std::int64_t> users = co_await std::move(reading);
  if (!alive) co_return List<models::Profile>();
  std::vector<models::Profile> found;
  for (const auto& profile : ref().read(profilesProvider)) {
    const bool byOverrides = kind == models::ProviderKind::rule && profile.type == models::ProfileType::custom &&
                             profile.overrides.ruleSetReferences().contains(name);
    if (users.contains(profile.id) || byOverrides) found.push_back(profile);
  }
  co_return List<models::Profile>(std::move(found));
}

}  // namespace korvel::providers
