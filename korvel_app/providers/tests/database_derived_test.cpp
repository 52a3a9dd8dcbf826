#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {
namespace {

TEST_F(ProfilesTest, ProfilesServeAsProxyProvidersByTheirShownName) {
  load({1, 2, 3, 4});
  auto named = [](std::string label, std::string url) {
    return [label, url](Profile p) {
      p.type = models::ProfileType::url;
      p.label = label;
      p.url = url;
      return p;
    };
  };
  profiles().updateProfile(1, named("  ", "https://sub.example.com/a"));
  profiles().updateProfile(2, named("sub.example.com", ""));
  profiles().updateProfile(3, named("", ""));
  // Profile 4 stays custom and is no provider.
  EXPECT_EQ(container.read(profileProvidersProvider),
            (Map<std::string, std::int64_t>{{"sub.example.com", 2}, {"3", 3}}));
  EXPECT_EQ(container.read(appProviderNamesProvider(models::ProviderKind::proxy)),
            (Set<std::string>{"sub.example.com", "3"}));
  EXPECT_EQ(container.read(profileProvider(4))->type, models::ProfileType::custom);
  EXPECT_EQ(container.read(profileProvider(9)), std::nullopt);
  drain();
}

TEST_F(RenameTest, CustomProfileDataFollowsTheTablesOnceEverythingHasLoaded) {
  const ProxyProviderCheck unknown{.profileId = 1, .name = std::string("nowhere")};
  auto keepData = container.listen(customProfileDataProvider(1), [](const auto&) {});
  auto keepCheck = container.listen(customProfileProxyProviderIsValidProvider(unknown), [](const auto&) {});
  // Nothing has loaded yet: no data, and every provider name passes.
  EXPECT_EQ(container.read(customProfileDataProvider(1)), std::nullopt);
  EXPECT_TRUE(container.read(customProfileProxyProviderIsValidProvider(unknown)));

  processEventsUntil([&] { return container.read(customProfileDataProvider(1)).has_value(); },
                     korvel::testing::kSafetyTimeout);
  const auto data = *container.read(customProfileDataProvider(1));
  EXPECT_EQ(data.proxyGroups.size(), 2u);
  EXPECT_EQ(data.ruleTargets, (Set<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE",
                                                 "G", "H"}));
  EXPECT_EQ(data.proxies, (Set<std::string>{"p1", "p2"}));
  EXPECT_EQ(data.dialers, (Map<std::string, std::string>{{"p2", "p1"}}));
  EXPECT_FALSE(container.read(customProfileProxyProviderIsValidProvider(unknown)));
  EXPECT_EQ(container.read(customGroupNamesProvider).hasValue(), false);
  auto keepNames = container.listen(customGroupNamesProvider, [](const auto&) {});
  EXPECT_EQ(waitForData(customGroupNamesProvider), (Set<std::string>{"G", "H", "p1"}));
}

TEST_F(NotifierTest, ReferencedProvidersAreListedOnceInFirstSeenOrder) {
  await(insertProfile(1));
  for (std::int64_t id : {1, 2}) {
    models::ProxyGroup group;
    group.profileId = 1;
    group.id = id;
    group.name = "g" + std::to_string(id);
    group.use = id == 1 ? List<std::string>{"sub", "sub"} : List<std::string>{"other", "sub"};
    group.order = "a" + std::to_string(id);
    await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  }
  models::Rule ruleSet{.id = 5, .profileId = 1, .ruleAction = models::RuleAction::RULE_SET, .content = {},
                       .ruleTarget = std::string("DIRECT")};
  ruleSet.ruleProvider = "rs2";
  await(db().rulesDao().upsertRule(ruleSet));
  auto overrides = models::ProfileOverrides();
  overrides.dnsOverrideKeys = Set<models::DnsOverrideKey>{models::DnsOverrideKey::nameserverPolicy};
  overrides.dns.nameserverPolicy = Map<std::string, std::string>{{"rule-set:rs1,rs2", "1.1.1.1"}};
  auto keepProfiles = container.listen(profilesProvider, [](const auto&) {});
  processEventsUntil([&] { return container.read(profilesProvider).size() == 1; }, korvel::testing::kSafetyTimeout);
  container.read(profilesProvider.notifier())->updateProfile(1, [&](Profile p) {
    p.overrides = overrides;
    return p;
  });
  auto keep = container.listen(customReferencedProvidersProvider(1), [](const auto&) {});
  // The rule's name first, then the overrides' names not yet listed.
  const ReferencedProviders expected{.proxy = {"sub", "other"}, .rule = {"rs2", "rs1"}};
  processEventsUntil([&] { return container.read(customReferencedProvidersProvider(1)) == expected; },
                     korvel::testing::kSafetyTimeout);
  EXPECT_EQ(container.read(customReferencedProvidersProvider(1)), expected);
  drain();
}

TEST_F(NotifierTest, CustomProxyIssuesCombineNamesAndTheCoresVerdicts) {
  core->answer(core::CoreMethod::proxyValidate, R"([{"index": 0, "message": "bad cipher"}])");
  await(insertProfile(1));
  models::ProxyGroup group;
  group.profileId = 1;
  group.id = 1;
  group.name = "GLOBAL";
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  group.id = 2;
  group.name = "taken";
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  const std::vector<std::pair<std::int64_t, std::string>> proxies = {
      {1, "ok"}, {2, "GLOBAL"}, {3, "twin"}, {4, "twin"}, {5, "taken"}};
  for (const auto& [id, name] : proxies) {
    models::CustomProxy proxy{.id = id, .definition = {{"name", AnyValue(name)}, {"type", AnyValue(std::string("ss"))}}};
    await(db().customProxiesDao().upsertProxy("a" + std::to_string(id), proxy));
  }
  auto keep = container.listen(customProxyListIssuesProvider, [](const auto&) {});
  const Map<std::int64_t, models::CustomIssues> expected{
      {1, {models::CoreRejectedIssue{"bad cipher"}}},
      {2, {models::ReservedNameIssue{"GLOBAL"}}},
      {3, {models::DuplicateNameIssue{"twin"}}},
      {4, {models::DuplicateNameIssue{"twin"}}},
      {5, {models::DuplicateNameIssue{"taken"}}}};
  processEventsUntil([&] { return container.read(customProxyListIssuesProvider) == expected; },
                     korvel::testing::kSafetyTimeout);
  EXPECT_EQ(container.read(customProxyListIssuesProvider), expected);
  // The twins share a definition: the core is asked about each definition once.
  EXPECT_EQ(core->count(core::CoreMethod::proxyValidate), 1u);
  EXPECT_EQ(core->last(core::CoreMethod::proxyValidate)->arguments["proxies"].size(), 4u);
}

}  // namespace
}  // namespace korvel::providers::testing
