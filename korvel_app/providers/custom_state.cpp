#include "korvel_app/providers/custom_state.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/custom_checks.h"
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

// ---- the whole profile's issues ----

CustomProfileIssuesState::CustomProfileIssuesState()
    : _checker(std::make_unique<common::CustomProfileIssuesChecker>([this](const models::CustomProfileIssues& issues) {
        // A result computed at once is the build's own value; a later one is set here.
        if (!_building) setState(issues);
      })) {}

CustomProfileIssuesState::~CustomProfileIssuesState() = default;

models::CustomProfileIssues CustomProfileIssuesState::build(const std::int64_t& profileId) {
  const Ref r = ref();
  // A check still running for the input of this build is dropped when the build is.
  r.onDispose([checker = _checker.get()] { checker->cancel(); });
  std::optional<CustomProfileData> data = r.watch(customProfileDataProvider(profileId));
  const auto proxies = r.watch(customProxiesProvider);
  const auto rules = r.watch(profileRulesProvider(profileId));
  const std::optional<models::Profile> profile = r.watch(profileProvider(profileId));

  std::optional<models::CustomCheckInput> input;
  if (data) {
    const List<models::CustomProxy>* loadedProxies = proxies.valueOrNull();
    const List<models::Rule>* loadedRules = rules.valueOrNull();
    input = models::customCheckInputOf(std::move(*data), loadedProxies ? *loadedProxies : List<models::CustomProxy>{},
                                       loadedRules ? *loadedRules : List<models::Rule>{},
                                       models::overridesOf(profile));
  }
  _building = true;
  _checker->recheck(std::move(input));
  _building = false;
  return _checker->issues();
}

const container::NotifierProviderFamily<CustomProfileIssuesState> customProfileIssuesProvider(
    "customProfileIssuesProvider", Lifetime::autoDispose);

// ---- the custom proxies of the applied configuration ----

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
  std::vector<std::pair<std::string, std::string>> dialerByName;
  for (const auto& proxy : proxies) {
    const std::string name = proxy.name();
    if (const std::string* dialer = dialers.find(proxy.id); dialer && listed.contains(name))
      dialerByName.emplace_back(name, *dialer);
  }
  const Map<std::string, std::string> dialerOf(std::move(dialerByName));
  const Set<std::string> looping = models::analyzeDialerLoops(loopGroups, dialerOf).closingProxies;

  std::vector<Map<std::string, AnyValue>> out;
  for (const auto& proxy : proxies) {
    const std::string name = proxy.name();
    if (!listed.contains(name)) continue;
    const std::string* dialer = dialerOf.find(name);
    if (dialer && looping.contains(name)) {
      common::commonPrint().log("Dropped the dialer of " + name + ": " + *dialer + " leads back to it",
                                common::LogLevel::warning);
      dialer = nullptr;
    }
    // A stored "dialer-proxy" never reaches the core: the dialer takes its place, or it goes.
    std::vector<std::pair<std::string, AnyValue>> definition;
    definition.reserve(proxy.definition.size() + 1);
    bool placed = false;
    for (const auto& [key, value] : proxy.definition) {
      if (key != "dialer-proxy") {
        definition.emplace_back(key, value);
      } else if (dialer) {
        definition.emplace_back(key, AnyValue(Json(*dialer)));
        placed = true;
      }
    }
    if (dialer && !placed) definition.emplace_back("dialer-proxy", AnyValue(Json(*dialer)));
    out.emplace_back(std::move(definition));
  }
  return out;
}

}  // namespace korvel::providers
