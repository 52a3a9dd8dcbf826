#include "korvel_app/providers/override_target.h"

#include "korvel_app/providers/database.h"

namespace korvel::providers {

std::shared_ptr<const PatchOverrideTarget<models::GeneralOverrideKey, models::PatchClashConfig>>
generalOverrideTarget() {
  using State = OverrideEntryState<models::GeneralOverrideKey, models::PatchClashConfig>;
  static const auto kTarget =
      std::make_shared<const PatchOverrideTarget<models::GeneralOverrideKey, models::PatchClashConfig>>(
          [](const models::PatchClashConfig& patch) {
            return State{patch.generalOverrideKeys, patch};
          },
          // The state's model is the whole patch: the configuration passed in has nothing more to give.
          [](const models::PatchClashConfig&, const State& state) {
            return state.model.with(&models::PatchClashConfig::generalOverrideKeys, state.keys);
          });
  return kTarget;
}

}  // namespace korvel::providers

namespace korvel::providers::detail {

container::Provider<std::optional<models::Profile>> profileOf(std::int64_t profileId) {
  return profileProvider(profileId);
}

void updateProfileOverrides(container::ProviderContainer& container, std::int64_t profileId,
                            const std::function<models::ProfileOverrides(const models::ProfileOverrides&)>& change) {
  container.read(profilesProvider.notifier())->updateProfile(profileId, [&change](const models::Profile& profile) {
    return profile.with(&models::Profile::overrides, change(profile.overrides));
  });
}

const models::ProfileOverrides& overridesOf(const std::optional<models::Profile>& profile) {
  static const models::ProfileOverrides defaults;
  return profile ? profile->overrides : defaults;
}

}  // namespace korvel::providers::detail
