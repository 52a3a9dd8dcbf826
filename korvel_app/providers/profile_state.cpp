#include "korvel_app/providers/profile_state.h"

#include <optional>

#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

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

}  // namespace korvel::providers
