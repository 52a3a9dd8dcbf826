// The state derived from the notifiers: a profile by id, the names of the providers, and what
// the checks of a custom profile read.

#include <algorithm>

#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "platform/records/json.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;

const container::ProviderFamily<std::optional<models::Profile>, std::int64_t> profileProvider(
    "profileProvider",
    [](Ref ref, const std::int64_t& id) {
      return ref.watch(profilesProvider.select([id](const List<models::Profile>& profiles) -> std::optional<models::Profile> {
        for (const auto& profile : profiles)
          if (profile.id == id) return profile;
        return std::nullopt;
      }));
    },
    Lifetime::autoDispose);

const container::Provider<Map<std::string, std::int64_t>> profileProvidersProvider(
    "profileProvidersProvider",
    [](Ref ref) {
      std::vector<std::pair<std::string, std::int64_t>> entries;
      for (const auto& profile : ref.watch(profilesProvider)) {
        if (profile.type == models::ProfileType::custom) continue;
        const std::string name = profile.displayLabel();
        std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
        entries.emplace_back(name, profile.id);
      }
      return Map<std::string, std::int64_t>(std::move(entries));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<Set<std::string>, models::ProviderKind> appProviderNamesProvider(
    "appProviderNamesProvider",
    [](Ref ref, const models::ProviderKind& kind) {
      if (kind == models::ProviderKind::rule) {
        return ref.watch(clashProvidersProvider.select([](const container::AsyncValue<List<models::ClashProvider>>& v) {
          std::vector<std::string> names;
          if (const auto* providers = v.valueOrNull())
            for (const auto& provider : *providers) names.push_back(provider.label);
          return Set<std::string>(std::move(names));
        }));
      }
      return ref.watch(profileProvidersProvider.select([](const Map<std::string, std::int64_t>& m) {
        std::vector<std::string> names;
        for (const auto& [name, id] : m) names.push_back(name);
        return Set<std::string>(std::move(names));
      }));
    },
    Lifetime::autoDispose);

KORVEL_RECORD_IMPL(ReferencedProviders)
KORVEL_RECORD_IMPL(ProxyProviderCheck)

const container::StreamProvider<Set<std::string>> customGroupNamesProvider(
    "customGroupNamesProvider",
    [](Ref ref) {
      auto names = ref.watch(databaseBindingProvider).db->proxyGroupsDao().groupNames().watch();
      return async::Stream<Set<std::string>>([names](async::Stream<Set<std::string>>::Handlers handlers) {
        auto onData = std::move(handlers.onData);
        return names.listen({[onData](List<std::string> value) {
                               if (onData) onData(Set<std::string>(value.toVector()));
                             },
                             std::move(handlers.onError), std::move(handlers.onDone)});
      });
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<models::CustomProfileData>, std::int64_t> customProfileDataProvider(
    "customProfileDataProvider",
    [](Ref ref, const std::int64_t& id) -> std::optional<models::CustomProfileData> {
      const auto groups = ref.watch(proxyGroupsProvider(id).select(
          [](const container::AsyncValue<List<models::ProxyGroup>>& v) -> std::optional<List<models::ProxyGroup>> {
            if (const auto* list = v.valueOrNull()) return *list;
            return std::nullopt;
          }));
      const auto proxiesState = ref.watch(customProxiesProvider);
      const auto dialersState = ref.watch(proxyDialersProvider(id));
      const bool ruleProvidersLoaded = ref.watch(
          clashProvidersProvider.select([](const container::AsyncValue<List<models::ClashProvider>>& v) {
            return v.hasValue();
          }));
      const auto proxyProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::proxy));
      const auto ruleProviders = ref.watch(appProviderNamesProvider(models::ProviderKind::rule));
      const auto* proxies = proxiesState.valueOrNull();
      const auto* dialers = dialersState.valueOrNull();
      if (!groups || !proxies || !dialers || !ruleProvidersLoaded) return std::nullopt;

      std::vector<std::string> targets = models::baseTargetNames().toVector();
      for (const auto& group : *groups) targets.push_back(group.name);
      std::vector<std::string> names;
      std::vector<std::pair<std::string, std::string>> dialed;
      for (const auto& proxy : *proxies) {
        names.push_back(proxy.name());
        const std::string* target = dialers->find(proxy.id);
        if (!target) continue;
        // Proxies of equal names: the later one wins.
        std::erase_if(dialed, [&](const auto& entry) { return entry.first == proxy.name(); });
        dialed.emplace_back(proxy.name(), *target);
      }
      return models::CustomProfileData{.proxyGroups = *groups,
                                       .proxyProviders = proxyProviders,
                                       .ruleProviders = ruleProviders,
                                       .ruleTargets = Set<std::string>(std::move(targets)),
                                       .proxies = Set<std::string>(std::move(names)),
                                       .dialers = Map<std::string, std::string>(std::move(dialed))};
    },
    Lifetime::autoDispose);

namespace {

void appendOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

const container::ProviderFamily<ReferencedProviders, std::int64_t> customReferencedProvidersProvider(
    "customReferencedProvidersProvider",
    [](Ref ref, const std::int64_t& id) {
      const auto groupsState = ref.watch(proxyGroupsProvider(id));
      const auto rulesState = ref.watch(profileRulesProvider(id));
      const auto overrideSets = ref.watch(profileProvider(id).select([](const std::optional<models::Profile>& profile) {
        return profile ? profile->overrides.ruleSetReferences() : Set<std::string>();
      }));
      std::vector<std::string> proxy;
      if (const auto* groups = groupsState.valueOrNull()) {
        for (const auto& group : *groups) {
          if (!group.use) continue;
          for (const auto& name : *group.use) appendOnce(proxy, name);
        }
      }
      std::vector<std::string> rule;
      if (const auto* rules = rulesState.valueOrNull()) {
        for (const auto& r : *rules)
          for (const auto& name : r.ruleSetReferences()) appendOnce(rule, name);
      }
      for (const auto& name : overrideSets) appendOnce(rule, name);
      return ReferencedProviders{.proxy = List<std::string>(std::move(proxy)), .rule = List<std::string>(std::move(rule))};
    },
    Lifetime::autoDispose);

const container::Provider<std::shared_ptr<ProxyVerdicts>> customProxyVerdictsProvider(
    "customProxyVerdictsProvider", [](Ref) { return std::make_shared<ProxyVerdicts>(); }, Lifetime::autoDispose);

const container::FutureProvider<Map<std::int64_t, std::string>> customProxyCoreErrorsProvider(
    "customProxyCoreErrorsProvider",
    [](Ref ref) -> QCoro::Task<Map<std::int64_t, std::string>> {
      const auto proxies = ref.watch(customProxiesProvider.select(
          [](const container::AsyncValue<List<models::CustomProxy>>& v) {
            const auto* list = v.valueOrNull();
            return list ? *list : List<models::CustomProxy>();
          }));
      const auto verdicts = ref.watch(customProxyVerdictsProvider);
      if (proxies.empty()) co_return Map<std::int64_t, std::string>();
      auto verdictOf = [&verdicts](const Map<std::string, AnyValue>& definition) -> const std::string* {
        for (const auto& [known, verdict] : *verdicts)
          if (known == definition) return &verdict;
        return nullptr;
      };
      std::vector<Map<std::string, AnyValue>> unchecked;
      for (const auto& proxy : proxies) {
        if (verdictOf(proxy.definition)) continue;
        if (std::find(unchecked.begin(), unchecked.end(), proxy.definition) == unchecked.end())
          unchecked.push_back(proxy.definition);
      }
      if (!unchecked.empty()) {
        auto handler = ref.read(coreHandlerProvider);
        std::vector<AnyValue> sent;
        for (const auto& definition : unchecked) sent.emplace_back(records::encodeValue(definition));
        const List<AnyValue> sentList(std::move(sent));
        auto check = handler->validateProxies(sentList);
        const core::IssueMap issues = co_await std::move(check);
        for (std::size_t i = 0; i < unchecked.size(); ++i) {
          const auto found = issues.find(static_cast<std::int64_t>(i));
          verdicts->emplace_back(unchecked[i], found == issues.end() ? std::string() : found->second);
        }
      }
      std::vector<std::pair<std::int64_t, std::string>> errors;
      for (const auto& proxy : proxies) {
        const std::string* verdict = verdictOf(proxy.definition);
        if (verdict && !verdict->empty()) errors.emplace_back(proxy.id, *verdict);
      }
      co_return Map<std::int64_t, std::string>(std::move(errors));
    },
    Lifetime::autoDispose, [](int, const std::exception_ptr&) { return std::optional<std::chrono::milliseconds>(); });

const container::Provider<Map<std::int64_t, models::CustomIssues>> customProxyListIssuesProvider(
    "customProxyListIssuesProvider",
    [](Ref ref) {
      const auto proxiesState = ref.watch(customProxiesProvider);
      const auto errorsState = ref.watch(customProxyCoreErrorsProvider);
      const auto namesState = ref.watch(customGroupNamesProvider);
      const auto* proxies = proxiesState.valueOrNull();
      const auto* errors = errorsState.valueOrNull();
      const auto* names = namesState.valueOrNull();
      return models::customProxyListIssues(proxies ? *proxies : List<models::CustomProxy>(),
                                           errors ? *errors : Map<std::int64_t, std::string>(),
                                           names ? *names : Set<std::string>());
    },
    Lifetime::autoDispose);

const container::ProviderFamily<bool, ProxyProviderCheck> customProfileProxyProviderIsValidProvider(
    "customProfileProxyProviderIsValidProvider",
    [](Ref ref, const ProxyProviderCheck& check) {
      return ref.watch(customProfileDataProvider(check.profileId)
                           .select([name = check.name](const std::optional<models::CustomProfileData>& data) {
                             if (!data) return true;
                             return name && data->proxyProviders.contains(*name);
                           }));
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers
