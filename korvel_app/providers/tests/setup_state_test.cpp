#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/profile_state.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using database::testing::DbTest;
using korvel::testing::processEventsUntil;
using models::Profile;
using models::ProfileType;
using models::SetupState;

// The setup state read from a database on a temporary file.
class SetupStateTest : public DbTest {
 protected:
  SetupStateTest()
      : container({databaseBindingProvider.overrideWithBuild([this](Ref) { return DatabaseBinding{.db = &db()}; }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {}

  void store(const std::vector<Profile>& profiles) {
    for (const auto& p : profiles) {
      auto writing = db().insertOnConflictUpdate(db().profiles(), database::toCompanion(p));
      await(std::move(writing));
    }
    container.read(profilesProvider);
    processEventsUntil([&] { return container.read(profilesProvider).size() == profiles.size(); },
                       korvel::testing::kSafetyTimeout);
  }

  SetupState stateOf(std::optional<std::int64_t> id) {
    return await(readSetupState(container, id));
  }

  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  ProviderContainer container;
};

TEST_F(SetupStateTest, ACustomProfileCarriesItsRowsAndTheSharedOnes) {
  Profile custom = profile(1, ProfileType::custom);
  custom.lastUpdateDate = DateTime::fromSecondsSinceEpoch(1'700'000'000);  // stored in whole seconds
  custom.matchTarget = "ignored";
  custom.overrides.tunOverrideKeys = {models::TunOverrideKey::mtu};
  custom.overrides.tun.mtu = 1400;
  Profile subscription = profile(2, ProfileType::url);
  subscription.label = "Sub";
  store({custom, subscription});
  await(insertRule(11, 1, models::RuleAction::DOMAIN, "a.com", "G"));
  await(insertRule(12, std::nullopt));  // a global added rule: not a custom profile's
  const List<models::ProxyGroup> groups{
      models::ProxyGroup{.profileId = 1, .id = 21, .name = "G", .proxies = List<std::string>{"A"}, .order = "a0"}};
  const List<models::CustomProxy> proxies{models::CustomProxy{
      .id = 31, .definition = Map<std::string, AnyValue>{{"name", AnyValue(Json("A"))}}, .order = "a0"}};
  const List<models::ClashProvider> providers{
      models::ClashProvider{.id = 41, .label = "ads", .url = "https://x/ads", .behavior = models::RuleProviderBehavior::domain,
                            .format = models::RuleProviderFormat::yaml, .order = 0}};
  await(db().batch([&](database::Batch& b) {
    db().proxyGroupsDao().putAll(b, groups);
    db().customProxiesDao().putAll(b, proxies);
    db().clashProvidersDao().putAll(b, providers);
    db().proxyDialersDao().putAll(b, {models::ProxyDialer{.profileId = 1, .proxyId = 31, .target = "G"}});
  }));
  auto keepPatch = container.listen(patchClashConfigProvider, [](auto&&...) {});
  container.read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.tunOverrideKeys = {models::TunOverrideKey::strictRoute};
    patch.tunOverride.strictRoute = true;
    return patch;
  });

  const SetupState state = stateOf(1);
  EXPECT_EQ(state.profileId, 1);
  EXPECT_EQ(state.profileLastUpdateDate, 1'700'000'000'000);
  EXPECT_EQ(state.profileType, ProfileType::custom);
  ASSERT_EQ(state.rules.size(), 1u);
  EXPECT_EQ(state.rules[0].id, 11);
  EXPECT_EQ(state.proxyGroups, groups);
  EXPECT_TRUE(state.addedRules.empty());
  EXPECT_EQ(state.overrides.tunOverrideKeys,
            (Set<models::TunOverrideKey>{models::TunOverrideKey::strictRoute, models::TunOverrideKey::mtu}));
  EXPECT_EQ(state.overrides.tun.mtu, 1400);
  EXPECT_TRUE(state.overrides.tun.strictRoute);
  EXPECT_EQ(state.clashProviders, providers);
  EXPECT_EQ(state.profileProviders, (Map<std::string, std::int64_t>{{"Sub", 2}}));
  EXPECT_EQ(state.appProxies, proxies);
  EXPECT_EQ(state.proxyDialers, (Map<std::int64_t, std::string>{{31, "G"}}));
  EXPECT_FALSE(state.matchTarget);
  EXPECT_FALSE(state.script);
}

TEST_F(SetupStateTest, AStandardProfileCarriesItsAddedRulesAndMatchTargetOnly) {
  Profile standard = profile(2, ProfileType::url);
  standard.matchTarget = "Proxy";
  store({standard});
  await(insertRule(11, 2));
  await(insertRule(12, std::nullopt));
  await(db().rulesDao().disableRule(2, 12));
  await(insertRule(13, std::nullopt));

  const SetupState state = stateOf(2);
  std::vector<std::int64_t> added;
  for (const auto& rule : state.addedRules) added.push_back(rule.id);
  EXPECT_EQ(added, (std::vector<std::int64_t>{11, 13}));
  EXPECT_EQ(state.matchTarget, "Proxy");
  EXPECT_TRUE(state.rules.empty());
  EXPECT_TRUE(state.profileProviders.empty());
  EXPECT_EQ(state.overrides, models::ProfileOverrides::fromPatch(container.read(patchClashConfigProvider)));

  const SetupState none = stateOf(std::nullopt);
  EXPECT_EQ(none, (SetupState{.overrides = state.overrides}));
}

TEST_F(SetupStateTest, AScriptProfileCarriesItsStoredScript) {
  const models::Script script{.id = 5, .label = "s", .lastUpdateTime = DateTime::fromSecondsSinceEpoch(1)};
  await(db().batch([&](database::Batch& b) { db().scriptsDao().putAll(b, {script}); }));
  Profile scripted = profile(3, ProfileType::file);
  scripted.extendType = models::ExtendType::script;
  scripted.scriptId = 5;
  scripted.matchTarget = "ignored";
  store({scripted});
  await(insertRule(12, std::nullopt));

  const SetupState state = stateOf(3);
  EXPECT_EQ(state.script, script);
  EXPECT_TRUE(state.addedRules.empty());
  EXPECT_FALSE(state.matchTarget);
}

TEST_F(SetupStateTest, AChangeOfThePatchsOverrideSettingsRebuildsIt) {
  store({profile(2, ProfileType::url)});
  std::vector<SetupState> seen;
  auto watching = container.listen(setupStateProvider(2), [&](const container::AsyncValue<SetupState>& value) {
    if (const auto* state = value.valueOrNull()) seen.push_back(*state);
  });
  processEventsUntil([&] { return seen.size() == 1; }, korvel::testing::kSafetyTimeout);
  container.read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.dnsOverrideKeys = {models::DnsOverrideKey::ipv6};
    return patch;
  });
  EXPECT_TRUE(processEventsUntil(
      [&] { return seen.back().overrides.dnsOverrideKeys == Set<models::DnsOverrideKey>{models::DnsOverrideKey::ipv6}; },
      korvel::testing::kSafetyTimeout));
}

}  // namespace
}  // namespace korvel::providers
