#pragma once

// What the custom-profile editor derives from the database: a profile's assembled data, the
// checks its pickers use, the issues of the custom proxies (with the core's verdicts on their
// definitions), and the providers a profile refers to. Also the notifiers of the one record
// an editing screen works on, which exist only inside that screen's scope.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::providers {

// A name checked within one custom profile.
struct ProfileName {
  std::int64_t profileId = 0;
  std::string name;
  KORVEL_RECORD(ProfileName, profileId, name)
};

// The proxy providers (from the groups' `use` lists) and rule providers (from the rules and
// the overrides) a profile refers to, each in first-seen order without repeats.
struct ReferencedProviders {
  List<std::string> proxy;
  List<std::string> rule;
  KORVEL_RECORD(ReferencedProviders, proxy, rule)
};

// The core's verdicts on custom proxy definitions: "" when it found nothing wrong. Shared
// and filled in place, so that a definition read again keeps its verdict.
class CustomProxyVerdicts {
 public:
  const std::string* find(const Map<std::string, AnyValue>& definition) const;
  void put(Map<std::string, AnyValue> definition, std::string verdict);
  std::size_t size() const { return _verdicts.size(); }

 private:
  struct Hash {
    std::size_t operator()(const Map<std::string, AnyValue>& definition) const { return definition.contentHash(); }
  };
  std::unordered_map<Map<std::string, AnyValue>, std::string, Hash> _verdicts;
};

// A rule target of the data, "GLOBAL", or a custom proxy that some group of the data lists.
bool targetExists(const models::CustomProfileData& data, const std::string& name);
// An existing target without "," (which would split the rule line).
bool targetIsValid(const models::CustomProfileData& data, const std::string& name);

// The six built-in rule targets, by their written names.
const List<std::string>& baseRuleTargetNames();

// A profile's data from its loaded lists; none while any of them is missing.
std::optional<models::CustomProfileData> customProfileDataOf(
    const std::optional<List<models::ProxyGroup>>& groups, const std::optional<List<models::CustomProxy>>& proxies,
    const std::optional<Map<std::int64_t, std::string>>& dialers, bool providersLoaded,
    const Set<std::string>& proxyProviders, const Set<std::string>& ruleProviders);

ReferencedProviders referencedProvidersOf(const List<models::ProxyGroup>& groups, const List<models::Rule>& rules,
                                          const Set<std::string>& overrideRuleSets);

extern const container::ProviderFamily<std::optional<models::CustomProfileData>, std::int64_t>
    customProfileDataProvider;
// True while the data is not loaded; then whether the name is a known target without ",".
extern const container::ProviderFamily<bool, ProfileName> customProfileTargetIsValidProvider;
extern const container::ProviderFamily<bool, ProfileName> customProfileRuleProviderIsValidProvider;
extern const container::ProviderFamily<bool, ProfileName> customProfileProxyProviderIsValidProvider;
// The issues of every custom proxy that has any, by proxy id.
extern const container::Provider<Map<std::int64_t, models::CustomIssues>> customProxyListIssuesProvider;
extern const container::ProviderFamily<ReferencedProviders, std::int64_t> customReferencedProvidersProvider;
extern const container::Provider<std::shared_ptr<CustomProxyVerdicts>> customProxyVerdictsProvider;
// The core's message for every custom proxy it rejects, by proxy id; asks the core only about
// definitions without a verdict. Never retried by itself.
extern const container::FutureProvider<Map<std::int64_t, std::string>> customProxyCoreErrorsProvider;

// The issue check of a whole custom profile, filled by the issue checker.
class CustomProfileIssuesState;
extern const container::NotifierProviderFamily<CustomProfileIssuesState> customProfileIssuesProvider;

// ---- the record of an editing screen ----

// Each is read only inside the scope of the screen that edits the record, which overrides it
// with that record; read anywhere else it fails.

class ProxyGroupProvider : public StateNotifier<models::ProxyGroup> {
 public:
  models::ProxyGroup build() override;
};

class CustomProxyProvider : public StateNotifier<models::CustomProxy> {
 public:
  models::CustomProxy build() override;
};

class RuleProvider : public StateNotifier<models::Rule> {
 public:
  models::Rule build() override;
};

class ProxyProviderOptionsProvider : public StateNotifier<models::ProxyProviderOptions> {
 public:
  models::ProxyProviderOptions build() override;
};

extern const container::NotifierProvider<ProxyGroupProvider> proxyGroupProvider;
extern const container::NotifierProvider<CustomProxyProvider> customProxyProvider;
extern const container::NotifierProvider<RuleProvider> ruleProvider;
extern const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider;

}  // namespace korvel::providers
