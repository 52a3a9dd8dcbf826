#pragma once

// The consistency checks of a custom profile: what points nowhere, what is named like a
// built-in policy or like something else, groups without a source of proxies, loops through
// memberships and dialers, and rule payloads that do not validate. The checks are pure and
// read one snapshot of the profile; CustomProfileFacts computes what they derive from the
// snapshot once, however many items are checked against it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/loop_analysis.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "platform/records/record.h"

namespace korvel::models {

// Names a group may not take: the built-in policies.
const Set<std::string>& reservedGroupNames();
// Names a custom proxy may not take: the built-in policies and "GLOBAL".
const Set<std::string>& reservedProxyNames();

// The name a decoded proxy is shown and stored under: its trimmed "name", unless that is empty
// or a dash followed by digits (a share link without a name); then its "server"; then its
// "type".
std::string proxyDisplayName(const Json& proxy);

// A custom profile as the checks see it. `ruleTargets` holds the six built-in policies and
// every group name; `proxies` the names of all custom proxies; `dialers` maps a custom
// proxy's name to its dialer target.
struct CustomProfileData {
  List<ProxyGroup> proxyGroups;
  Set<std::string> proxyProviders;
  Set<std::string> ruleProviders;
  Set<std::string> ruleTargets;
  Set<std::string> proxies;
  Map<std::string, std::string> dialers;
  KORVEL_RECORD(CustomProfileData, proxyGroups, proxyProviders, ruleProviders, ruleTargets, proxies, dialers)
};

// What the loop analyses read of a group.
LoopGroup loopGroupOf(const ProxyGroup& group);

// Everything a full check reads. `dnsProxies`: proxy names the DNS overrides refer to (none
// while DNS is off); `ntpProxy`: the NTP dialer proxy while NTP is overridden on.
struct CustomCheckInput {
  CustomProfileData data;
  Map<std::int64_t, std::string> dialed;  // custom proxy id -> name, of the proxies whose dialers are checked
  Set<std::string> dnsProxies;
  std::optional<std::string> ntpProxy;
  List<Rule> rules;
  KORVEL_RECORD(CustomCheckInput, data, dialed, dnsProxies, ntpProxy, rules)
};

// Checks of this size and more run in a background worker; smaller ones at once.
inline constexpr std::int64_t kCustomCheckInlineLimit = 2000;

// The facts derived from one snapshot, each computed on first use and kept. Not safe for
// concurrent use: a background check builds its own.
class CustomProfileFacts {
 public:
  explicit CustomProfileFacts(CustomProfileData data);
  CustomProfileFacts(const CustomProfileFacts&) = delete;
  CustomProfileFacts& operator=(const CustomProfileFacts&) = delete;
  ~CustomProfileFacts();

  const CustomProfileData& data() const { return _data; }

  // Custom proxy names that some group lists.
  bool isNamedProxy(std::string_view name) const;
  // The number of member entries over all groups.
  std::int64_t groupWork() const;
  // A rule target, "GLOBAL", or a custom proxy that some group lists.
  bool isKnownTarget(std::string_view name) const;
  // A known target without "," (which would split the rule line).
  bool isValidRuleTarget(std::string_view name) const;
  // The dialer loops of the stored groups and dialers.
  const DialLoops& dialLoops() const;

  // The issues of one group, one rule, and one custom proxy's dialer link (`target`: its
  // dialer, absent when it has none), in the order the editor lists them.
  CustomIssues groupIssues(const ProxyGroup& group) const;
  CustomIssues ruleIssues(const Rule& rule) const;
  CustomIssues dialerIssues(const std::string& proxyName, const std::optional<std::string>& target) const;

 private:
  struct StoredGroups;
  const StoredGroups& _storedGroups() const;
  const std::vector<LoopGroup>& _loopGroups() const;
  bool _hasProviderUserOtherThan(std::int64_t id) const;

  CustomProfileData _data;
  mutable std::optional<std::unordered_set<std::string>> _namedProxies;
  mutable std::optional<std::int64_t> _groupWork;
  mutable std::optional<std::vector<LoopGroup>> _loopGroupsCache;
  mutable std::unique_ptr<StoredGroups> _stored;
  mutable std::optional<DialLoops> _dialLoops;
  mutable std::optional<std::unordered_set<std::int64_t>> _providerUsers;
};

// The same checks against a snapshot of their own (each builds its facts anew).
CustomIssues collectGroupIssues(const ProxyGroup& group, const CustomProfileData& data);
CustomIssues ruleIssues(const Rule& rule, const CustomProfileData& data);
CustomIssues dialerIssuesOf(const std::string& proxyName, const std::optional<std::string>& target,
                            const CustomProfileData& data);

// The input of a full check of a stored profile: the dialed proxies are the custom proxies
// with a dialer that some group lists; DNS proxy references count while DNS is on, the NTP
// dialer while NTP is overridden on.
CustomCheckInput customCheckInputOf(CustomProfileData data, const List<CustomProxy>& customProxies, List<Rule> rules,
                                    const ProfileOverrides& overrides);

// The name issues of one custom proxy (empty, else reserved, else taken by a group or by
// another of `sameName`, the proxies that share its name), then the core's rejection.
CustomIssues customProxyIssues(const CustomProxy& proxy, const Set<std::string>& groupNames,
                               const std::vector<CustomProxy>& sameName, const std::optional<std::string>& coreError);
// The same for a proxy whose name is known already.
CustomIssues customProxyIssues(const CustomProxy& proxy, const std::string& name, const Set<std::string>& groupNames,
                               const std::vector<CustomProxy>& sameName, const std::optional<std::string>& coreError);

// The issues of every custom proxy that has any, by proxy id. `coreErrors`: the core's
// rejection messages by proxy id.
Map<std::int64_t, CustomIssues> customProxyListIssues(const List<CustomProxy>& proxies,
                                                      const Map<std::int64_t, std::string>& coreErrors,
                                                      const Set<std::string>& groupNames);

// The work of a full check: the member entries of all groups plus the rules.
std::int64_t customCheckWork(const CustomCheckInput& input);

// Every issue of a custom profile.
CustomProfileIssues collectCustomProfileIssues(const CustomCheckInput& input);

// The input of a group check that may run in a background worker.
struct GroupCheckInput {
  CustomProfileData data;
  ProxyGroup group;
  KORVEL_RECORD(GroupCheckInput, data, group)
};

CustomIssues groupIssuesOf(const GroupCheckInput& input);

// ---- the custom profile overview ----

// Which core sections a profile switches on, and how many TUN settings it overrides.
struct ProfileOverrideFlags {
  bool dns = false;
  bool ntp = false;
  bool sniffer = false;
  std::int64_t tunSettings = 0;
  KORVEL_RECORD(ProfileOverrideFlags, dns, ntp, sniffer, tunSettings)
};

// The overrides that count for a profile's own settings: the default overrides when there
// is no profile.
const ProfileOverrides& overridesOf(const std::optional<Profile>& profile);

// The override flags of a profile (of the default overrides when there is none).
ProfileOverrideFlags profileOverrideFlags(const std::optional<Profile>& profile);

// How many custom proxies dial through another while some group lists them: 0 while the
// profile's data is not loaded.
std::int64_t customProfileDataSelector(const std::optional<CustomProfileData>& data);

}  // namespace korvel::models
