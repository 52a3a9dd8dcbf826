#include "korvel_app/providers/custom_state.h"

#include "korvel_app/providers/database.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(ProfileName)

using container::Lifetime;
using container::Ref;
using models::CustomProfileData;

namespace {

// True while the profile's data is not loaded, else `test` of it.
template <class F>
bool validWhileLoading(Ref& ref, std::int64_t profileId, F test) {
  return ref.watch(customProfileDataProvider(profileId).select([test](const std::optional<CustomProfileData>& data) {
    return !data || test(*data);
  }));
}

bool providerIsKnown(Ref& ref, const ProfileName& provider, Set<std::string> CustomProfileData::*names) {
  return validWhileLoading(ref, provider.profileId, [name = provider.name, names](const CustomProfileData& data) {
    return (data.*names).contains(name);
  });
}

}  // namespace

bool targetExists(const CustomProfileData& data, const std::string& name) {
  return models::CustomProfileFacts(data).isKnownTarget(name);
}

bool targetIsValid(const CustomProfileData& data, const std::string& name) {
  return models::CustomProfileFacts(data).isValidRuleTarget(name);
}

const container::ProviderFamily<bool, ProfileName> customProfileTargetIsValidProvider(
    "customProfileTargetIsValidProvider",
    [](Ref ref, const ProfileName& target) {
      return validWhileLoading(ref, target.profileId, [name = target.name](const CustomProfileData& data) {
        return targetIsValid(data, name);
      });
    },
    Lifetime::autoDispose);

const container::ProviderFamily<bool, ProfileName> customProfileRuleProviderIsValidProvider(
    "customProfileRuleProviderIsValidProvider",
    [](Ref ref, const ProfileName& provider) { return providerIsKnown(ref, provider, &CustomProfileData::ruleProviders); },
    Lifetime::autoDispose);

}  // namespace korvel::providers
