#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/custom_profile.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

using Names = std::vector<std::string>;
using Texts = std::vector<std::string>;

ProxyGroup customGroup(std::int64_t id, std::string name, std::optional<Names> members = Names{"DIRECT"}) {
  ProxyGroup g{.id = id, .name = std::move(name)};
  if (members) g.proxies = List<std::string>(*members);
  return g;
}

// A snapshot as the database builds it: the built-in targets plus every group name.
CustomProfileData dataOf(std::vector<ProxyGroup> groups, Names proxies = {}, Map<std::string, std::string> dialers = {},
                         Names proxyProviders = {"pp"}, Names ruleProviders = {"ads"}) {
  std::vector<std::string> targets{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"};
  for (const auto& g : groups) targets.push_back(g.name);
  return CustomProfileData{.proxyGroups = std::move(groups),
                           .proxyProviders = proxyProviders,
                           .ruleProviders = ruleProviders,
                           .ruleTargets = targets,
                           .proxies = proxies,
                           .dialers = std::move(dialers)};
}

Texts texts(const CustomIssues& issues) {
  Texts out;
  for (const auto& issue : issues) out.push_back(issue.toString());
  return out;
}

Texts groupIssues(const CustomProfileData& data, std::size_t index) {
  return texts(CustomProfileFacts(data).groupIssues(data.proxyGroups[index]));
}

TEST(CustomIssue, TextFormAndValueSemantics) {
  EXPECT_EQ(CustomIssue(EmptyNameIssue{}).toString(), "CustomIssue.emptyName()");
  EXPECT_EQ(CustomIssue(DialerLoopIssue{.proxy = "P", .target = "G"}).toString(),
            "CustomIssue.dialerLoop(proxy: P, target: G)");
  EXPECT_EQ(CustomIssue(MissingProxiesIssue{.names = {"x", "y"}}).toString(), "CustomIssue.missingProxies(names: [x, y])");
  EXPECT_EQ(CustomIssue(ReservedNameIssue{.name = "a"}), CustomIssue(ReservedNameIssue{.name = "a"}));
  EXPECT_NE(CustomIssue(ReservedNameIssue{.name = "a"}), CustomIssue(DuplicateNameIssue{.name = "a"}));
  EXPECT_NE(records::hashOf(CustomIssue(ReservedNameIssue{.name = "a"})),
            records::hashOf(CustomIssue(DuplicateNameIssue{.name = "a"})));
  EXPECT_EQ(CustomProfileIssues{}.toString(), "CustomProfileIssues(proxyGroups: {}, rules: {}, dialers: {}, dns: [], ntp: [])");
  EXPECT_TRUE(CustomProfileIssues{}.empty());
}

TEST(GroupChecks, NamesAndSources) {
  ProxyGroup providersOnly = customGroup(5, "ProvidersOnly", std::nullopt);
  providersOnly.includeAllProviders = true;
  ProxyGroup usesUnknown = customGroup(6, "UsesUnknown", std::nullopt);
  usesUnknown.use = List<std::string>{"ghost"};
  ProxyGroup allProxies = customGroup(7, "AllProxies", std::nullopt);
  allProxies.includeAllProxies = true;

  const auto data = dataOf({customGroup(1, "DIRECT", Names{"REJECT"}), customGroup(2, "GLOBAL"), customGroup(3, "Twin"), customGroup(4, "Twin"), providersOnly,
                            usesUnknown, allProxies, customGroup(8, "", Names{}), customGroup(9, "node")},
                           {"node", "DIRECT"});
  EXPECT_EQ(groupIssues(data, 0), Texts{"CustomIssue.reservedName(name: DIRECT)"});
  EXPECT_EQ(groupIssues(data, 1), Texts{});
  EXPECT_EQ(groupIssues(data, 2), Texts{"CustomIssue.duplicateName(name: Twin)"});
  EXPECT_EQ(groupIssues(data, 3), Texts{"CustomIssue.duplicateName(name: Twin)"});
  EXPECT_EQ(groupIssues(data, 4), Texts{"CustomIssue.noProxySource()"});
  EXPECT_EQ(groupIssues(data, 5), Texts{"CustomIssue.missingProviders(names: [ghost])"});
  EXPECT_EQ(groupIssues(data, 6), Texts{});
  EXPECT_EQ(groupIssues(data, 7), (Texts{"CustomIssue.emptyName()", "CustomIssue.noProxySource()"}));
  EXPECT_EQ(groupIssues(data, 8), Texts{"CustomIssue.duplicateName(name: node)"});

  // Include-all-providers has a source once another group uses a known provider.
  ProxyGroup user = customGroup(10, "User", std::nullopt);
  user.use = List<std::string>{"pp"};
  const auto withUser = dataOf({providersOnly, user});
  EXPECT_EQ(groupIssues(withUser, 0), Texts{});
  // ... but not when that group is the stored form of the one being edited.
  ProxyGroup storedSelf = providersOnly;
  storedSelf.use = List<std::string>{"pp"};
  EXPECT_EQ(texts(collectGroupIssues(providersOnly, dataOf({storedSelf}))), Texts{"CustomIssue.noProxySource()"});
}

TEST(GroupChecks, MembersAndFallbacks) {
  ProxyGroup members = customGroup(1, "Members", Names{"GLOBAL", "node", "lonely", "B", "nothing", "REJECT"});
  auto fallback = [](std::int64_t id, const char* target) {
    ProxyGroup g = customGroup(id, "F" + std::to_string(id));
    g.emptyFallback = target;
    return g;
  };
  const auto data = dataOf({members, customGroup(2, "B", Names{"node"}), fallback(3, "B"), fallback(4, "REJECT"),
                            fallback(5, "node"), fallback(6, "lonely"), fallback(7, "")},
                           {"node", "lonely"});
  // GLOBAL is no rule target; custom proxies count as members whether listed or not.
  EXPECT_EQ(groupIssues(data, 0), Texts{"CustomIssue.missingProxies(names: [GLOBAL, nothing])"});
  EXPECT_EQ(groupIssues(data, 2), Texts{"CustomIssue.invalidEmptyFallback(name: B)"});
  EXPECT_EQ(groupIssues(data, 3), Texts{});
  EXPECT_EQ(groupIssues(data, 4), Texts{});  // listed by some group
  EXPECT_EQ(groupIssues(dataOf({fallback(6, "lonely")}, {"lonely"}), 0),
            Texts{"CustomIssue.invalidEmptyFallback(name: lonely)"});
  EXPECT_EQ(groupIssues(data, 6), Texts{});
}

TEST(GroupChecks, IssueOrder) {
  // X shares its name with a custom proxy, lists a missing member, uses a missing provider,
  // loops through Y, lies on a dialer loop and has an invalid empty fallback.
  ProxyGroup x = customGroup(1, "X", Names{"ghost", "Y", "P"});
  x.use = List<std::string>{"nowhere"};
  x.emptyFallback = "Y";
  const auto data = dataOf({x, customGroup(2, "Y", Names{"X"})}, {"X", "P"}, {{"P", "X"}});
  const Texts expected{
      "CustomIssue.duplicateName(name: X)",
      "CustomIssue.missingProxies(names: [ghost])",
      "CustomIssue.missingProviders(names: [nowhere])",
      "CustomIssue.groupLoop(names: [X, Y, X])",
      "CustomIssue.dialerLoop(proxy: P, target: X)",
      "CustomIssue.invalidEmptyFallback(name: Y)",
  };
  EXPECT_EQ(groupIssues(data, 0), expected);
  // The same group being edited, checked afresh, gives the same list.
  ProxyGroup edited = x;
  edited.icon = "star";
  EXPECT_EQ(texts(collectGroupIssues(edited, data)), expected);
}

TEST(GroupChecks, EditedGroupsAreCheckedAfresh) {
  const auto data = dataOf({customGroup(1, "A", Names{"B"}), customGroup(2, "B", Names{"A"}), customGroup(3, "C", Names{"DIRECT"})});
  EXPECT_EQ(groupIssues(data, 0), Texts{"CustomIssue.groupLoop(names: [A, B, A])"});
  // A no longer lists B, while the stored A still does.
  EXPECT_EQ(texts(collectGroupIssues(customGroup(1, "A", Names{"DIRECT"}), data)), Texts{});
  // C renamed to B: a duplicate of the stored B, and now part of no loop of its own.
  EXPECT_EQ(texts(collectGroupIssues(customGroup(3, "B", Names{"DIRECT"}), data)),
            Texts{"CustomIssue.duplicateName(name: B)"});
  // A new group joining the loop.
  EXPECT_EQ(texts(collectGroupIssues(customGroup(4, "D", Names{"A"}), data)), Texts{});
  // A new name is no rule target of the snapshot yet.
  EXPECT_EQ(texts(collectGroupIssues(customGroup(4, "D", Names{"D"}), data)),
            (Texts{"CustomIssue.missingProxies(names: [D])", "CustomIssue.groupLoop(names: [D, D])"}));
}

Rule rule(std::int64_t id, RuleAction action, std::optional<std::string> content, std::optional<std::string> target) {
  return Rule{.id = id, .ruleAction = action, .content = std::move(content), .ruleTarget = std::move(target)};
}

TEST(RuleChecks, AtMostOneIssueEach) {
  using A = RuleAction;
  ProxyGroup commaGroup = customGroup(1, "A,B");
  const auto data = dataOf({commaGroup, customGroup(2, "Proxy", Names{"listed"})}, {"listed", "unlisted"});
  Rule ruleSet{.id = 9, .ruleAction = A::RULE_SET, .ruleTarget = "Proxy", .ruleProvider = "ads"};
  Rule subRule{.id = 10, .ruleAction = A::SUB_RULE, .content = "(NETWORK,tcp)", .subRule = "sub1"};
  struct Case {
    Rule rule;
    Texts issues;
  };
  const Case cases[] = {
      {rule(1, A::DOMAIN, "a.test", "GLOBAL"), {}},
      {rule(2, A::DOMAIN, "a.test", "Proxy"), {}},
      {rule(3, A::DOMAIN, "a.test", "listed"), {}},
      {rule(4, A::DOMAIN, "a.test", "unlisted"), {"CustomIssue.missingTarget(name: unlisted)"}},
      {rule(5, A::DOMAIN, "a.test", "A,B"), {"CustomIssue.missingTarget(name: A,B)"}},
      {rule(6, A::MATCH, std::nullopt, std::nullopt), {"CustomIssue.missingTarget(name: )"}},
      {rule(7, A::DST_PORT, "80-90-100", "nowhere"), {"CustomIssue.invalidPayload(error: RulePayloadError.numberRange)"}},
      {rule(8, A::DST_PORT, "80,443-445", "DIRECT"), {}},
      {ruleSet, {}},
      {ruleSet.with(&Rule::ruleProvider, "tracking"), {"CustomIssue.missingRuleSet(name: tracking)"}},
      {ruleSet.with(&Rule::ruleProvider, std::nullopt), {"CustomIssue.missingRuleSet(name: )"}},
      {subRule, {"CustomIssue.missingSubRule(name: sub1)"}},
      {subRule.with(&Rule::subRule, std::nullopt), {"CustomIssue.missingSubRule(name: )"}},
      {subRule.with(&Rule::content, "(RULE-SET,tracking)"), {"CustomIssue.missingRuleSet(name: tracking)"}},
      {rule(11, A::AND, "((RULE-SET,ads),(RULE-SET,tracking),(RULE-SET,more))", "DIRECT"),
       {"CustomIssue.missingRuleSet(name: tracking)"}},
      {rule(12, A::NETWORK, "TCP", "DIRECT"), {}},
      {rule(13, A::NETWORK, "icmp", "DIRECT"), {"CustomIssue.invalidPayload(error: RulePayloadError.network)"}},
      {rule(14, A::DSCP, "64", "DIRECT"), {"CustomIssue.invalidPayload(error: RulePayloadError.dscpRange)"}},
      {rule(15, A::DST_PORT, "", "DIRECT"), {}},
  };
  const CustomProfileFacts facts(data);
  for (const auto& c : cases) EXPECT_EQ(texts(facts.ruleIssues(c.rule)), c.issues) << c.rule;
}

TEST(DialerChecks, TargetsAndLoops) {
  // P (listed by G) dials through G; Q (listed) through DIRECT; "lonely" is listed by no group.
  const auto data = dataOf({customGroup(1, "G", Names{"P", "Q"}), customGroup(2, "H", Names{"DIRECT"})}, {"P", "Q", "lonely"},
                           {{"P", "G"}, {"Q", "DIRECT"}});
  const CustomProfileFacts facts(data);
  struct Case {
    const char* proxy;
    std::optional<std::string> target;
    Texts issues;
  };
  const Case cases[] = {
      {"P", std::nullopt, {}},
      {"P", "G", {"CustomIssue.dialerLoop(proxy: P, target: G)"}},  // the stored link
      {"Q", "DIRECT", {}},
      {"Q", "G", {"CustomIssue.dialerLoop(proxy: Q, target: G)"}},  // a target being chosen
      {"Q", "H", {}},
      {"Q", "lonely", {"CustomIssue.missingDialer(name: lonely)"}},
      {"Q", "nothing", {"CustomIssue.missingDialer(name: nothing)"}},
      {"Q", "GLOBAL", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(facts.dialerIssues(c.proxy, c.target)), c.issues) << c.proxy << " via " << c.target.value_or("-");
}

TEST(CustomProxyChecks, Names) {
  auto proxy = [](std::int64_t id, const char* name) {
    return CustomProxy{.id = id, .definition = {{"name", AnyValue(Json(name))}, {"type", AnyValue(Json("ss"))}}};
  };
  const CustomProxy nameless{.id = 9};
  const List<CustomProxy> proxies{proxy(1, "GLOBAL"), proxy(2, "twin"), proxy(3, "twin"), proxy(4, "Proxy"),
                                  proxy(5, "solo"), nameless, proxy(7, "DIRECT")};
  const auto issues = customProxyListIssues(proxies, {{5, "missing cipher"}, {7, "bad"}}, {"Proxy"});
  auto of = [&](std::int64_t id) { return issues.find(id) ? texts(*issues.find(id)) : Texts{}; };
  EXPECT_EQ(of(1), Texts{"CustomIssue.reservedName(name: GLOBAL)"});
  EXPECT_EQ(of(2), Texts{"CustomIssue.duplicateName(name: twin)"});
  EXPECT_EQ(of(3), Texts{"CustomIssue.duplicateName(name: twin)"});
  EXPECT_EQ(of(4), Texts{"CustomIssue.duplicateName(name: Proxy)"});
  EXPECT_EQ(of(5), Texts{"CustomIssue.coreRejected(message: missing cipher)"});
  EXPECT_EQ(of(9), Texts{"CustomIssue.emptyName()"});
  EXPECT_EQ(of(7), (Texts{"CustomIssue.reservedName(name: DIRECT)", "CustomIssue.coreRejected(message: bad)"}));
  EXPECT_EQ(issues.size(), 7u);
}

TEST(FullCheck, CollectsEveryPart) {
  const auto data = dataOf({customGroup(1, "G", Names{"P", "ghost"}), customGroup(2, "Fine", Names{"DIRECT"})}, {"P", "Q"},
                           {{"P", "G"}, {"Q", "G"}});
  const CustomCheckInput input{.data = data,
                               .dialed = {{11, "P"}},
                               .dnsProxies = {"G", "nowhere", "P", "elsewhere"},
                               .ntpProxy = "Q",  // listed by no group
                               .rules = {rule(21, RuleAction::DOMAIN, "a.test", "G"),
                                         rule(22, RuleAction::DOMAIN, "a.test", "Q")}};
  const auto issues = collectCustomProfileIssues(input);
  ASSERT_EQ(issues.proxyGroups.size(), 1u);
  EXPECT_EQ(texts(issues.proxyGroups.at(1)), (Texts{"CustomIssue.missingProxies(names: [ghost])",
                                                    "CustomIssue.dialerLoop(proxy: P, target: G)"}));
  EXPECT_EQ(issues.rules, (Map<std::int64_t, CustomIssues>{{22, {MissingTargetIssue{.name = "Q"}}}}));
  EXPECT_EQ(issues.dialers, (Map<std::int64_t, CustomIssues>{{11, {DialerLoopIssue{.proxy = "P", .target = "G"}}}}));
  EXPECT_EQ(texts(issues.dns), Texts{"CustomIssue.missingProxies(names: [nowhere, elsewhere])"});
  EXPECT_EQ(texts(issues.ntp), Texts{"CustomIssue.missingDialer(name: Q)"});
  EXPECT_EQ(customCheckWork(input), 5);
}

TEST(FullCheck, InputFromTheStoredProfile) {
  auto proxy = [](std::int64_t id, const char* name) {
    return CustomProxy{.id = id, .definition = {{"name", AnyValue(Json(name))}}};
  };
  const auto data = dataOf({customGroup(1, "G", Names{"P", "Q"})}, {"P", "Q", "R"}, {{"P", "G"}, {"R", "G"}});
  const List<CustomProxy> proxies{proxy(1, "P"), proxy(2, "Q"), proxy(3, "R")};

  ProfileOverrides overrides;
  overrides.dns.nameserver = List<std::string>{"https://dns.test/dns-query#P", "https://dns.test/dns-query#nowhere"};
  overrides.dnsOverrideKeys = {DnsOverrideKey::nameserver};
  overrides.ntp.dialerProxy = "ghost";
  overrides.ntpOverrideKeys = {NtpOverrideKey::dialerProxy};

  auto input = customCheckInputOf(data, proxies, {}, overrides);
  EXPECT_EQ(input.dialed, (Map<std::int64_t, std::string>{{1, "P"}}));  // R is listed by no group
  EXPECT_EQ(input.dnsProxies, (Set<std::string>{"P", "nowhere"}));
  EXPECT_FALSE(input.ntpProxy.has_value());  // NTP's switch is not overridden

  overrides.ntp.enable = true;
  overrides.ntpOverrideKeys = {NtpOverrideKey::dialerProxy, NtpOverrideKey::enable};
  overrides.dns.enable = false;
  overrides.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enable};
  input = customCheckInputOf(data, proxies, {}, overrides);
  EXPECT_TRUE(input.dnsProxies.empty());
  EXPECT_EQ(input.ntpProxy, "ghost");
}

TEST(IssueTexts, EnglishFallbacksAndKeys) {
  struct Case {
    CustomIssue issue;
    const char* key;
    const char* english;
  };
  const Case cases[] = {
      {GroupLoopIssue{.names = {"A", "B", "A"}}, "customIssueGroupLoop",
       "Proxy groups reference each other in a loop: A \u203a B \u203a A"},
      {MissingProxiesIssue{.names = {"x", "y"}}, "customIssueMissingProxies",
       "These proxies or policies do not exist: x, y"},
      {DialerLoopIssue{.proxy = "P", .target = "G"}, "customIssueDialerLoop",
       "P dials through G, which leads back to P, so the dial loops"},
      {InvalidPayloadIssue{.error = RulePayloadError::dscpRange}, "invalidDscpContent", "A DSCP mark cannot exceed 63"},
      {MissingTargetIssue{.name = "X"}, "invalidPolicy", "X is an invalid policy"},
      {InvalidFilterIssue{.name = "Filter", .message = "missing )"}, "customIssueInvalidFilter",
       "Filter is not a valid regex: missing )"},
      {EmptyNameIssue{}, "customIssueEmptyName", "The name is empty"},
  };
  for (const auto& c : cases) {
    const auto text = describeCustomIssue(c.issue);
    EXPECT_EQ(text.key, c.key);
    EXPECT_EQ(text.fallback, c.english);
  }
  EXPECT_EQ(describeCustomIssue(GroupLoopIssue{.names = {"A", "B", "A"}}).args,
            List<std::string>{"A \u203a B \u203a A"});
  EXPECT_EQ(describeRuleAction(RuleAction::DOMAIN).key, "ruleActionDomainDesc");
  EXPECT_EQ(describeRuleAction(RuleAction::MATCH).fallback, "Match all requests, no conditions needed");
  EXPECT_EQ(describeRuleAction(RuleAction::PROCESS_NAME_WILDCARD).key, "ruleActionProcessNameWildcardDesc");
}

TEST(Overview, OverrideFlagsFollowTheSwitchesOfTheProfileOrTheDefaults) {
  const ProfileOverrideFlags defaults{.dns = true, .ntp = false, .sniffer = false, .tunSettings = 0};
  EXPECT_EQ(profileOverrideFlags(std::nullopt), defaults);
  EXPECT_EQ(profileOverrideFlags(Profile{.id = 1}), defaults);

  Profile custom{.id = 2, .type = ProfileType::custom};
  custom.overrides.dns.enable = true;  // not among the keys: DNS stays on whatever it holds
  custom.overrides.ntp.enable = true;
  custom.overrides.ntpOverrideKeys = std::vector{NtpOverrideKey::enable};
  custom.overrides.sniffer.enable = true;
  custom.overrides.snifferOverrideKeys = std::vector{SnifferOverrideKey::sniffTls};  // `enable` not overridden
  custom.overrides.tunOverrideKeys = std::vector{TunOverrideKey::mtu, TunOverrideKey::gso};
  EXPECT_EQ(profileOverrideFlags(custom),
            (ProfileOverrideFlags{.dns = true, .ntp = true, .sniffer = false, .tunSettings = 2}));

  custom.overrides.dns.enable = false;
  custom.overrides.dnsOverrideKeys = std::vector{DnsOverrideKey::enable};
  EXPECT_FALSE(profileOverrideFlags(custom).dns);
}

TEST(Overview, CountsOnlyTheDialersOfProxiesThatSomeGroupLists) {
  EXPECT_EQ(customProfileDataSelector(std::nullopt), 0);
  // "a" and "c" are listed; "b" dials but no group lists it; "G" is a group, not a custom proxy.
  const CustomProfileData data =
      dataOf({customGroup(1, "G", Names{"a", "c", "DIRECT"}), customGroup(2, "H", Names{"G"})}, {"a", "b", "c", "d"},
             {{"a", "H"}, {"b", "H"}, {"c", "G"}, {"G", "H"}});
  EXPECT_EQ(customProfileDataSelector(data), 2);
  EXPECT_EQ(customProfileDataSelector(dataOf({customGroup(1, "G")}, {"a"})), 0);
}

}  // namespace
}  // namespace korvel::models
