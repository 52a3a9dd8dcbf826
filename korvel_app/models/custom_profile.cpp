#include "korvel_app/models/custom_profile.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "korvel_app/models/yaml_read.h"

namespace korvel::models {

KORVEL_RECORD_IMPL(CustomProfileData)
KORVEL_RECORD_IMPL(CustomCheckInput)
KORVEL_RECORD_IMPL(GroupCheckInput)
KORVEL_RECORD_IMPL(ProfileOverrideFlags)

namespace {

const List<std::string>& listOrEmpty(const std::optional<List<std::string>>& list) {
  static const List<std::string> empty;
  return list ? *list : empty;
}

bool blank(const std::optional<std::string>& text) { return !text || text->empty(); }

// The counting of stored groups by name: every group counts one, whatever it holds.
template <class T>
constexpr int countOne(const T&) {
  return 1;
}

// Builds a map keyed by item id, keeping only non-empty issue lists; a later item with the
// same id replaces an earlier one.
class IssueMap {
 public:
  void put(std::int64_t id, CustomIssues issues) {
    if (!issues.empty()) _entries.emplace_back(id, std::move(issues));
  }
  Map<std::int64_t, CustomIssues> take() { return Map<std::int64_t, CustomIssues>(std::move(_entries)); }

 private:
  std::vector<std::pair<std::int64_t, CustomIssues>> _entries;
};

}  // namespace

const Set<std::string>& reservedGroupNames() {
  static const Set<std::string> names{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE"};
  return names;
}

const Set<std::string>& reservedProxyNames() {
  static const Set<std::string> names{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"};
  return names;
}

std::string proxyDisplayName(const Json& proxy) {
  const auto entry = [&](const char* key) -> std::string {
    if (!proxy.is_object()) return {};
    auto it = proxy.find(key);
    if (it == proxy.end() || it->is_null()) return {};
    return QString::fromStdString(plainText(*it)).trimmed().toStdString();
  };
  const std::string name = entry("name");
  const bool unnamed = name.empty() || (name[0] == '-' && name.size() > 1 &&
                                        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
  if (!unnamed) return name;
  if (std::string server = entry("server"); !server.empty()) return server;
  return entry("type");
}

LoopGroup loopGroupOf(const ProxyGroup& group) {
  return LoopGroup{.id = group.id,
                   .name = group.name,
                   .proxies = listOrEmpty(group.proxies),
                   .includesAllProxiesUnfiltered = group.includeAllProxies.value_or(false) && blank(group.filter) &&
                                                   blank(group.excludeFilter) && blank(group.excludeType)};
}

// The stored groups as one summary: name counts, memberships, and which names loop.
struct CustomProfileFacts::StoredGroups {
  std::unordered_map<std::int64_t, std::size_t> indexById;  // last group of each id
  std::unordered_map<std::string, int> countByName;
  Memberships memberships;
  Set<std::string> looping;
};

CustomProfileFacts::CustomProfileFacts(CustomProfileData data) : _data(std::move(data)) {}

CustomProfileFacts::~CustomProfileFacts() = default;

bool CustomProfileFacts::isNamedProxy(std::string_view name) const {
  if (!_namedProxies) {
    _namedProxies.emplace();
    for (const auto& group : _data.proxyGroups)
      for (const auto& member : listOrEmpty(group.proxies))
        if (_data.proxies.contains(member)) _namedProxies->insert(member);
  }
  return _namedProxies->find(std::string(name)) != _namedProxies->end();
}

std::int64_t CustomProfileFacts::groupWork() const {
  if (!_groupWork) {
    std::int64_t work = 0;
    for (const auto& group : _data.proxyGroups) work += static_cast<std::int64_t>(listOrEmpty(group.proxies).size());
    _groupWork = work;
  }
  return *_groupWork;
}

bool CustomProfileFacts::isKnownTarget(std::string_view name) const {
  const std::string text(name);
  return _data.ruleTargets.contains(text) || name == "GLOBAL" || isNamedProxy(name);
}

bool CustomProfileFacts::isValidRuleTarget(std::string_view name) const {
  return isKnownTarget(name) && name.find(',') == std::string_view::npos;
}

const std::vector<LoopGroup>& CustomProfileFacts::_loopGroups() const {
  if (!_loopGroupsCache) {
    _loopGroupsCache.emplace();
    _loopGroupsCache->reserve(_data.proxyGroups.size());
    for (const auto& group : _data.proxyGroups) _loopGroupsCache->push_back(loopGroupOf(group));
  }
  return *_loopGroupsCache;
}

const DialLoops& CustomProfileFacts::dialLoops() const {
  if (!_dialLoops) _dialLoops = analyzeDialerLoops(_loopGroups(), _data.dialers);
  return *_dialLoops;
}

const CustomProfileFacts::StoredGroups& CustomProfileFacts::_storedGroups() const {
  if (!_stored) {
    auto stored = std::make_unique<StoredGroups>();
    std::vector<std::pair<std::string, List<std::string>>> memberships;
    memberships.reserve(_data.proxyGroups.size());
    for (std::size_t i = 0; i < _data.proxyGroups.size(); ++i) {
      const auto& group = _data.proxyGroups[i];
      stored->indexById[group.id] = i;
      stored->countByName[group.name] += countOne(group);
      memberships.emplace_back(group.name, listOrEmpty(group.proxies));
    }
    stored->memberships = Memberships(std::move(memberships));
    stored->looping = loopingGroupNames(stored->memberships);
    _stored = std::move(stored);
  }
  return *_stored;
}

bool CustomProfileFacts::_hasProviderUserOtherThan(std::int64_t id) const {
  if (!_providerUsers) {
    _providerUsers.emplace();
    for (const auto& group : _data.proxyGroups) {
      const auto& uses = listOrEmpty(group.use);
      if (std::any_of(uses.begin(), uses.end(), [&](const auto& n) { return _data.proxyProviders.contains(n); }))
        _providerUsers->insert(group.id);
    }
  }
  return _providerUsers->size() > 1 || (_providerUsers->size() == 1 && !_providerUsers->contains(id));
}

CustomIssues CustomProfileFacts::groupIssues(const ProxyGroup& group) const {
  const std::string& name = group.name;
  const auto& members = listOrEmpty(group.proxies);
  const auto& uses = listOrEmpty(group.use);

  bool hasSource = !members.empty() || !uses.empty() || group.includeAllProxies.value_or(false);
  if (!hasSource && group.includeAllProviders.value_or(false)) hasSource = _hasProviderUserOtherThan(group.id);

  std::vector<std::string> missingMembers;
  for (const auto& member : members)
    if (!_data.ruleTargets.contains(member) && !_data.proxies.contains(member)) missingMembers.push_back(member);

  const bool badFallback = !blank(group.emptyFallback) && !reservedGroupNames().contains(*group.emptyFallback) &&
                           !isNamedProxy(*group.emptyFallback);

  std::vector<std::string> missingProviders;
  for (const auto& use : uses)
    if (!_data.proxyProviders.contains(use)) missingProviders.push_back(use);

  // Loops and duplicates: an unchanged stored group with a unique name reads them from the
  // summary; any other group (being edited, or sharing its name) is looked at afresh.
  std::optional<List<std::string>> loopPath;
  bool duplicate = false;
  List<DialerLoopIssue> dialerLoops;
  const StoredGroups& stored = _storedGroups();
  const auto storedIndex = stored.indexById.find(group.id);
  const auto nameCount = stored.countByName.find(name);
  const bool unchanged = storedIndex != stored.indexById.end() && nameCount != stored.countByName.end() &&
                         nameCount->second == 1 && _data.proxyGroups[storedIndex->second] == group;
  if (unchanged) {
    if (stored.looping.contains(name)) loopPath = findLoopPath(name, stored.memberships);
    duplicate = _data.proxies.contains(name);
    if (const auto* issues = dialLoops().issuesByGroup.find(name)) dialerLoops = *issues;
  } else {
    std::vector<LoopGroup> groups;
    groups.reserve(_data.proxyGroups.size() + 1);
    for (const auto& other : _data.proxyGroups) {
      if (other.id == group.id) continue;
      if (other.name == name) duplicate = true;
      groups.push_back(loopGroupOf(other));
    }
    groups.push_back(loopGroupOf(group));
    duplicate = duplicate || _data.proxies.contains(name);
    loopPath = groupLoopPath(groups.back(), groups);
    const DialLoops fresh = analyzeDialerLoops(groups, _data.dialers);
    if (const auto* issues = fresh.issuesByGroup.find(name)) dialerLoops = *issues;
  }

  std::vector<CustomIssue> out;
  if (name.empty()) out.emplace_back(EmptyNameIssue{});
  else if (reservedGroupNames().contains(name)) out.emplace_back(ReservedNameIssue{.name = name});
  else if (duplicate) out.emplace_back(DuplicateNameIssue{.name = name});
  if (!hasSource) out.emplace_back(NoProxySourceIssue{});
  if (!missingMembers.empty()) out.emplace_back(MissingProxiesIssue{.names = std::move(missingMembers)});
  if (!missingProviders.empty()) out.emplace_back(MissingProvidersIssue{.names = std::move(missingProviders)});
  if (loopPath) out.emplace_back(GroupLoopIssue{.names = *loopPath});
  for (const auto& issue : dialerLoops) out.emplace_back(issue);
  if (badFallback) out.emplace_back(InvalidEmptyFallbackIssue{.name = *group.emptyFallback});
  return out;
}

CustomIssues CustomProfileFacts::ruleIssues(const Rule& rule) const {
  if (auto error = rule.payloadError()) return {InvalidPayloadIssue{.error = *error}};
  const List<std::string> ruleSets = rule.ruleAction == RuleAction::RULE_SET
                                         ? List<std::string>{rule.ruleProvider.value_or("")}
                                         : rule.ruleSetReferences();
  for (const auto& ruleSet : ruleSets)
    if (!_data.ruleProviders.contains(ruleSet)) return {MissingRuleSetIssue{.name = ruleSet}};
  if (rule.ruleAction == RuleAction::SUB_RULE) return {MissingSubRuleIssue{.name = rule.subRule.value_or("")}};
  const std::string target = rule.ruleTarget.value_or("");
  if (isValidRuleTarget(target)) return {};
  return {MissingTargetIssue{.name = target}};
}

CustomIssues CustomProfileFacts::dialerIssues(const std::string& proxyName,
                                              const std::optional<std::string>& target) const {
  if (!target) return {};
  if (!isKnownTarget(*target)) return {MissingDialerIssue{.name = *target}};
  const std::string* stored = _data.dialers.find(proxyName);
  const bool loops = stored && *stored == *target
                         ? dialLoops().closingProxies.contains(proxyName)
                         : dialerLinkLoops(_loopGroups(), _data.dialers, proxyName, *target);
  if (!loops) return {};
  return {DialerLoopIssue{.proxy = proxyName, .target = *target}};
}

CustomIssues collectGroupIssues(const ProxyGroup& group, const CustomProfileData& data) {
  return CustomProfileFacts(data).groupIssues(group);
}

CustomIssues ruleIssues(const Rule& rule, const CustomProfileData& data) {
  return CustomProfileFacts(data).ruleIssues(rule);
}

CustomIssues dialerIssuesOf(const std::string& proxyName, const std::optional<std::string>& target,
                            const CustomProfileData& data) {
  return CustomProfileFacts(data).dialerIssues(proxyName, target);
}

std::int64_t customCheckWork(const CustomCheckInput& input) {
  std::int64_t work = static_cast<std::int64_t>(input.rules.size());
  for (const auto& group : input.data.proxyGroups) work += static_cast<std::int64_t>(listOrEmpty(group.proxies).size());
  return work;
}

CustomProfileIssues collectCustomProfileIssues(const CustomCheckInput& input) {
  const CustomProfileFacts facts(input.data);

  IssueMap groups;
  for (const auto& group : input.data.proxyGroups) groups.put(group.id, facts.groupIssues(group));
  IssueMap rules;
  for (const auto& rule : input.rules) rules.put(rule.id, facts.ruleIssues(rule));
  IssueMap dialers;
  for (const auto& [id, name] : input.dialed) {
    const std::string* target = input.data.dialers.find(name);
    dialers.put(id, facts.dialerIssues(name, target ? std::optional<std::string>(*target) : std::nullopt));
  }

  std::vector<std::string> missingDns;
  for (const auto& name : input.dnsProxies)
    if (!facts.isKnownTarget(name)) missingDns.push_back(name);
  CustomIssues dns;
  if (!missingDns.empty()) dns = {MissingProxiesIssue{.names = std::move(missingDns)}};
  CustomIssues ntp;
  if (input.ntpProxy && !facts.isKnownTarget(*input.ntpProxy)) ntp = {MissingDialerIssue{.name = *input.ntpProxy}};

  return CustomProfileIssues{.proxyGroups = groups.take(),
                             .rules = rules.take(),
                             .dialers = dialers.take(),
                             .dns = std::move(dns),
                             .ntp = std::move(ntp)};
}

CustomCheckInput customCheckInputOf(CustomProfileData data, const List<CustomProxy>& customProxies, List<Rule> rules,
                                    const ProfileOverrides& overrides) {
  std::unordered_set<std::string> listed;
  for (const auto& group : data.proxyGroups)
    for (const auto& member : listOrEmpty(group.proxies)) listed.insert(member);
  std::vector<std::pair<std::int64_t, std::string>> dialed;
  for (const auto& proxy : customProxies) {
    std::string name = proxy.name();
    if (data.dialers.contains(name) && data.proxies.contains(name) && listed.contains(name))
      dialed.emplace_back(proxy.id, std::move(name));
  }
  std::optional<std::string> ntpProxy;
  if (overrides.ntpOverrideKeys.contains(NtpOverrideKey::enable) && overrides.ntp.enable)
    ntpProxy = overrides.ntpDialerProxy();
  return CustomCheckInput{.data = std::move(data),
                          .dialed = std::move(dialed),
                          .dnsProxies = overrides.dnsEnabled() ? overrides.dnsProxyReferences() : Set<std::string>{},
                          .ntpProxy = std::move(ntpProxy),
                          .rules = std::move(rules)};
}

CustomIssues customProxyIssues(const CustomProxy& proxy, const Set<std::string>& groupNames,
                               const std::vector<CustomProxy>& sameName, const std::optional<std::string>& coreError) {
  return customProxyIssues(proxy, proxy.name(), groupNames, sameName, coreError);
}

CustomIssues customProxyIssues(const CustomProxy& proxy, const std::string& name, const Set<std::string>& groupNames,
                               const std::vector<CustomProxy>& sameName, const std::optional<std::string>& coreError) {
  std::vector<CustomIssue> out;
  if (name.empty()) {
    out.emplace_back(EmptyNameIssue{});
  } else if (reservedProxyNames().contains(name)) {
    out.emplace_back(ReservedNameIssue{.name = name});
  } else if (groupNames.contains(name) || std::any_of(sameName.begin(), sameName.end(), [&](const CustomProxy& other) {
               return other.id != proxy.id && other.name() == name;
             })) {
    out.emplace_back(DuplicateNameIssue{.name = name});
  }
  if (coreError) out.emplace_back(CoreRejectedIssue{.message = *coreError});
  return out;
}

Map<std::int64_t, CustomIssues> customProxyListIssues(const List<CustomProxy>& proxies,
                                                      const Map<std::int64_t, std::string>& coreErrors,
                                                      const Set<std::string>& groupNames) {
  std::unordered_map<std::string, std::vector<CustomProxy>> byName;
  for (const auto& proxy : proxies) byName[proxy.name()].push_back(proxy);
  IssueMap issues;
  for (const auto& proxy : proxies) {
    const std::string* error = coreErrors.find(proxy.id);
    issues.put(proxy.id, customProxyIssues(proxy, groupNames, byName[proxy.name()],
                                           error ? std::optional<std::string>(*error) : std::nullopt));
  }
  return issues.take();
}

CustomIssues groupIssuesOf(const GroupCheckInput& input) { return collectGroupIssues(input.group, input.data); }

const ProfileOverrides& overridesOf(const std::optional<Profile>& profile) {
  static const ProfileOverrides kDefault;
  return profile ? profile->overrides : kDefault;
}

ProfileOverrideFlags profileOverrideFlags(const std::optional<Profile>& profile) {
  const ProfileOverrides& overrides = overridesOf(profile);
  return {.dns = overrides.dnsEnabled(),
          .ntp = overrides.ntpEnabled(),
          .sniffer = overrides.snifferEnabled(),
          .tunSettings = static_cast<std::int64_t>(overrides.tunOverrideKeys.size())};
}

std::int64_t customProfileDataSelector(const std::optional<CustomProfileData>& data) {
  if (!data) return 0;
  const CustomProfileFacts facts(*data);
  std::int64_t count = 0;
  for (const auto& [proxy, target] : data->dialers)
    if (facts.isNamedProxy(proxy)) ++count;
  return count;
}

}  // namespace korvel::models
