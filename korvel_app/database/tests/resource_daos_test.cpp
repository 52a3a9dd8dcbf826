// The data access objects of providers, scripts, modules, icons and IP-quality results.
#include <gtest/gtest.h>

#include <algorithm>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/database/xboard_index.h"

namespace korvel::database::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ResourceDaosTest : public DbTest {};

TEST_F(ResourceDaosTest, ProvidersAreReadAndWrittenAsRuleProvidersOnly) {
  settle();
  rawExec("INSERT INTO clash_providers (id, kind, label, url) VALUES (1, 'proxy', 'p', 'https://p')");
  const models::ClashProvider rule{.id = 2, .label = "r", .url = "https://r",
                                   .behavior = models::RuleProviderBehavior::domain};
  await(db().clashProvidersDao().upsertAll({toCompanion(rule, 0)}));
  EXPECT_EQ(raw("SELECT kind FROM clash_providers ORDER BY id"), (Rows{{"proxy"}, {"rule"}}));
  const auto providers = await(db().clashProvidersDao().ruleProviders().get());
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0].behavior, models::RuleProviderBehavior::domain);
  EXPECT_EQ(await(db().clashProvidersDao().ruleProviderFileNames().get()).toVector(),
            std::vector<std::string>{rule.fileName()});

  await(db().batch([&](Batch& b) { db().clashProvidersDao().replaceAll(b, {rule.with(&models::ClashProvider::id, 3)}); }));
  EXPECT_EQ(raw("SELECT id, kind FROM clash_providers"), (Rows{{"3", "rule"}}));
}

TEST_F(ResourceDaosTest, ScriptAndModuleReplacementsDeleteWhatTheListLacks) {
  const DateTime t = DateTime::fromSecondsSinceEpoch(1000);
  await(db().batch([&](Batch& b) {
    db().scriptsDao().putAll(b, {models::Script{.id = 1, .label = "a", .lastUpdateTime = t},
                                 models::Script{.id = 2, .label = "b", .lastUpdateTime = t, .order = 0}});
    db().mitmModulesDao().putAll(b, {models::MitmModule{.id = 1, .name = "m", .lastUpdateTime = t}});
  }));
  std::vector<std::int64_t> order;
  for (const auto& s : await(db().scriptsDao().selectAll().get())) order.push_back(s.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(await(db().scriptsDao().scriptById(1).getSingleOrNull())->label, "a");
  EXPECT_FALSE(await(db().scriptsDao().scriptById(5).getSingleOrNull()));
  auto ids = await(db().scriptsDao().allIds().get()).toVector();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));

  await(db().batch([&](Batch& b) {
    db().scriptsDao().replaceAll(b, {models::Script{.id = 2, .label = "b2", .lastUpdateTime = t}});
  }));
  EXPECT_EQ(raw("SELECT id, label FROM scripts"), (Rows{{"2", "b2"}}));
  await(db().batch([&](Batch& b) {
    db().scriptsDao().replaceAll(b, {});
    db().mitmModulesDao().replaceAll(b, {});
  }));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM scripts"), "0");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM mitm_modules"), "0");

  const models::MitmModule module{.id = 4, .name = "m", .enabled = true, .arguments = {{"k", "v"}},
                                  .resources = {{"https://r", "f.js"}}, .scripts = 2, .lastUpdateTime = t};
  await(db().mitmModulesDao().upsertAll({toCompanion(module)}));
  EXPECT_EQ(await(db().mitmModulesDao().selectAll().get()).toVector(), std::vector<models::MitmModule>{module});
}

TEST_F(ResourceDaosTest, IconRecordsKeepTheMostRecentlyUsedUpToTheCap) {
  setNow(DateTime::fromMillisecondsSinceEpoch(1'000'000));
  await(db().iconRecordsDao().recordUse("https://i/a.png"));
  setNow(DateTime::fromMillisecondsSinceEpoch(2'000'000));
  await(db().iconRecordsDao().recordUse("https://i/b.png"));
  setNow(DateTime::fromMillisecondsSinceEpoch(3'000'000));
  await(db().iconRecordsDao().recordUse("https://i/a.png"));
  auto recent = await(db().iconRecordsDao().recentRecords());
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0], (IconRecord{.url = "https://i/a.png", .lastAccessed = 3'000'000}));
  EXPECT_EQ(recent[1].url, "https://i/b.png");

  // Fill to exactly the cap; b is now the least recently used one.
  const std::int64_t cap = db().iconRecordsDao().maxRecords();
  ASSERT_EQ(cap, 1000);
  await(db().batch([&](Batch& b) {
    for (std::int64_t i = 0; i < cap - 2; ++i)
      b.insertOnConflictUpdate(db().iconRecords(),
                               IconRecordsCompanion::insert("https://i/" + std::to_string(i), 5'000'000 + i));
  }));
  setNow(DateTime::fromMillisecondsSinceEpoch(9'000'000));
  await(db().iconRecordsDao().recordUse("https://i/a.png"));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM icon_records"), "1000");
  await(db().iconRecordsDao().recordUse("https://i/new.png"));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM icon_records"), "1000");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM icon_records WHERE url = 'https://i/b.png'"), "0");
  EXPECT_EQ(await(db().iconRecordsDao().recentRecords())[0].url, "https://i/new.png");

  EXPECT_EQ(await(db().iconRecordsDao().deleteRecord("https://i/new.png")), 1);
  EXPECT_EQ(await(db().iconRecordsDao().deleteRecord("https://i/new.png")), 0);
}

TEST_F(ResourceDaosTest, IconSetsWithDamagedIconsAreSkippedOncePerRead) {
  const models::IconSet good{.id = 1, .name = "a", .url = "https://a", .icons = {{.name = "x", .url = "https://x"}}};
  await(db().iconSetsDao().upsertAll({toCompanion(good), toCompanion(good.with(&models::IconSet::id, 2))}));
  rawExec("UPDATE icon_sets SET icons = '[{\"name\":1}]' WHERE id = 2");
  common::testing::LogCapture log;
  EXPECT_EQ(await(db().iconSetsDao().selectAll().get()).toVector(), std::vector<models::IconSet>{good});
  const auto warnings = linesWith(log, "Skipped unreadable icon_sets row: ");
  ASSERT_EQ(warnings.size(), 1u);
}

TEST_F(ResourceDaosTest, IpQualityCacheServesOnlyItsWindowAndExpiresOnWrite) {
  const Duration maxAge = std::chrono::hours(72);
  const DateTime now = DateTime::fromSecondsSinceEpoch(2'000'000'000);
  setNow(now);
  const auto quality = [](std::string ip) {
    return models::IpQuality{.ip = std::move(ip), .source = models::IpQualitySource::ipApiIs,
                             .type = models::IpType::business};
  };
  await(db().ipQualitiesDao().saveQuality(quality("1.1.1.1"), now.add(-maxAge), maxAge));
  await(db().ipQualitiesDao().saveQuality(quality("2.2.2.2"), now.add(std::chrono::seconds(1)), maxAge));
  await(db().ipQualitiesDao().saveQuality(quality("3.3.3.3"), now.add(-maxAge - std::chrono::seconds(1)), maxAge));

  const auto edge = await(db().ipQualitiesDao().freshRecord("1.1.1.1", maxAge));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->quality, quality("1.1.1.1"));
  EXPECT_EQ(edge->checkedAt, now.add(-maxAge));
  EXPECT_FALSE(await(db().ipQualitiesDao().freshRecord("2.2.2.2", maxAge)));
  EXPECT_FALSE(await(db().ipQualitiesDao().freshRecord("3.3.3.3", maxAge)));

  // The next write drops what lies outside the window, future stamps included.
  await(db().ipQualitiesDao().saveQuality(quality("4.4.4.4"), now, maxAge));
  EXPECT_EQ(raw("SELECT ip FROM ip_qualities ORDER BY ip"), (Rows{{"1.1.1.1"}, {"4.4.4.4"}}));

  rawExec("UPDATE ip_qualities SET quality = '{}' WHERE ip = '4.4.4.4'");
  common::testing::LogCapture log;
  EXPECT_FALSE(await(db().ipQualitiesDao().freshRecord("4.4.4.4", maxAge)));
  EXPECT_EQ(linesWith(log, "Skipped unreadable ip_qualities row: ").size(), 1u);
  await(db().ipQualitiesDao().saveQuality(quality("4.4.4.4"), now, maxAge));
  EXPECT_TRUE(await(db().ipQualitiesDao().freshRecord("4.4.4.4", maxAge)));
}

TEST(XboardIndex, RecordingAProfileAgainReplacesItsRow) {
  korvel::testing::TempDir dir;
  QueryExecutor::Options options;
  const std::string file = dir.filePath("xboard_index.sqlite").toStdString();
  options.path = [file] { return file; };
  options.onOpen = [](Connection& c) { c.executeScript(createTableStatement(xboardProfileIndexV1Info())); };
  auto executor = QueryExecutor::create(std::move(options));
  runUntilComplete(insertProfileIndex(executor, 7, "hash-a"));
  runUntilComplete(insertProfileIndex(executor, 7, "hash-b"));
  const auto rows = runUntilComplete(executor->select(SelectQuery{"SELECT * FROM xboard_profile_index_v1", {}, {}}));
  ASSERT_EQ(rows.size(), 1u);
  const auto row = XboardProfileIndexV1Table().map(rows[0]);
  EXPECT_EQ(row.flavorId, "brand_a");
  EXPECT_EQ(row.userIdHash, "hash-b");
  EXPECT_EQ(runUntilComplete(deleteProfileIndex(executor, 7)), 1);
  runUntilComplete(executor->close());
}

}  // namespace
}  // namespace korvel::database::testing
