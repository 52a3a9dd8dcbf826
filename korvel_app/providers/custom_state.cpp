#include "korvel_app/providers/custom_state.h"

#include <unordered_set>

#include "korvel_app/common/print.h"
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

constexpr const char* kDialerKey = "dialer-proxy";

// The definition with "dialer-proxy" set to `dialer` (where it stood, else last), or removed.
Map<std::string, AnyValue> withDialer(const Map<std::string, AnyValue>& definition,
                                      const std::optional<std::string>& dialer) {
  std::vector<std::pair<std::string, AnyValue>> entries = definition.toVector();
  bool placed = false;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->first != kDialerKey) {
      ++it;
    } else if (dialer && !placed) {
      it->second = AnyValue(Json(*dialer));
      placed = true;
      ++it;
    } else {
      it = entries.erase(it);
    }
  }
  if (dialer && !placed) entries.emplace_back(kDialerKey, AnyValue(Json(*dialer)));
  return Map<std::string, AnyValue>(std::move(entries));
}

}  // namespace

List<Map<std::string, AnyValue>> breakDialerLoops(const List<models::CustomProxy>& proxies,
                                                  const Map<std::int64_t, std::string>& dialers,
                                                  const List<models::ProxyGroup>& groups) {
  std::unordered_set<std::string> listed;
  std::vector<models::LoopGroup> loopGroups;
  loopGroups.reserve(groups.size());
  for (const auto& group : groups) {
    if (group.proxies) listed.insert(group.proxies->begin(), group.proxies->end());
    loopGroups.push_back(models::loopGroupOf(group));
  }

  std::vector<std::pair<std::string, std::string>> byName;
  for (const auto& proxy : proxies) {
    const std::string name = proxy.name();
    const std::string* dialer = dialers.find(proxy.id);
    if (dialer && listed.contains(name)) byName.emplace_back(name, *dialer);
  }
  const Map<std::string, std::string> dialersByName(std::move(byName));  // a later dialer of a name wins
  const Set<std::string> looping = models::analyzeDialerLoops(loopGroups, dialersByName).closingProxies;

  std::vector<Map<std::string, AnyValue>> out;
  for (const auto& proxy : proxies) {
    const std::string name = proxy.name();
    if (!listed.contains(name)) continue;
    std::optional<std::string> dialer;
    if (const std::string* found = dialersByName.find(name)) {
      if (looping.contains(name)) {
        common::commonPrint().log("Dropped the dialer of " + name + ": " + *found + " leads back to it",
                                  common::LogLevel::warning);
      } else {
        dialer = *found;
      }
    }
    out.push_back(withDialer(proxy.definition, dialer));
  }
  return List<Map<std::string, AnyValue>>(std::move(out));
}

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
