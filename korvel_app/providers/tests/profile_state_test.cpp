#include "korvel_app/providers/profile_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::CustomIssue;
using models::CustomProxy;
using models::ProxyGroup;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

ProxyGroup profileGroup(std::string name, std::vector<std::string> proxies = {}, std::optional<List<std::string>> use = {}) {
  ProxyGroup g;
  g.name = std::move(name);
  g.proxies = List<std::string>(std::move(proxies));
  g.use = std::move(use);
  return g;
}

CustomProxy proxy(std::int64_t id, std::optional<std::string> name) {
  Map<std::string, AnyValue> definition{{"type", AnyValue(Json("ss"))}};
  if (name) definition = Map<std::string, AnyValue>{{"name", AnyValue(Json(*name))}, {"type", AnyValue(Json("ss"))}};
  return CustomProxy{.id = id, .definition = definition, .order = {}, .emptyOptions = {}};
}

models::Profile profile(std::int64_t id, models::ExtendType extendType = models::ExtendType::standard) {
  models::Profile p;
  p.id = id;
  p.extendType = extendType;
  return p;
}

TEST(ProfileState, TheListCarriesTheCurrentIdAndEachProfileItsExtensionType) {
  ProviderContainer container({profilesProvider.overrideWithBuild([](Ref, Profiles&) {
    return List<models::Profile>{profile(1), profile(2, models::ExtendType::script)};
  })});
  EXPECT_EQ(container.read(profilesStateProvider).currentProfileId, std::nullopt);
  EXPECT_EQ(container.read(currentProfileProvider), std::nullopt);
  container.read(currentProfileIdProvider.notifier())->setValue(2);
  EXPECT_EQ(container.read(profilesStateProvider).profiles.size(), 2u);
  EXPECT_EQ(container.read(profilesStateProvider).currentProfileId, 2);
  EXPECT_EQ(container.read(currentProfileProvider)->id, 2);
  EXPECT_EQ(container.read(extendTypeProvider(2)), models::ExtendType::script);
  EXPECT_EQ(container.read(extendTypeProvider(9)), models::ExtendType::standard);
}

TEST(ClashConfigProvider, AsksTheCoreForTheOutboundsOfAllButCustomProfiles) {
  auto core = std::make_shared<core::testing::FakeCoreHandler>();
  models::Profile custom = profile(2);
  custom.type = models::ProfileType::custom;
  ProviderContainer container(
      {profilesProvider.overrideWithBuild(
           [custom](Ref, Profiles&) { return List<models::Profile>{profile(1), custom}; }),
       coreHandlerProvider.overrideWithBuild(
           [core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })});
  core->answer(core::CoreMethod::profileOutbounds,
               R"({"proxies":[{"name":"a","type":"ss"}],"proxy-groups":[{"name":"G","type":"select","proxies":["a"]}],
                   "rules":["MATCH,G"],"rule-providers":{"ads":{}}})");

  auto sub = container.listen(clashConfigProvider(1), [](const auto&) {});
  const models::ClashConfig config = runUntilComplete(container.read(clashConfigProvider(1).future()));
  ASSERT_EQ(config.proxyGroups.size(), 1u);
  EXPECT_EQ(config.proxyGroups[0].name, "G");
  EXPECT_EQ(config.rules.size(), 1u);
  EXPECT_EQ(config.proxies.size(), 1u);
  EXPECT_EQ(config.ruleProviders, (List<std::string>{"ads"}));
  const auto* call = core->last(core::CoreMethod::profileOutbounds);
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->arguments["path"].get<std::string>().ends_with("/profiles/1.yaml")) << call->arguments.dump();

  auto customSub = container.listen(clashConfigProvider(2), [](const auto&) {});
  EXPECT_EQ(runUntilComplete(container.read(clashConfigProvider(2).future())), models::ClashConfig{});
  EXPECT_EQ(core->count(core::CoreMethod::profileOutbounds), 1u);

  // A summary that does not decode fails the value.
  core->answer(R"({"rules":"MATCH,G"})");
  auto badSub = container.listen(clashConfigProvider(3), [](const auto&) {});
  EXPECT_ANY_THROW((void)runUntilComplete(container.read(clashConfigProvider(3).future())));
}

// The database lists fed by hand.
class CustomStateTest : public ::testing::Test {
 protected:
  CustomStateTest()
      : container({proxyGroupsProvider(7).overrideWithBuild([this](Ref, ProxyGroups&) { return groups.stream(); }),
                   customProxiesProvider.overrideWithBuild([this](Ref, CustomProxies&) { return proxies.stream(); }),
                   proxyDialersProvider(7).overrideWithBuild([this](Ref, ProxyDialers&) { return dialers.stream(); }),
                   clashProvidersProvider.overrideWithBuild([this](Ref, ClashProviders&) { return providers.stream(); }),
                   customGroupNamesProvider.overrideWithBuild([this](Ref) { return groupNames.stream(); }),
                   profilesProvider.overrideWithBuild([](Ref, Profiles&) { return List<models::Profile>{}; }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {}

  void loadProfile() {
    groups.add(List<ProxyGroup>{profileGroup("Out", {"hk"})});
    proxies.add(List<CustomProxy>{proxy(1, "hk"), proxy(2, "jp")});
    dialers.add(DialerTargets{});
    providers.add(List<models::ClashProvider>{});
    async::drainMicrotasks();
  }
  bool targetValid(const std::string& name) { return container.read(customProfileTargetIsValidProvider({7, name})); }

  async::StreamController<List<ProxyGroup>> groups;
  async::StreamController<List<CustomProxy>> proxies;
  async::StreamController<DialerTargets> dialers;
  async::StreamController<List<models::ClashProvider>> providers;
  async::StreamController<Set<std::string>> groupNames;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  ProviderContainer container;
};

TEST_F(CustomStateTest, PickersAcceptEverythingUntilTheProfileHasLoaded) {
  auto sub = container.listen(customProfileDataProvider(7), [](const auto&) {});
  EXPECT_EQ(container.read(customProfileDataProvider(7)), std::nullopt);
  EXPECT_TRUE(targetValid("nowhere"));
  EXPECT_TRUE(container.read(customProfileRuleProviderIsValidProvider({7, "nowhere"})));
  EXPECT_TRUE(container.read(customProfileProxyProviderIsValidProvider({7, "nowhere"})));

  loadProfile();
  ASSERT_TRUE(container.read(customProfileDataProvider(7)));
  struct Case {
    std::string target;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"GLOBAL", true},
                                         {"Out", true},
                                         {"DIRECT", true},
                                         {"hk", true},
                                         {"jp", false},  // no group lists it
                                         {"nowhere", false},
                                         {"Out,x", false}}) {
    EXPECT_EQ(targetValid(c.target), c.valid) << c.target;
  }
  EXPECT_FALSE(container.read(customProfileRuleProviderIsValidProvider({7, "nowhere"})));
  EXPECT_FALSE(container.read(customProfileProxyProviderIsValidProvider({7, "nowhere"})));
}

TEST_F(CustomStateTest, CustomProxyIssuesCombineNamesAndTheCoresVerdicts) {
  // The core rejects the second definition it is asked about.
  core->answer(core::CoreMethod::proxyValidate, R"([{"index":1,"message":"bad cipher"}])");
  auto sub = container.listen(customProxyListIssuesProvider, [](const auto&) {});
  proxies.add(List<CustomProxy>{proxy(1, "GLOBAL"), proxy(2, std::nullopt), proxy(3, "dup"), proxy(4, "dup"),
                                proxy(5, "Out"), proxy(6, "fine")});
  groupNames.add(Set<std::string>{"Out", "GLOBAL"});
  processEventsUntil([&] { return container.read(customProxyCoreErrorsProvider).isData(); }, kSafetyTimeout);
  using models::CoreRejectedIssue, models::DuplicateNameIssue, models::EmptyNameIssue, models::ReservedNameIssue;
  EXPECT_EQ(container.read(customProxyListIssuesProvider),
            (Map<std::int64_t, models::CustomIssues>{
                {1, {ReservedNameIssue{"GLOBAL"}}},
                {2, {EmptyNameIssue{}, CoreRejectedIssue{"bad cipher"}}},
                {3, {DuplicateNameIssue{"dup"}}},
                {4, {DuplicateNameIssue{"dup"}}},
                {5, {DuplicateNameIssue{"Out"}}}}));
  EXPECT_EQ(core->count(core::CoreMethod::proxyValidate), 1u);

  // Known definitions keep their verdicts; only the new one is asked about.
  core->answer(core::CoreMethod::proxyValidate, "[]");
  proxies.add(List<CustomProxy>{proxy(2, std::nullopt), proxy(7, "new")});
  async::drainMicrotasks();
  processEventsUntil([&] { return core->count(core::CoreMethod::proxyValidate) == 2 &&
                                  container.read(customProxyCoreErrorsProvider).isData(); },
                     kSafetyTimeout);
  EXPECT_EQ(core->last(core::CoreMethod::proxyValidate)->arguments["proxies"].size(), 1u);
  EXPECT_EQ(container.read(customProxyListIssuesProvider),
            (Map<std::int64_t, models::CustomIssues>{{2, {EmptyNameIssue{}, CoreRejectedIssue{"bad cipher"}}}}));
}

TEST(EditingScopes, ARecordProviderReadOutsideItsScopeFails) {
  ProviderContainer container;
  struct Case {
    std::string name;
    std::function<void()> read;
  };
  const std::vector<Case> cases = {
      {"proxyGroupProvider", [&] { container.read(proxyGroupProvider); }},
      {"customProxyProvider", [&] { container.read(customProxyProvider); }},
      {"ruleProvider", [&] { container.read(ruleProvider); }},
      {"proxyProviderOptionsProvider", [&] { container.read(proxyProviderOptionsProvider); }},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.name << " was read";
    } catch (const container::StateError& error) {
      EXPECT_EQ(std::string(error.what()), c.name + " must be overridden before it is read");
    }
  }
  ProviderContainer scope({ruleProvider.overrideWithBuild([](Ref, RuleProvider&) { return models::Rule{}; })});
  EXPECT_EQ(scope.read(ruleProvider), models::Rule{});
}

}  // namespace
}  // namespace korvel::providers
