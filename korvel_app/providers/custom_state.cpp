#include "korvel_app/providers/custom_state.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "korvel_app/core/interface.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/database_lists.h"
#include "platform/records/json.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(ProfileName)
KORVEL_RECORD_IMPL(ReferencedProviders)

using container::AsyncValue;
using container::Lifetime;
using container::Ref;
using models::CustomProfileData;

namespace {

template <class T>
std::optional<T> loaded(const AsyncValue<T>& value) {
  const T* data = value.valueOrNull();
  return data ? std::optional<T>(*data) : std::nullopt;
}

template <class T>
T loadedOrEmpty(const AsyncValue<T>& value) {
  const T* data = value.valueOrNull();
  return data ? *data : T{};
}

// `name` appended unless already there.
void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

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

QCoro::Task<Map<std::int64_t, std::string>> coreErrorsOf(Ref ref) {
  const auto proxies = ref.watch(customProxiesProvider.select(
      [](const AsyncValue<List<models::CustomProxy>>& v) { return loadedOrEmpty(v); }));
  const auto verdicts = ref.watch(customProxyVerdictsProvider);
  if (proxies.empty()) co_return Map<std::int64_t, std::string>{};
  std::vector<Map<std::string, AnyValue>> unknown;
  for (const auto& proxy : proxies) {
    if (verdicts->find(proxy.definition)) continue;
    if (std::find(unknown.begin(), unknown.end(), proxy.definition) == unknown.end()) unknown.push_back(proxy.definition);
  }
  if (!unknown.empty()) {
    std::vector<AnyValue> definitions;
    definitions.reserve(unknown.size());
    for (const auto& definition : unknown) definitions.emplace_back(records::encodeValue(definition));
    auto handler = ref.read(coreHandlerProvider);
    auto validation = handler->validateProxies(List<AnyValue>(std::move(definitions)));
    const core::IssueMap issues = co_await validation;
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      const auto found = issues.find(static_cast<std::int64_t>(i));
      verdicts->put(unknown[i], found == issues.end() ? std::string() : found->second);
    }
  }
  std::vector<std::pair<std::int64_t, std::string>> errors;
  for (const auto& proxy : proxies) {
    const std::string* verdict = verdicts->find(proxy.definition);
    if (verdict && !verdict->empty()) errors.emplace_back(proxy.id, *verdict);
  }
  co_return Map<std::int64_t, std::string>(std::move(errors));
}

}  // namespace

const std::string* CustomProxyVerdicts::find(const Map<std::string, AnyValue>& definition) const {
  const auto found = _verdicts.find(definition);
  return found == _verdicts.end() ? nullptr : &found->second;
}

void CustomProxyVerdicts::put(Map<std::string, AnyValue> definition, std::string verdict) {
  _verdicts.insert_or_assign(std::move(definition), std::move(verdict));
}

bool targetExists(const CustomProfileData& data, const std::string& name) {
  return models::CustomProfileFacts(data).isKnownTarget(name);
}

bool targetIsValid(const CustomProfileData& data, const std::string& name) {
  return models::CustomProfileFacts(data).isValidRuleTarget(name);
}

const List<std::string>& baseRuleTargetNames() {
  static const List<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto target : records::enumValues<models::RuleTarget>())
      out.emplace_back(models::ruleTargetName(target));
    return List<std::string>(std::move(out));
  }();
  return names;
}

std::optional<CustomProfileData> customProfileDataOf(const std::optional<List<models::ProxyGroup>>& groups,
                                                     const std::optional<List<models::CustomProxy>>& proxies,
                                                     const std::optional<Map<std::int64_t, std::string>>& dialers,
                                                     bool providersLoaded, const Set<std::string>& proxyProviders,
                                                     const Set<std::string>& ruleProviders) {
  if (!groups || !proxies || !dialers || !providersLoaded) return std::nullopt;
  std::vector<std::string> targets = baseRuleTargetNames().toVector();
  for (const auto& group : *groups) targets.push_back(group.name);
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> dialed;
  for (const auto& proxy : *proxies) {
    names.push_back(proxy.name());
    const std::string* dialer = dialers->find(proxy.id);
    if (!dialer) continue;
    // Of two proxies with one name, the later one's dialer counts.
    std::erase_if(dialed, [&](const auto& entry) { return entry.first == proxy.name(); });
    dialed.emplace_back(proxy.name(), *dialer);
  }
  return CustomProfileData{.proxyGroups = *groups,
                           .proxyProviders = proxyProviders,
                           .ruleProviders = ruleProviders,
                           .ruleTargets = Set<std::string>(std::move(targets)),
                           .proxies = Set<std::string>(std::move(names)),
                           .dialers = Map<std::string, std::string>(std::move(dialed))};
}

ReferencedProviders referencedProvidersOf(const List<models::ProxyGroup>& groups, const List<models::Rule>& rules,
                                          const Set<std::string>& overrideRuleSets) {
  std::vector<std::string> proxy;
  for (const auto& group : groups) {
    if (!group.use) continue;
    for (const auto& name : *group.use) addOnce(proxy, name);
  }
  std::vector<std::string> rule;
  for (const auto& r : rules)
    for (const auto& name : r.ruleSetReferences()) addOnce(rule, name);
  for (const auto& name : overrideRuleSets) addOnce(rule, name);
  return ReferencedProviders{.proxy = List<std::string>(std::move(proxy)), .rule = List<std::string>(std::move(rule))};
}

const container::ProviderFamily<std::optional<CustomProfileData>, std::int64_t> customProfileDataProvider(
    "customProfileDataProvider",
    [](Ref ref, const std::int64_t& profileId) {
      // The last loaded list, kept while it reloads, so that an equal reload changes nothing.
      const auto groups = ref.watch(proxyGroupsProvider(profileId).select(
          [](const AsyncValue<List<models::ProxyGroup>>& v) { return loaded(v); }));
      const auto proxies = loaded(ref.watch(customProxiesProvider));
      const auto dialers = loaded(ref.watch(proxyDialersProvider(profileId)));
      const bool providersLoaded = ref.watch(
          clashProvidersProvider.select([](const AsyncValue<List<models::ClashProvider>>& v) { return v.hasValue(); }));
      const auto proxyProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::proxy));
      const auto ruleProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::rule));
      return customProfileDataOf(groups, proxies, dialers, providersLoaded, proxyProviders, ruleProviders);
    },
    Lifetime::autoDispose);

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

const container::ProviderFamily<bool, ProfileName> customProfileProxyProviderIsValidProvider(
    "customProfileProxyProviderIsValidProvider",
    [](Ref ref, const ProfileName& provider) { return providerIsKnown(ref, provider, &CustomProfileData::proxyProviders); },
    Lifetime::autoDispose);

const container::Provider<Map<std::int64_t, models::CustomIssues>> customProxyListIssuesProvider(
    "customProxyListIssuesProvider",
    [](Ref ref) {
      const auto proxies = loadedOrEmpty(ref.watch(customProxiesProvider));
      const auto coreErrors = loadedOrEmpty(ref.watch(customProxyCoreErrorsProvider));
      const auto groupNames = loadedOrEmpty(ref.watch(customGroupNamesProvider));
      return models::customProxyListIssues(proxies, coreErrors, groupNames);
    },
    Lifetime::autoDispose);

const container::ProviderFamily<ReferencedProviders, std::int64_t> customReferencedProvidersProvider(
    "customReferencedProvidersProvider",
    [](Ref ref, const std::int64_t& profileId) {
      const auto groups = loadedOrEmpty(ref.watch(proxyGroupsProvider(profileId)));
      const auto rules = loadedOrEmpty(ref.watch(profileRulesProvider(profileId)));
      // Only the overrides' references: other changes of the profile do not recompute this.
      const auto fromOverrides = ref.watch(profileProvider(profileId).select([](const std::optional<models::Profile>& p) {
        return models::SelectValue<Set<std::string>>{.value = p ? p->overrides.ruleSetReferences() : Set<std::string>()};
      }));
      return referencedProvidersOf(groups, rules, fromOverrides.value);
    },
    Lifetime::autoDispose);

const container::Provider<std::shared_ptr<CustomProxyVerdicts>> customProxyVerdictsProvider(
    "customProxyVerdictsProvider", [](Ref) { return std::make_shared<CustomProxyVerdicts>(); }, Lifetime::autoDispose);

const container::FutureProvider<Map<std::int64_t, std::string>> customProxyCoreErrorsProvider(
    "customProxyCoreErrorsProvider", &coreErrorsOf, Lifetime::autoDispose, &noRetry);

// ---- editing scopes ----

models::ProxyGroup ProxyGroupProvider::build() { container::throwMustBeOverridden(ref()); }
models::CustomProxy CustomProxyProvider::build() { container::throwMustBeOverridden(ref()); }
models::Rule RuleProvider::build() { container::throwMustBeOverridden(ref()); }
models::ProxyProviderOptions ProxyProviderOptionsProvider::build() { container::throwMustBeOverridden(ref()); }

const container::NotifierProvider<ProxyGroupProvider> proxyGroupProvider("proxyGroupProvider", Lifetime::autoDispose);
const container::NotifierProvider<CustomProxyProvider> customProxyProvider("customProxyProvider",
                                                                           Lifetime::autoDispose);
const container::NotifierProvider<RuleProvider> ruleProvider("ruleProvider", Lifetime::autoDispose);
const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider(
    "proxyProviderOptionsProvider", Lifetime::autoDispose);

}  // namespace korvel::providers
