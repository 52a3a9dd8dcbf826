// Which watchers hear of which writes, and how damaged rows are reported to them.
#include <gtest/gtest.h>

#include <map>

#include "korvel_app/database/tests/db_fixture.h"

namespace korvel::database::testing {
namespace {

const std::vector<std::string> kWatched = {"profiles", "rules", "disabled_rules", "proxy_groups", "proxy_dialers",
                                           "custom_proxies"};

// Each awaited call is made in its own statement: GCC 12 may destroy temporaries of a
// co_await expression twice.
Condition idIs(std::int64_t id) { return columnEquals("id", id); }

struct PropagationCase {
  std::string name;
  std::function<QCoro::Task<void>(Database&)> write;
  std::set<std::string> notified;
};

void PrintTo(const PropagationCase& c, std::ostream* os) { *os << c.name; }

class PropagationTest : public DbTest, public ::testing::WithParamInterface<PropagationCase> {};

TEST_P(PropagationTest, AWriteReachesTheWatchersOfTheTablesItTouches) {
  // One profile with a rule, a disabled mark, a group and a dialer; a custom proxy.
  await(insertProfile(1));
  await(insertRule(10, 1));
  await(db().rulesDao().disableRule(1, 10));
  await(db().insert(db().proxyGroups(), ProxyGroupsCompanion::insert(1, "g", "select")));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 30}));
  await(db().proxyDialersDao().setDialer(1, 30, std::string("g")));

  std::map<std::string, std::unique_ptr<Recorder<List<std::int64_t>>>> watchers;
  for (const auto& table : kWatched) {
    auto query = db().selectRows<std::int64_t>(SelectQuery{"SELECT COUNT(*) AS n FROM \"" + table + "\"", {}, {table}},
                                               [](const SqlRow& row) { return row.readInt("n"); }, "count");
    watchers[table] = std::make_unique<Recorder<List<std::int64_t>>>(query.watch());
    ASSERT_TRUE(watchers[table]->waitFor(1));
  }

  await(GetParam().write(db()));
  settle();
  std::set<std::string> heard;
  for (const auto& [table, recorder] : watchers) {
    EXPECT_LE(recorder->values.size(), 2u) << table;
    if (recorder->values.size() > 1) heard.insert(table);
  }
  EXPECT_EQ(heard, GetParam().notified);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PropagationTest,
    ::testing::Values(
        PropagationCase{"DeleteProfile",
                        [](Database& db) -> QCoro::Task<void> {
                          auto call = db.deleteWhere(db.profiles(), idIs(1));
                          co_await std::move(call);
                        },
                        {"profiles", "rules", "disabled_rules", "proxy_groups", "proxy_dialers"}},
        PropagationCase{"DeleteCustomProxy",
                        [](Database& db) -> QCoro::Task<void> {
                          auto call = db.customProxiesDao().deleteProxiesByIds(std::vector<std::int64_t>(1, 30));
                          co_await std::move(call);
                        },
                        {"custom_proxies", "proxy_dialers"}},
        PropagationCase{"DeleteRule",
                        [](Database& db) -> QCoro::Task<void> {
                          auto call = db.rulesDao().deleteRulesByIds(std::vector<std::int64_t>(1, 10));
                          co_await std::move(call);
                        },
                        {"rules", "disabled_rules"}},
        PropagationCase{"InsertProfile",
                        [](Database& db) -> QCoro::Task<void> {
                          models::Profile p;
                          p.id = 2;
                          p.label = "new";
                          auto call = db.insertOnConflictUpdate(db.profiles(), toCompanion(p));
                          co_await std::move(call);
                        },
                        {"profiles"}},
        PropagationCase{"UpdateProfile",
                        [](Database& db) -> QCoro::Task<void> {
                          ProfilesCompanion label;
                          label.label = std::string("renamed");
                          auto call = db.update(db.profiles(), label, idIs(1));
                          co_await std::move(call);
                        },
                        {"profiles"}}),
    [](const auto& info) { return info.param.name; });

class DamagedRowTest : public DbTest {};

TEST_F(DamagedRowTest, IsLeftOutOfEveryListAndLoggedOncePerReadWhateverTheWatchers) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertProfile(3));
  rawExec("UPDATE profiles SET type = 'remote' WHERE id = 2");

  common::testing::LogCapture log;
  Recorder<List<models::Profile>> first(db().profilesDao().selectAll().watch());
  Recorder<List<models::Profile>> second(db().profilesDao().selectAll().watch());
  ASSERT_TRUE(first.waitFor(1) && second.waitFor(1));
  ASSERT_EQ(first.values[0].size(), 2u);
  EXPECT_EQ(first.values[0][0].id, 1);
  EXPECT_EQ(first.values[0][1].id, 3);
  EXPECT_EQ(second.values[0], first.values[0]);
  EXPECT_EQ(linesWith(log, "Skipped unreadable profiles row: ").size(), 1u);

  // A commit makes one read for both watchers, and one more warning.
  ProfilesCompanion label;
  label.label = std::string("renamed");
  await(db().update(db().profiles(), label, columnEquals("id", std::int64_t{1})));
  ASSERT_TRUE(first.waitFor(2) && second.waitFor(2));
  EXPECT_EQ(first.values[1][0].label, "renamed");
  EXPECT_EQ(linesWith(log, "Skipped unreadable profiles row: ").size(), 2u);

  // A read of its own logs again; the row stays as it was.
  EXPECT_EQ(await(db().profilesDao().selectAll().get()).size(), 2u);
  EXPECT_EQ(linesWith(log, "Skipped unreadable profiles row: ").size(), 3u);
  EXPECT_EQ(rawOne("SELECT type FROM profiles WHERE id = 2"), "remote");
}

TEST_F(DamagedRowTest, FailsAPlainListAsAWhole) {
  await(insertRule(1, std::nullopt));
  rawExec("UPDATE rules SET rule_action = 'domain'");
  EXPECT_THROW(await(db().rulesDao().globalRules().get()), std::invalid_argument);
  Recorder<List<models::Rule>> watcher(db().rulesDao().globalRules().watch());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return watcher.errors > 0; }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(watcher.values.empty());
}

TEST_F(DamagedRowTest, ACountOverNoMatchingRowsIsZero) {
  EXPECT_EQ(await(db().proxyGroupsDao().groupCount(5).get()).toVector(), std::vector<std::int64_t>{0});
}

}  // namespace
}  // namespace korvel::database::testing
