// Row records and companions: column naming, text forms, equality, row JSON, and the
// mapping between rows and the application's records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/database/xboard_index.h"

namespace korvel::database::testing {
namespace {

template <class Tb>
void expectColumnsFollowFields() {
  const auto& names = detail::columnNamesOf<typename Tb::Row>();
  const auto columns = Tb::info().columns;
  ASSERT_EQ(names.size(), columns.size()) << Tb::info().name;
  std::vector<std::string_view> fields;
  Tb::Row::applyFields([&](const auto&... f) { (fields.push_back(f.name), ...); });
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(names[i], columns[i].name);
    EXPECT_EQ(fields[i], columns[i].field);
  }
}

TEST(RowRecords, NameTheirColumnsByTheirFieldsInDeclarationOrder) {
  expectColumnsFollowFields<ProfilesTable>();
  expectColumnsFollowFields<ScriptsTable>();
  expectColumnsFollowFields<RulesTable>();
  expectColumnsFollowFields<DisabledRulesTable>();
  expectColumnsFollowFields<ProxyGroupsTable>();
  expectColumnsFollowFields<IconRecordsTable>();
  expectColumnsFollowFields<IconSetsTable>();
  expectColumnsFollowFields<ClashProvidersTable>();
  expectColumnsFollowFields<CustomProxiesTable>();
  expectColumnsFollowFields<ProxyDialersTable>();
  expectColumnsFollowFields<IpQualitiesTable>();
  expectColumnsFollowFields<MitmModulesTable>();
  expectColumnsFollowFields<XboardProfileIndexV1Table>();
}

TEST(RowRecords, PrintCompareAndWriteJsonByTheirOwnRules) {
  EXPECT_EQ((RawDisabledRule{.profileId = 3, .ruleId = 7}.toString()), "RawDisabledRule(profileId: 3, ruleId: 7)");

  RawProfile secret{.label = "p", .ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1XYZ")};
  EXPECT_EQ(secret.toString().find("AGE-SECRET"), std::string::npos);
  EXPECT_NE(secret.toString().find("ageSecretKey: ***"), std::string::npos);
  EXPECT_EQ(secret.toJson()["ageSecretKey"], "***");
  EXPECT_NE(toCompanion(toProfile(secret)).toString().find("ageSecretKey: Value(null)"), std::string::npos);
  ProfilesCompanion companion = toCompanion(toProfile(secret), std::nullopt, KeyColumn::legacy);
  EXPECT_EQ(companion.toString().find("AGE-SECRET"), std::string::npos);
  EXPECT_NE(companion.toString().find("ageSecretKey: Value(***)"), std::string::npos);
  EXPECT_NE(companion.toString().find("id: Value(0)"), std::string::npos);
  EXPECT_NE(ProfilesCompanion().toString().find("label: Value.absent()"), std::string::npos);

  const RawRule rule{.id = 1, .ruleAction = models::RuleAction::DOMAIN_SUFFIX, .content = "a.com"};
  EXPECT_EQ(rule, RawRule(rule));
  EXPECT_EQ(rule.toJson()["ruleAction"], "DOMAIN_SUFFIX");
  EXPECT_EQ(rule.toJson()["profileId"], nullptr);

  // Collections compare by identity: equal contents read twice are different rows.
  RawProxyGroup a{.id = 1, .profileId = 1, .name = "g", .type = "select", .proxies = List<std::string>{"x"}};
  RawProxyGroup b = a;
  EXPECT_EQ(a, b);
  b.proxies = List<std::string>{"x"};
  EXPECT_NE(a, b);
  EXPECT_EQ(std::hash<RawProxyGroup>{}(a), std::hash<RawProxyGroup>{}(b));

  const RawScript script{.id = 1, .label = "s", .lastUpdateTime = DateTime::fromMicrosecondsSinceEpoch(1'500'999)};
  EXPECT_EQ(script.toJson()["lastUpdateTime"], 1500);
}

TEST(RowRecords, ReadUnderATablePrefixAndRequireTheirNonNullColumns) {
  auto names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
      "p.id", "p.type", "p.label", "p.url", "p.extend_type", "p.auto_update_duration_millis", "p.auto_update",
      "p.selected_map", "p.unfold_set", "label"});
  SqlRow row(names, {std::int64_t{4}, std::string("url"), std::string("mine"), std::string("https://s"),
                     std::string("script"), std::int64_t{60000}, std::int64_t{1}, std::string(R"({"g":"a"})"),
                     std::string(R"(["g"])"), std::string("not this one")});
  const RawProfile read = ProfilesTable().map(row, "p");
  EXPECT_EQ(read.id, 4);
  EXPECT_EQ(read.type, models::ProfileType::url);
  EXPECT_EQ(read.label, "mine");
  EXPECT_EQ(read.extendType, models::ExtendType::script);
  EXPECT_TRUE(read.autoUpdate);
  EXPECT_EQ(read.selectedMap, (Map<std::string, std::string>{{"g", "a"}}));
  EXPECT_FALSE(read.currentGroupName);
  EXPECT_FALSE(read.overrides);

  auto noLabel = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"p.id", "label"});
  EXPECT_THROW(ProfilesTable().map(SqlRow(noLabel, {std::int64_t{1}, std::string("x")}), "p"), std::runtime_error);
  auto remote = *names;
  SqlRow badType(names, row.values());
  badType.mutableValues()[1] = std::string("remote");
  EXPECT_THROW(ProfilesTable().map(badType, "p"), std::invalid_argument);
}

class MappingTest : public DbTest {};

TEST_F(MappingTest, ProfilesStoreNoKeyAndNoDefaultOverrides) {
  models::Profile p = profile(1);
  p.ageSecretKey = Secret<std::string>("");
  p.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'900'000);
  p.autoUpdateDuration = std::chrono::microseconds(90'000'999);
  await(db().insertOnConflictUpdate(db().profiles(), toCompanion(p, 4)));
  EXPECT_EQ(raw("SELECT age_secret_key, overrides, last_update_date, auto_update_duration_millis, \"order\" FROM "
                "profiles"),
            (std::vector<std::vector<std::string>>{{"NULL", "NULL", "1700000000", "90000", "4"}}));

  const auto profiles = await(db().profilesDao().selectAll().get());
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].ageSecretKey, Secret<std::string>(""));
  EXPECT_EQ(profiles[0].overrides, models::ProfileOverrides{});
  EXPECT_EQ(profiles[0].lastUpdateDate, DateTime::fromSecondsSinceEpoch(1'700'000'000));
  EXPECT_EQ(profiles[0].autoUpdateDuration, std::chrono::milliseconds(90'000));

  // The key lives in secure storage: a row never holds it, unless restored data of an older
  // version brings one, which the profile store then moves.
  p.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1");
  p.subscriptionInfo = models::SubscriptionInfo{.upload = 1, .download = 2, .total = 3, .expire = 4};
  await(db().insertOnConflictUpdate(db().profiles(), toCompanion(p)));
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles"), "NULL");
  const auto again = await(db().profilesDao().selectAll().get());
  EXPECT_EQ(again[0].ageSecretKey, Secret<std::string>(""));
  EXPECT_EQ(again[0].subscriptionInfo, p.subscriptionInfo);
  await(db().insertOnConflictUpdate(db().profiles(), toCompanion(p, std::nullopt, KeyColumn::legacy)));
  EXPECT_EQ(await(db().profilesDao().selectAll().get())[0].ageSecretKey, Secret<std::string>("AGE-SECRET-KEY-1"));
}

TEST_F(MappingTest, GroupsKeepTheirColumnsOutOfTheirOptions) {
  await(insertProfile(1));
  models::ProxyGroup group{.profileId = 1, .id = 9, .name = "g", .type = models::GroupType::URLTest,
                           .proxies = List<std::string>{"a", "b"}, .use = List<std::string>{"prov"},
                           .usePosition = Map<std::string, std::int64_t>{{"prov", 1}}, .interval = 300,
                           .order = "a0"};
  await(db().insertOnConflictUpdate(db().proxyGroups(), toCompanion(group)));
  const Json stored = Json::parse(rawOne("SELECT definition FROM proxy_groups"));
  EXPECT_EQ(stored, Json::parse(R"({"use-position":{"prov":1},"interval":300})"));
  EXPECT_EQ(raw("SELECT type, proxies, use FROM proxy_groups"),
            (std::vector<std::vector<std::string>>{{"url-test", R"(["a","b"])", R"(["prov"])"}}));
  EXPECT_EQ(await(db().proxyGroupsDao().groupsOfProfile(1).get()).toVector(), std::vector<models::ProxyGroup>{group});

  // The columns win over keys of the same name inside the options.
  rawExec(R"(UPDATE proxy_groups SET definition = '{"name":"other","type":"select","interval":60}')");
  const auto read = await(db().proxyGroupsDao().groupsOfProfile(1).get());
  EXPECT_EQ(read[0].name, "g");
  EXPECT_EQ(read[0].type, models::GroupType::URLTest);
  EXPECT_EQ(read[0].interval, 60);

  // Damaged options fall back, or lose only the damaged value, with one warning each.
  common::testing::LogCapture log;
  rawExec("UPDATE proxy_groups SET definition = 'not json'");
  EXPECT_EQ(await(db().proxyGroupsDao().groupsOfProfile(1).get())[0].interval, std::nullopt);
  rawExec(R"(UPDATE proxy_groups SET definition = '{"interval":"soon","lazy":true}')");
  const auto salvaged = await(db().proxyGroupsDao().groupsOfProfile(1).get());
  EXPECT_EQ(salvaged[0].lazy, true);
  EXPECT_EQ(salvaged[0].interval, std::nullopt);
  const auto warnings = linesWith(log, "proxy group options");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Discarded damaged proxy group options and restored defaults"), std::string::npos);
  EXPECT_NE(warnings[1].find("Discarded damaged proxy group options values interval"), std::string::npos);

  EXPECT_THROW(toCompanion(models::ProxyGroup{.name = "orphan"}), std::invalid_argument);
  EXPECT_EQ(toCompanion(models::ProxyGroup{.name = "adopted"}, 5).profileId.value(), 5);
}

TEST_F(MappingTest, PartialCompanionsWriteOnlyTheirSlots) {
  await(insertProfile(1));
  await(db().insert(db().proxyGroups(), ProxyGroupsCompanion::insert(1, "g", "select")));
  ProxyGroupsCompanion values;
  values.use = std::optional<List<std::string>>(List<std::string>{"p"});
  values.definition = std::string(R"({"lazy":true})");
  EXPECT_EQ(await(db().update(db().proxyGroups(), values, columnEquals("name", std::string("g")))), 1);
  EXPECT_EQ(raw("SELECT name, type, proxies, use, definition FROM proxy_groups"),
            (std::vector<std::vector<std::string>>{{"g", "select", "NULL", R"(["p"])", R"({"lazy":true})"}}));
}

TEST_F(MappingTest, ResourcesReadWithTheirDefaults) {
  settle();
  rawExec(R"(INSERT INTO clash_providers (id, kind, label, url) VALUES (1, 'rule', 'r', 'https://r'))");
  const auto providers = await(db().clashProvidersDao().ruleProviders().get());
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0].behavior, models::RuleProviderBehavior::classical);
  EXPECT_EQ(providers[0].format, models::RuleProviderFormat::yaml);
  const auto row = await(db().selectRows<RawClashProvider>(
                                 selectStatement(clashProvidersInfo(), std::nullopt, {}),
                                 [](const SqlRow& r) { return readRow<RawClashProvider>(r); }, "raw")
                             .get());
  EXPECT_FALSE(row[0].behavior);
  EXPECT_FALSE(row[0].format);

  rawExec(R"(INSERT INTO custom_proxies (id, definition, empty_options) VALUES (1, '{"name":"hk"}', '["uuid","nope","sni"]'))");
  rawExec(R"(INSERT INTO custom_proxies (id, definition) VALUES (2, '{}'))");
  const auto proxies = await(db().customProxiesDao().selectAll().get());
  ASSERT_EQ(proxies.size(), 2u);
  const auto& options = proxies[0].id == 1 ? proxies[0].emptyOptions : proxies[1].emptyOptions;
  EXPECT_EQ(options, (Set<models::ProxyField>{models::ProxyField::uuid, models::ProxyField::sni}));
  EXPECT_TRUE((proxies[0].id == 2 ? proxies[0] : proxies[1]).emptyOptions.empty());

  EXPECT_EQ(toIconSetIcon(IconRecord{.url = "data:image/png;base64,AAA"}).name, "");
  EXPECT_EQ(toIconSetIcon(IconRecord{.url = "https://cdn.example/icons/hk.png/"}).name, "hk.png");
  EXPECT_EQ(toIconSetIcon(IconRecord{.url = "https://cdn.example"}).name, "");
}

}  // namespace
}  // namespace korvel::database::testing
