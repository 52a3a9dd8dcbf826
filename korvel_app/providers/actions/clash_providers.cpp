#include "korvel_app/providers/actions/clash_providers.h"

#include <utility>

#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/setup.h"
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

}  // namespace korvel::providers
