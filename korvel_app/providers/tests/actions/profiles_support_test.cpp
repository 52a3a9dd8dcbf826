#include "korvel_app/providers/actions/profiles_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/records/json.h"

namespace korvel::providers::testing {
namespace {

using models::Profile;
using models::ProfileType;

// Custom profile 1 (the target and the current one), subscription 2 and custom profile 3.
class ProfilesSupportTest : public ActionsTestOn<database::testing::DbTest> {
 protected:
  void SetUp() override {
    Profile subscription = profile(2, ProfileType::url);
    subscription.label = "Sub";
    subscription.url = "https://sub.example/a";
    subscription.ageSecretKey = std::string("AGE-SECRET-KEY-1X");
    // The key as an older row held it; reading the profiles moves it to secure storage.
    for (const auto& p : {profile(1, ProfileType::custom), subscription, profile(3, ProfileType::custom)})
      await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(p, std::nullopt, database::KeyColumn::legacy)));
    keepProfiles = container().listen(profilesProvider, [](const auto&) {});
    settle([&] { return container().read(profilesProvider).size() == 3; });
    container().read(currentProfileIdProvider.notifier())->setValue(1);
    core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "classical", "format": "yaml"})");
  }

  std::optional<Profile> stored(std::int64_t id) { return container().read(profileProvider(id)); }
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    settle([] { return true; });
    for (int i = 0; i < 3; ++i) DbTest::settle();
    return raw(sql);
  }

  Subscription keepProfiles;
};

TEST_F(ProfilesSupportTest, TheSelectedProxyIsRememberedOnceInTheCurrentProfile) {
  rawExec("CREATE TABLE written (id INTEGER)");
  rawExec("CREATE TRIGGER count_writes AFTER UPDATE ON profiles BEGIN INSERT INTO written VALUES (NEW.id); END");
  setSelectedProxy(container(), "G", "hk");
  EXPECT_EQ(stored(1)->selectedMap, (Map<std::string, std::string>{{"G", "hk"}}));
  setSelectedProxy(container(), "G", "hk");  // already so: nothing is written
  setSelectedProxy(container(), "H", "jp");
  EXPECT_EQ(stored(1)->selectedMap, (Map<std::string, std::string>{{"G", "hk"}, {"H", "jp"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM written"), (std::vector<std::vector<std::string>>{{"2"}}));

  container().read(currentProfileIdProvider.notifier())->setValue(std::nullopt);
  setSelectedProxy(container(), "G", "sg");
  EXPECT_EQ(stored(1)->selectedMap.at("G"), "hk");
}

TEST_F(ProfilesSupportTest, AProfileIsNeverItsOwnProviderUser) {
  std::vector<std::string> asked;
  const ProviderUsers usersOf = [&](models::ProviderKind kind, std::string name) -> QCoro::Task<List<Profile>> {
    asked.push_back(std::string(records::enumName(kind)) + " " + name);
    co_return List<Profile>{*stored(1), *stored(2), *stored(3)};
  };
  const auto users = finish(profilesUsingAsProxyProvider(*stored(2), usersOf));
  EXPECT_EQ(asked, std::vector<std::string>{"proxy Sub"});
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].id, 1);
  EXPECT_EQ(users[1].id, 3);
  EXPECT_TRUE(finish(profilesUsingAsProxyProvider(*stored(1), usersOf)).empty());
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ProfilesSupportTest, TheImportSeesWhatOtherProfilesHold) {
  await(db().batch([&](database::Batch& b) {
    db().proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = 1, .id = 21, .name = "Own", .order = "a0"},
                                     models::ProxyGroup{.profileId = 3, .id = 22, .name = "Theirs", .order = "a0"}});
    db().clashProvidersDao().putAll(
        b, {models::ClashProvider{.id = 31, .label = "ads", .url = "https://rules.example/ads", .order = 0},
            models::ClashProvider{.id = 32, .label = "mine", .order = 1}});
    db().customProxiesDao().putAll(
        b, {models::CustomProxy{.id = 41, .definition = {{"name", AnyValue(Json("hk"))}}, .order = "a0"}});
  }));
  const CustomImportApp context = finish(customImportContext(container(), 1));
  EXPECT_EQ(context.groupNames, Set<std::string>{"Theirs"});
  EXPECT_TRUE(context.profileLabels.contains("Sub"));
  EXPECT_TRUE(context.profileLabels.contains(stored(1)->label));
  EXPECT_EQ(context.profileSources,
            (Map<ProviderSource, std::string>{
                {ProviderSource{.ageSecretKey = "AGE-SECRET-KEY-1X", .url = "https://sub.example/a"}, "Sub"}}));
  EXPECT_EQ(context.proxies.size(), 1u);
  EXPECT_EQ(context.ruleProviderLabels, (Set<std::string>{"ads", "mine"}));
  EXPECT_EQ(context.ruleProviderSources,
            (Map<ProviderSource, std::string>{{ProviderSource{.url = "https://rules.example/ads"}, "ads"}}));

  // A matching subscription is reused, so the group points at it.
  const CustomProfileImport imported = finish(loadCustomProfileImport(
      container(), 1, "proxy-providers:\n  S: {type: http, url: https://sub.example/a, age-secret-key: AGE-SECRET-KEY-1X}\n"
                      "proxy-groups:\n  - {name: G, type: select, use: [S]}\n"));
  EXPECT_TRUE(imported.proxyProviders.empty());
  EXPECT_EQ(imported.proxyGroups[0].use, List<std::string>{"Sub"});
}

TEST_F(ProfilesSupportTest, ReadingFailuresBecomeTheSentencesShown) {
  const auto messageOf = [&](const std::string& text) {
    try {
      finish(loadCustomProfileImport(container(), 1, text));
    } catch (const common::MessageException& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(messageOf("- a\n- b\n"), "This file is not a config that can be imported");
  EXPECT_EQ(messageOf("rules:\n  - FINAL,DIRECT\n"),
            "FINAL,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT");
  EXPECT_EQ(messageOf("proxy-groups:\n  - {name: G, type: teleport}\n").rfind("G: ", 0), 0u);
  EXPECT_EQ(messageOf("rules: " + std::string(300, '[') + std::string(300, ']')),
            "This file is not a config that can be imported (line 1, column 263: the document is nested deeper than "
            "256 levels)");
}

TEST_F(ProfilesSupportTest, AnImportIsWrittenAtOnceAndItsSourcesLoadedInOneBatch) {
  CustomProfileImport imported{
      .proxyProviders = {ImportedProvider{.label = "Sub2", .url = "https://sub.example/b"}, ImportedProvider{.label = "Empty"}},
      .ruleProviders = {ImportedProvider{.label = "remote", .url = "https://rules.example/r"},
                        ImportedProvider{.content = "payload:\n  - \"DOMAIN,a.example\"\n", .label = "inline"}},
      .proxies = {records::decodeValue<Map<std::string, AnyValue>>(Json::parse(R"({"name": "hk", "type": "ss"})"))},
      .dialers = {{"hk", "G"}, {"ghost", "G"}},
      .proxyGroups = {models::ProxyGroup{.name = "G", .proxies = List<std::string>{"hk"}}},
      .rules = {models::Rule::parse("MATCH,G", 0)},
  };
  imported.overrides.ntpOverrideKeys = {models::NtpOverrideKey::enable};
  imported.overrides.ntp.enable = true;

  std::vector<std::string> updated;
  std::vector<std::pair<std::string, std::string>> saved;
  const ImportLoads loads{
      .updateProfile = [&](Profile p) -> QCoro::Task<> {
        updated.push_back(p.label + " " + std::string(records::enumName(p.type)));
        throw std::runtime_error("the subscription host is down");
        co_return;
      },
      .saveProfileFile = [&](Profile p, std::string bytes) -> QCoro::Task<Profile> {
        saved.emplace_back(p.label, bytes);
        p.lastUpdateDate = DateTime::fromSecondsSinceEpoch(1'800'000'000);
        co_return p;
      },
  };
  finish(applyCustomProfileImport(container(), 1, imported, loads));

  EXPECT_EQ(updated, std::vector<std::string>{"Sub2 url"});
  EXPECT_EQ(saved, (std::vector<std::pair<std::string, std::string>>{{"Empty", ""}}));
  EXPECT_EQ(banners, std::vector<std::string>{"Sub2: the subscription host is down"});
  EXPECT_EQ(rows("SELECT type, label, auto_update FROM profiles WHERE label IN ('Sub2', 'Empty') ORDER BY label"),
            (std::vector<std::vector<std::string>>{{"file", "Empty", "1"}, {"url", "Sub2", "1"}}));
  EXPECT_NE(rows("SELECT last_update_date FROM profiles WHERE label = 'Empty'")[0][0], "NULL");

  // The rule providers: one fetched by the core, one written from its content.
  EXPECT_EQ(rows("SELECT label, url FROM clash_providers ORDER BY label"),
            (std::vector<std::vector<std::string>>{{"inline", ""}, {"remote", "https://rules.example/r"}}));
  std::vector<std::string> urls;
  for (const auto& call : core->calls)
    if (call.method == CoreMethod::ruleSetCompile) urls.push_back(call.arguments["url"].get<std::string>());
  EXPECT_EQ(urls.size(), 2u);
  EXPECT_NE(std::find(urls.begin(), urls.end(), "https://rules.example/r"), urls.end());

  const auto proxyId = rows("SELECT id FROM custom_proxies")[0][0];
  EXPECT_EQ(rows("SELECT name FROM proxy_groups WHERE profile_id = 1"), (std::vector<std::vector<std::string>>{{"G"}}));
  EXPECT_EQ(rows("SELECT rule_action, rule_target FROM rules WHERE profile_id = 1"),
            (std::vector<std::vector<std::string>>{{"MATCH", "G"}}));
  // The dialer of a name that is no custom proxy is dropped.
  EXPECT_EQ(rows("SELECT proxy_id, target FROM proxy_dialers WHERE profile_id = 1"),
            (std::vector<std::vector<std::string>>{{proxyId, "G"}}));
  EXPECT_TRUE(stored(1)->overrides.ntp.enable);
  EXPECT_EQ(stored(1)->overrides.ntpOverrideKeys, Set<models::NtpOverrideKey>{models::NtpOverrideKey::enable});
}

}  // namespace
}  // namespace korvel::providers::testing
