#include "korvel_app/providers/override_target.h"

#include "korvel_app/providers/database.h"

namespace korvel::providers::detail {

container::Provider<std::optional<models::Profile>> profileOf(std::int64_t profileId) {
  return profileProvider(profileId);
}

const models::ProfileOverrides& overridesOf(const std::optional<models::Profile>& profile) {
  static const models::ProfileOverrides defaults;
  return profile ? profile->overrides : defaults;
}

}  // namespace korvel::providers::detail
