#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include "korvel_app/database/mapping/schema.h"
#include "korvel_app/database/xboard_index.h"
#include "korvel_app/xboard/data/xboard_database.h"
#include "korvel_app/xboard/services/profile_sync_port.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

struct IndexFixture : ::testing::Test {
  korvel::testing::TempDir temp;
  std::string dir = temp.path().toStdString();
  std::string file = dir + "/xboard_index.sqlite";
  std::unique_ptr<XboardDatabase> db = std::make_unique<XboardDatabase>([this] { return dir; });

  void TearDown() override { runUntilComplete(db->close()); }

  std::string failureOf(QCoro::Task<void> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(IndexFixture, TheTriggersKeepOneProfilePerOwnerAndOneOwnerPerProfile) {
  runUntilComplete(db->insertProfileIndex(7, "owner-a"));
  runUntilComplete(db->insertProfileIndex(7, "owner-a"));  // again: one row
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-a")), std::vector<std::int64_t>{7});
  EXPECT_NE(failureOf(db->insertProfileIndex(7, "owner-b")).find(kOwnershipConflict), std::string::npos);
  EXPECT_NE(failureOf(db->insertProfileIndex(8, "owner-a")).find(kOwnershipConflict), std::string::npos);
  runUntilComplete(db->insertProfileIndex(8, "owner-b"));
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-b")), std::vector<std::int64_t>{8});
  // Rows never change.
  auto update = db->executor()->run<void>([](database::Connection& c) {
    c.execute("UPDATE xboard_profile_index_v1 SET user_id_hash = 'owner-c' WHERE profile_id = 7");
  });
  EXPECT_NE(failureOf(std::move(update)).find(kOwnershipImmutable), std::string::npos);
  // The owner's other rows deleted first, a second id is taken.
  runUntilComplete(db->deleteProfileIndex(7));
  runUntilComplete(db->insertProfileIndex(9, "owner-a"));
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-a")), std::vector<std::int64_t>{9});
  EXPECT_TRUE(runUntilComplete(db->profileIdsFor("nobody")).empty());
}

TEST_F(IndexFixture, ANewFileHoldsTheOneTableAndItsTwoGuards) {
  const auto rows = runUntilComplete(db->executor()->select(
      {"SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name", {}, {}}));
  std::vector<std::string> entries;
  for (const auto& row : rows) entries.push_back(row.readText("type") + " " + row.readText("name"));
  EXPECT_EQ(entries, (std::vector<std::string>{"table xboard_profile_index_v1", "trigger xboard_index_owner_insert",
                                               "trigger xboard_index_owner_update"}));
}

// Written past the service, as any other writer of the file would: the file itself refuses.
TEST_F(IndexFixture, TheGuardsRefuseEverySecondOwnerAndEveryChange) {
  runUntilComplete(db->insertProfileIndex(7, "owner-a"));
  struct Case {
    const char* sql;
    const char* refusal;  // null: allowed
  };
  const Case cases[] = {
      {"INSERT INTO xboard_profile_index_v1 VALUES (7, 'brand_a', 'owner-b')", kOwnershipConflict},
      {"INSERT INTO xboard_profile_index_v1 VALUES (7, 'brand_b', 'owner-a')", kOwnershipConflict},
      {"INSERT INTO xboard_profile_index_v1 VALUES (8, 'brand_a', 'owner-a')", kOwnershipConflict},
      {"UPDATE xboard_profile_index_v1 SET user_id_hash = 'owner-c' WHERE profile_id = 7", kOwnershipImmutable},
      {"UPDATE xboard_profile_index_v1 SET flavor_id = 'brand_b' WHERE profile_id = 7", kOwnershipImmutable},
      {"UPDATE xboard_profile_index_v1 SET profile_id = 9 WHERE profile_id = 7", kOwnershipImmutable},
      {"UPDATE xboard_profile_index_v1 SET user_id_hash = 'owner-a' WHERE profile_id = 7", nullptr},
      {"INSERT INTO xboard_profile_index_v1 VALUES (8, 'brand_b', 'owner-a')", nullptr},
      {"INSERT INTO xboard_profile_index_v1 VALUES (10, 'brand_a', 'owner-d')", nullptr},
  };
  for (const Case& c : cases) {
    auto write = db->executor()->run<void>([sql = std::string(c.sql)](database::Connection& connection) {
      connection.execute(sql);
    });
    const std::string failure = failureOf(std::move(write));
    if (c.refusal) EXPECT_NE(failure.find(c.refusal), std::string::npos) << c.sql << ": " << failure;
    else EXPECT_EQ(failure, "") << c.sql;
  }
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-a")), std::vector<std::int64_t>{7});
}

TEST_F(IndexFixture, AnUpgradeFromTheFirstVersionInstallsTheGuardsAndKeepsTheRows) {
  {
    SQLite::Database raw(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec(database::createTableStatement(database::xboardProfileIndexV1Info()));
    // Rows that the guards would refuse today stay as they are.
    raw.exec("INSERT INTO xboard_profile_index_v1 VALUES (3, 'brand_a', 'owner-a'), (5, 'brand_a', 'owner-a')");
    raw.exec("PRAGMA user_version = 1");
  }
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-a")), (std::vector<std::int64_t>{3, 5}));
  EXPECT_NE(failureOf(db->insertProfileIndex(6, "owner-a")).find(kOwnershipConflict), std::string::npos);
  const auto version = runUntilComplete(db->executor()->select({"PRAGMA user_version", {}, {}}));
  EXPECT_EQ(version.front().readInt("user_version"), 2);
}

TEST_F(IndexFixture, ABusyDatabaseIsTriedAgain) {
  runUntilComplete(db->insertProfileIndex(1, "warm-up"));
  // A second connection holds the write lock until the retry's currentness check.
  auto holder = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE);
  holder->exec("PRAGMA busy_timeout = 0");
  holder->exec("BEGIN IMMEDIATE");
  int checks = 0;
  int attempts = 0;
  korvel::testing::ManualClock clock;
  const auto ensureCurrent = [&] {
    // Before the first attempt, and before the pause that follows the first busy answer.
    if (++checks == 2) holder.reset();
  };
  auto write = [&]() -> QCoro::Task<void> {
    ++attempts;
    auto statement = db->executor()->run<void>([](database::Connection& c) {
      c.executeScript("PRAGMA busy_timeout = 0");
      c.execute("INSERT INTO xboard_profile_index_v1 VALUES (2, 'brand_a', 'owner-z')");
    });
    co_await std::move(statement);
  };
  TaskProbe probe(retryOnDatabaseBusy(ensureCurrent, write, clock));
  ASSERT_TRUE(processEventsUntil([&] { return checks >= 2; }, 10s));
  EXPECT_FALSE(probe.done());
  clock.advance(100ms);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  EXPECT_NO_THROW(probe.get());
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(runUntilComplete(db->profileIdsFor("owner-z")), std::vector<std::int64_t>{2});
}

TEST_F(IndexFixture, ABusyDatabaseIsGivenUpAfterThreeAttemptsAndOtherErrorsAtOnce) {
  runUntilComplete(db->insertProfileIndex(1, "warm-up"));
  SQLite::Database holder(file, SQLite::OPEN_READWRITE);
  holder.exec("BEGIN IMMEDIATE");
  korvel::testing::ManualClock clock;
  struct Case {
    const char* name;
    std::string sql;
    int attempts;
  };
  for (const Case& c : {Case{"busy", "INSERT INTO xboard_profile_index_v1 VALUES (2, 'brand_a', 'z')", 3},
                        Case{"no such table", "INSERT INTO nothing VALUES (1)", 1}}) {
    SCOPED_TRACE(c.name);
    int attempts = 0;
    auto write = [&]() -> QCoro::Task<void> {
      ++attempts;
      auto statement = db->executor()->run<void>([sql = c.sql](database::Connection& conn) {
        conn.executeScript("PRAGMA busy_timeout = 0");
        conn.execute(sql);
      });
      co_await std::move(statement);
    };
    TaskProbe probe(retryOnDatabaseBusy([] {}, write, clock));
    // Each pause ends when the clock is moved past it, whenever the busy answer arrives.
    for (int turn = 0; turn < 500 && !probe.done(); ++turn) {
      processEventsUntil([&] { return probe.done(); }, 20ms);
      clock.advance(100ms);
    }
    ASSERT_TRUE(probe.done());
    EXPECT_THROW(probe.get(), SQLite::Exception);
    EXPECT_EQ(attempts, c.attempts);
  }
}

TEST(ProfileMutationQueue, TasksOfOneOwnerRunOneAfterAnother) {
  ProfileMutationQueue queue;
  std::vector<std::string> log;
  async::Completer<void> gates[3];
  async::Completer<void> otherGate;
  auto task = [&](std::string name, async::Completer<void> gate, bool fail) {
    return [&log, name, gate, fail]() -> QCoro::Task<int> {
      log.push_back(name + " start");
      co_await gate;
      log.push_back(name + " end");
      if (fail) throw std::runtime_error("failed");
      co_return 1;
    };
  };
  TaskProbe first(queue.run<int>("a", task("first", gates[0], true)));
  TaskProbe second(queue.run<int>("a", task("second", gates[1], false)));
  TaskProbe third(queue.run<int>("a", task("third", gates[2], false)));
  TaskProbe other(queue.run<int>("b", task("other", otherGate, false)));
  EXPECT_EQ(log, (std::vector<std::string>{"first start", "other start"}));
  EXPECT_TRUE(queue.isBusy("a"));
  EXPECT_TRUE(queue.isBusy("b"));
  otherGate.complete();
  gates[0].complete();
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, 5s));
  EXPECT_THROW(first.get(), std::runtime_error);  // a failure does not hold the queue
  ASSERT_TRUE(processEventsUntil([&] { return log.size() == 5; }, 5s));
  EXPECT_FALSE(queue.isBusy("b"));
  EXPECT_EQ(log.back(), "second start");
  gates[1].complete();
  ASSERT_TRUE(processEventsUntil([&] { return log.size() == 7; }, 5s));
  EXPECT_EQ(log.back(), "third start");
  EXPECT_TRUE(queue.isBusy("a"));
  gates[2].complete();
  ASSERT_TRUE(processEventsUntil([&] { return third.done(); }, 5s));
  EXPECT_EQ(third.get(), 1);
  EXPECT_FALSE(queue.isBusy("a"));
  EXPECT_EQ(log, (std::vector<std::string>{"first start", "other start", "other end", "first end", "second start",
                                           "second end", "third start", "third end"}));
}

}  // namespace
}  // namespace korvel::xboard
