#include "korvel_app/providers/actions/clash_providers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

namespace fs = std::filesystem;
using models::ClashProvider;
using models::RuleProviderBehavior;
using models::RuleProviderFormat;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The action over a database, a fake core and the current custom profile 1, whose rule
// "RULE-SET,ads,REJECT" uses the provider "ads".
class ClashProvidersActionTest : public ActionsTestOn<database::testing::DbTest> {
 protected:
  void SetUp() override {
    await(insertProfile(1, models::ProfileType::custom));
    await(db().rulesDao().upsertRule(models::Rule::parse("RULE-SET,ads,REJECT", 10), 1));
    keepProfiles = container().listen(profilesProvider, [](const auto&) {});
    settle([&] { return container().read(profilesProvider).size() == 1; });
    container().read(currentProfileIdProvider.notifier())->setValue(1);
    core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "classical", "format": "yaml"})");
  }

  std::shared_ptr<ClashProvidersAction> action() { return container().read(clashProvidersActionProvider.notifier()); }
  std::string data() const { return dataDir.path().toStdString(); }

  // Stores the provider as it stands before the test changes it.
  void store(const ClashProvider& provider) {
    await(db().insertOnConflictUpdate(db().clashProviders(), database::toCompanion(provider)));
  }
  ClashProvider put(const ClashProvider& provider, PutProviderOptions options = {}) {
    return finish(action()->putProvider(provider, std::move(options)));
  }
  // How many re-applies ran: a pending debounce timer is the re-apply the last call
  // scheduled, which then runs.
  int reapplies() {
    if (clock.pendingTimerCount() > 0) {
      // The application ends with the groups read again.
      const std::size_t before = core->count(CoreMethod::providerList);
      clock.advance(10s);
      settle([&] { return core->count(CoreMethod::providerList) > before; });
    }
    return builds;
  }

  ClashProvider ads{.id = 5, .label = "ads", .url = "https://rules.example/ads.yaml",
                    .behavior = RuleProviderBehavior::classical, .format = RuleProviderFormat::yaml, .order = 0};
  Subscription keepProfiles;
};

TEST_F(ClashProvidersActionTest, AnUnchangedUrlFetchesNothingAndReappliesOnlyForAUser) {
  store(ads);
  auto renamed = ads;
  renamed.label = "ads-2";
  EXPECT_EQ(put(renamed, {.previous = ads}), renamed);
  EXPECT_EQ(core->count(CoreMethod::ruleSetCompile), 0u);
  EXPECT_EQ(core->count(CoreMethod::providerUpdate), 0u);
  EXPECT_EQ(reapplies(), 1);  // the old label is used
  EXPECT_EQ(rawOne("SELECT label FROM clash_providers WHERE id = 5"), "ads-2");

  auto other = ads;
  other.id = 6;
  other.label = "other";
  store(other);
  put(other, {.previous = other});
  EXPECT_EQ(reapplies(), 1);  // nobody uses it
}

TEST_F(ClashProvidersActionTest, ARefreshReloadsAUsedProviderOrFallsBackToAForcedReapply) {
  store(ads);
  EXPECT_EQ(put(ads, {.previous = ads, .refresh = true}), ads);
  ASSERT_NE(core->last(CoreMethod::ruleSetCompile), nullptr);
  EXPECT_EQ(core->last(CoreMethod::ruleSetCompile)->arguments,
            (Json{{"name", ads.fileName()}, {"url", "https://rules.example/ads.yaml"}}));
  ASSERT_NE(core->last(CoreMethod::providerUpdate), nullptr);
  EXPECT_EQ(core->last(CoreMethod::providerUpdate)->arguments, (Json{{"name", "ads"}}));
  EXPECT_EQ(reapplies(), 0);

  core->fail(CoreMethod::providerUpdate, coreFailure(CoreErrorCode::transportDisconnected, "gone"));
  put(ads, {.previous = ads, .refresh = true});
  EXPECT_EQ(reapplies(), 1);
}

TEST_F(ClashProvidersActionTest, AFailedFetchLeavesTheFilesAndTheRecordAsTheyWere) {
  auto domains = ads;
  domains.behavior = RuleProviderBehavior::domain;
  store(domains);
  const std::string file = domains.filePath(data());
  writeAll(file, "payload:\n  - a.example\n");
  writeAll(models::compiledRuleSetPath(file), std::string("\x01\x02mrs", 5));
  core->fail(CoreMethod::ruleSetCompile,
             coreFailure(CoreErrorCode::requestBadResponse, "503 Service Unavailable from rules.example"));
  EXPECT_THROW(put(domains, {.previous = domains, .refresh = true}), CoreMethodException);
  EXPECT_EQ(readAll(file), "payload:\n  - a.example\n");
  EXPECT_EQ(readAll(models::compiledRuleSetPath(file)), std::string("\x01\x02mrs", 5));
  EXPECT_EQ(rawOne("SELECT behavior FROM clash_providers WHERE id = 5"), "domain");
  EXPECT_EQ(reapplies(), 0);
}

TEST_F(ClashProvidersActionTest, ANewUrlFetchesUnderTheNewKeyAndDropsTheOldFiles) {
  store(ads);
  const std::string oldFile = ads.filePath(data());
  writeAll(oldFile, "payload: []");
  writeAll(models::compiledRuleSetPath(oldFile), "compiled");
  auto moved = ads;
  moved.url = "https://mirror.example/ads.yaml";
  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "domain", "format": "text"})");
  const ClashProvider stored = put(moved, {.previous = ads});
  EXPECT_EQ(stored.behavior, RuleProviderBehavior::domain);
  EXPECT_EQ(stored.format, RuleProviderFormat::text);
  EXPECT_NE(moved.fileName(), ads.fileName());
  EXPECT_EQ(core->last(CoreMethod::ruleSetCompile)->arguments["name"], moved.fileName());
  EXPECT_FALSE(fs::exists(oldFile));
  EXPECT_FALSE(fs::exists(models::compiledRuleSetPath(oldFile)));
  EXPECT_EQ(reapplies(), 1);
  EXPECT_EQ(rawOne("SELECT behavior FROM clash_providers WHERE id = 5"), "domain");
}

TEST_F(ClashProvidersActionTest, ContentReplacesTheFilesOnlyOnceTheCoreReadsIt) {
  const ClashProvider local{.id = 7, .label = "mine"};
  store(local);
  const std::string file = local.filePath(data());
  const std::string compiled = models::compiledRuleSetPath(file);

  // A domain set is read compiled: the core's output takes the compiled file's place.
  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "domain", "format": "yaml"})");
  writeAll(file + ".new.mrs", "mrs bytes");
  ClashProvider stored = put(local, {.content = "payload: [a.example]"});
  EXPECT_EQ(core->last(CoreMethod::ruleSetCompile)->arguments, (Json{{"name", local.fileName() + ".new"}, {"url", ""}}));
  EXPECT_EQ(readAll(file), "payload: [a.example]");
  EXPECT_EQ(readAll(compiled), "mrs bytes");
  EXPECT_TRUE(stored.storedConverted());

  // Classical rules are read as they are: no compiled file stays.
  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "classical", "format": "yaml"})");
  stored = put(stored, {.content = "payload: [DOMAIN,a.example]"});
  EXPECT_EQ(readAll(file), "payload: [DOMAIN,a.example]");
  EXPECT_FALSE(fs::exists(compiled));

  // Content the core refuses changes nothing and leaves no temporary file.
  core->fail(CoreMethod::ruleSetCompile, coreFailure(CoreErrorCode::ruleSetEmpty, "the rule set has no usable entries"));
  EXPECT_THROW(put(stored, {.content = "# nothing"}), CoreMethodException);
  EXPECT_EQ(readAll(file), "payload: [DOMAIN,a.example]");
  EXPECT_FALSE(fs::exists(file + ".new"));
  EXPECT_FALSE(fs::exists(file + ".new.mrs"));
  EXPECT_EQ(rawOne("SELECT behavior FROM clash_providers WHERE id = 7"), "classical");

  // A compiled form the core did not leave behind is a failure too.
  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "ipcidr", "format": "text"})");
  EXPECT_THROW(put(stored, {.content = "1.2.3.0/24"}), std::runtime_error);
  EXPECT_EQ(readAll(file), "payload: [DOMAIN,a.example]");
  EXPECT_FALSE(fs::exists(file + ".new"));
}

TEST_F(ClashProvidersActionTest, AProviderDeletedDuringItsRefreshIsNotWrittenBack) {
  store(ads);
  auto keepList = container().listen(clashProvidersProvider, [](const auto&) {});
  settle([&] { return container().read(clashProvidersProvider.notifier())->currentValue().size() == 1; });
  core->hold(CoreMethod::ruleSetCompile);
  korvel::testing::TaskProbe<ClashProvider> refreshing(action()->putProvider(ads, {.previous = ads, .refresh = true}));
  settle([&] { return core->count(CoreMethod::ruleSetCompile) == 1; });
  container().read(clashProvidersProvider.notifier())->remove(ads.id);
  writeAll(ads.filePath(data()), "fetched meanwhile");
  core->release(CoreMethod::ruleSetCompile);
  settle([&] { return refreshing.done(); });
  EXPECT_EQ(refreshing.get(), ads);
  EXPECT_FALSE(fs::exists(ads.filePath(data())));
  settle([&] { return rawOne("SELECT count(*) FROM clash_providers") == "0"; });
  EXPECT_EQ(core->count(CoreMethod::providerUpdate), 0u);
}

TEST_F(ClashProvidersActionTest, ProviderUseIsReadFromGroupsRulesAndOverrides) {
  await(db().batch([&](database::Batch& b) {
    db().proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = 1, .id = 21, .name = "G",
                                                        .proxies = List<std::string>{"hk"},
                                                        .use = List<std::string>{"Sub"}, .order = "a0"}});
  }));
  auto uses = [&](models::ProviderKind kind, Set<std::string> names) {
    return finish(customProfileUsesProviders(container(), 1, kind, names));
  };
  EXPECT_TRUE(uses(models::ProviderKind::proxy, {"Sub"}));
  EXPECT_FALSE(uses(models::ProviderKind::proxy, {"ads"}));
  EXPECT_TRUE(uses(models::ProviderKind::rule, {"ads", "x"}));
  EXPECT_FALSE(uses(models::ProviderKind::rule, {"Sub"}));

  container().read(profilesProvider.notifier())->updateProfile(1, [](const models::Profile& p) {
    auto next = p;
    next.overrides.dnsOverrideKeys = {models::DnsOverrideKey::nameserverPolicy};
    next.overrides.dns.nameserverPolicy = {{"rule-set:cn", "223.5.5.5"}};
    return next;
  });
  EXPECT_TRUE(uses(models::ProviderKind::rule, {"cn"}));

  finish(action()->reapplyIfGroupsUseProxies({"jp"}));
  EXPECT_EQ(reapplies(), 0);
  finish(action()->reapplyIfGroupsUseProxies({"hk"}));
  EXPECT_EQ(reapplies(), 1);
}

TEST(NewClashProvider, IsClassicalYamlWithAFreshIdAndTheGivenUrlOrNone) {
  const ClashProvider bare = newClashProvider("ads");
  EXPECT_EQ(bare.label, "ads");
  EXPECT_EQ(bare.url, "");
  EXPECT_EQ(bare.behavior, RuleProviderBehavior::classical);
  EXPECT_EQ(bare.format, RuleProviderFormat::yaml);
  const ClashProvider linked = newClashProvider("cn", "https://rules.example/cn.yaml");
  EXPECT_EQ(linked.url, "https://rules.example/cn.yaml");
  EXPECT_NE(linked.id, bare.id);
  EXPECT_GT(bare.id, 0);
}

// The core's copy of a stored remote rule provider is found by its file. Updating that copy
// fetches the stored provider again: unchanged, the core reloads its copy; changed, the record
// is stored anew and the profile applied again, and the core is not asked.
TEST_F(ClashProvidersActionTest, TheCoresCopyOfAStoredProviderIsUpdatedThroughTheStoredOne) {
  store(ads);
  ClashProvider local{.id = 6, .label = "local", .behavior = RuleProviderBehavior::classical,
                      .format = RuleProviderFormat::yaml, .order = 1};
  store(local);
  const models::ExternalProvider copy{.name = "ads", .type = "Rule", .path = ads.corePath(data()), .count = 1,
                                      .vehicleType = "File", .updateAt = DateTime::fromSecondsSinceEpoch(1)};
  EXPECT_EQ(finish(action()->storedRuleProviderOf(copy)), ads);
  const auto with = [&](auto change) {
    models::ExternalProvider changed = copy;
    change(changed);
    return changed;
  };
  for (const models::ExternalProvider& other :
       {with([](auto& p) { p.type = "Proxy"; }), with([](auto& p) { p.vehicleType = "HTTP"; }),
        with([](auto& p) { p.path.reset(); }), with([&](auto& p) { p.path = ads.corePath(data()) + ".mrs"; }),
        with([&](auto& p) { p.path = local.corePath(data()); })}) {
    EXPECT_FALSE(finish(action()->storedProviderFor(other))) << other.type << " " << other.vehicleType;
  }

  auto proxies = container().read(proxiesActionProvider.notifier());
  core->answer(CoreMethod::providerGet, "null");
  finish(proxies->updateProvider(copy));
  EXPECT_EQ(core->count(CoreMethod::ruleSetCompile), 1u);
  EXPECT_EQ(core->count(CoreMethod::providerUpdate), 1u);
  EXPECT_EQ(reapplies(), 0);

  core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "domain", "format": "yaml"})");
  finish(proxies->updateProvider(copy));
  EXPECT_EQ(core->count(CoreMethod::ruleSetCompile), 2u);
  EXPECT_EQ(core->count(CoreMethod::providerUpdate), 1u) << "the applied profile brings the new file";
  EXPECT_EQ(finish(action()->readStored(ads.id))->behavior, RuleProviderBehavior::domain);
  EXPECT_EQ(reapplies(), 1);

  // A failure reaches the caller and gives the updating key back.
  core->fail(CoreMethod::ruleSetCompile,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::requestError, "offline")));
  const models::ExternalProvider moved = with([&](auto& p) { p.path = finish(action()->readStored(ads.id))->corePath(data()); });
  EXPECT_THROW(finish(proxies->updateProvider(moved)), core::CoreMethodException);
  EXPECT_FALSE(container().read(isUpdatingProvider(copy.updatingKey())));
}

}  // namespace
}  // namespace korvel::providers::testing
