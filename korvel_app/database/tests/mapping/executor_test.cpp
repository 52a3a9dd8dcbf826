// The mapping layer on its own: ordering, transactions, batches, watches, open failures.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "korvel_app/database/access.h"
#include "korvel_app/database/mapping/executor.h"
#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "platform/async/delay.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::database::testing {
namespace {

std::shared_ptr<QueryExecutor> executorAt(std::string file) {
  QueryExecutor::Options options;
  options.path = [file] { return file; };
  return QueryExecutor::create(std::move(options));
}

class ExecutorTest : public ::testing::Test {
 protected:
  ExecutorTest() {
    QueryExecutor::Options options;
    const std::string file = _dir.filePath("t.sqlite").toStdString();
    options.path = [file] { return file; };
    options.onOpen = [](Connection& c) {
      c.executeScript("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT)");
      c.executeScript("CREATE TABLE IF NOT EXISTS child (id INTEGER PRIMARY KEY)");
    };
    options.deletePropagation = {{"t", "child"}};
    _executor = QueryExecutor::create(std::move(options));
  }
  ~ExecutorTest() override { runUntilComplete(_executor->close()); }

  static WriteStatement insert(std::int64_t id, UpdateKind kind = UpdateKind::insert) {
    return WriteStatement{"INSERT INTO t (id, v) VALUES (?, ?)", {id, std::string("v")}, {{"t", kind}}};
  }
  Selectable<std::int64_t> ids() const {
    return Selectable<std::int64_t>(
        _executor, SelectQuery{"SELECT id FROM t ORDER BY id", {}, {"t"}},
        [](const SqlRow& row) -> std::optional<std::int64_t> { return row.readInt("id"); }, "ids");
  }
  // A named awaiter per write: GCC 12 may destroy temporaries of a co_await twice.
  static QCoro::Task<void> write(Tx& tx, std::int64_t id) {
    auto call = tx.write(insert(id));
    co_await std::move(call);
  }
  std::vector<std::int64_t> idsNow() { return runUntilComplete(ids().get()).toVector(); }

  korvel::testing::TempDir _dir;
  std::shared_ptr<QueryExecutor> _executor;
};

TEST_F(ExecutorTest, JobsRunInArrivalOrderAndResultsNeverArriveInsideTheCall) {
  korvel::testing::TaskProbe<std::int64_t> first(_executor->write(insert(1)));
  korvel::testing::TaskProbe<List<std::int64_t>> read(ids().get());
  korvel::testing::TaskProbe<std::int64_t> second(_executor->write(insert(2)));
  EXPECT_FALSE(first.done());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return second.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(read.get().toVector(), std::vector<std::int64_t>{1});
  EXPECT_EQ(idsNow(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(ExecutorTest, ATransactionHoldsBackEveryoneElseUntilItCommits) {
  Recorder<List<std::int64_t>> watcher(ids().watch());
  ASSERT_TRUE(watcher.waitFor(1));

  korvel::testing::TaskProbe<void> tx(_executor->transaction<void>([](Tx& tx) -> QCoro::Task<void> {
    { auto w = write(tx, 1); co_await std::move(w); }
    // Work of a helper given the handle joins this transaction.
    { auto w = write(tx, 2); co_await std::move(w); }
    { auto w = write(tx, 3); co_await std::move(w); }
  }));
  // Issued while the transaction is open: runs after it, and sees all of it.
  korvel::testing::TaskProbe<List<std::int64_t>> outside(ids().get());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return outside.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(tx.done());
  EXPECT_EQ(outside.get().toVector(), (std::vector<std::int64_t>{1, 2, 3}));

  // Watchers hear of the transaction once, after the commit.
  ASSERT_TRUE(watcher.waitFor(2));
  runUntilComplete(ids().get());
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(watcher.values.size(), 2u);
  EXPECT_EQ(watcher.values.back().toVector(), (std::vector<std::int64_t>{1, 2, 3}));
}

// A body that waits on a timer between its writes, then commits or fails. Whoever else writes
// meanwhile waits for the end, then runs.
TEST_F(ExecutorTest, ABodyMayAwaitATimerBetweenItsStatementsAndOthersWaitForItsEnd) {
  struct Case {
    const char* name;
    bool fails;
    std::vector<std::int64_t> after;  // the ids once both have run
  };
  const std::vector<Case> cases = {
      {"commits", false, {1, 2, 9}},
      {"fails after the timer", true, {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runUntilComplete(_executor->write(WriteStatement{"DELETE FROM t", {}, {}}));
    korvel::testing::ManualClock clock;
    const bool fails = c.fails;
    korvel::testing::TaskProbe<void> tx(_executor->transaction<void>([&clock, fails](Tx& tx) -> QCoro::Task<void> {
      { auto w = write(tx, 1); co_await std::move(w); }
      { auto wait = async::delay(std::chrono::milliseconds(10), clock); co_await std::move(wait); }
      { auto w = write(tx, 2); co_await std::move(w); }
      if (fails) throw std::runtime_error("body failed");
    }));
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return clock.pendingTimerCount() == 1; },
                                                    korvel::testing::kSafetyTimeout));
    korvel::testing::TaskProbe<std::int64_t> outside(_executor->write(insert(9)));
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
    EXPECT_FALSE(outside.done());

    clock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return outside.done(); }, korvel::testing::kSafetyTimeout));
    ASSERT_TRUE(tx.done());
    if (c.fails) EXPECT_THROW(tx.get(), std::runtime_error);
    else EXPECT_NO_THROW(tx.get());
    EXPECT_EQ(outside.get(), 1);
    EXPECT_EQ(idsNow(), c.after);
  }
}

TEST_F(ExecutorTest, AFailingBodyRollsBackAllOfItAndTellsNoWatcher) {
  Recorder<List<std::int64_t>> watcher(ids().watch());
  ASSERT_TRUE(watcher.waitFor(1));
  EXPECT_THROW(runUntilComplete(_executor->transaction<void>([](Tx& tx) -> QCoro::Task<void> {
                 { auto w = write(tx, 1); co_await std::move(w); }
                 { auto w = write(tx, 2); co_await std::move(w); }
                 throw std::runtime_error("body failed");
               })),
               std::runtime_error);
  EXPECT_TRUE(idsNow().empty());

  // A statement that fails inside the body fails the body's await only; the body may go on.
  const int value = runUntilComplete(_executor->transaction<int>([](Tx& tx) -> QCoro::Task<int> {
    { auto w = write(tx, 5); co_await std::move(w); }
    try {
      { auto w = write(tx, 5); co_await std::move(w); }
    } catch (const std::exception&) {
    }
    co_return 7;
  }));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(idsNow(), std::vector<std::int64_t>{5});
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(watcher.values.size(), 2u);
}

TEST_F(ExecutorTest, AHandleKeptPastItsBodyRefusesStatements) {
  std::optional<Tx> kept;
  runUntilComplete(_executor->transaction<void>([&kept](Tx& tx) -> QCoro::Task<void> {
    kept.emplace(tx);
    { auto w = write(tx, 1); co_await std::move(w); }
  }));
  try {
    runUntilComplete(kept->write(insert(2)));
    FAIL() << "a handle wrote after its transaction ended";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The transaction has already ended");
  }
  EXPECT_EQ(idsNow(), std::vector<std::int64_t>{1});
}

TEST_F(ExecutorTest, ABatchIsAllOrNothingAndHeardOnce) {
  Recorder<List<std::int64_t>> watcher(ids().watch());
  ASSERT_TRUE(watcher.waitFor(1));
  EXPECT_THROW(runUntilComplete(_executor->batch({insert(1), insert(2), insert(1)})), std::exception);
  EXPECT_TRUE(idsNow().empty());

  runUntilComplete(_executor->batch({insert(1), insert(2), insert(3)}));
  ASSERT_TRUE(watcher.waitFor(2));
  runUntilComplete(ids().get());
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(watcher.values.size(), 2u);
  EXPECT_EQ(watcher.values.back().size(), 3u);
}

// A batch built on the worker: the event loop's thread never builds it, its updates are heard
// as those of a batch given whole, and a builder that throws runs nothing.
TEST_F(ExecutorTest, ABuiltBatchIsMadeOnTheWorkerAndHeardLikeAnyOther) {
  Recorder<List<std::int64_t>> watcher(ids().watch());
  ASSERT_TRUE(watcher.waitFor(1));
  const std::thread::id loop = std::this_thread::get_id();
  std::atomic<bool> builtOnLoop{true};
  runUntilComplete(_executor->buildBatch([&] {
    builtOnLoop = std::this_thread::get_id() == loop;
    return std::vector<WriteStatement>{insert(1), insert(2)};
  }));
  EXPECT_FALSE(builtOnLoop);
  ASSERT_TRUE(watcher.waitFor(2));
  EXPECT_EQ(watcher.values.back().toVector(), (std::vector<std::int64_t>{1, 2}));

  EXPECT_THROW(runUntilComplete(_executor->buildBatch([]() -> std::vector<WriteStatement> {
                 throw std::runtime_error("no rows");
               })),
               std::runtime_error);
  // Inside a transaction its updates wait for the commit.
  runUntilComplete(_executor->transaction<void>([](Tx& tx) -> QCoro::Task<void> {
    auto built = tx.buildBatch([] { return std::vector<WriteStatement>{insert(3)}; });
    co_await std::move(built);
  }));
  ASSERT_TRUE(watcher.waitFor(3));
  runUntilComplete(ids().get());
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(watcher.values.size(), 3u);
  EXPECT_EQ(idsNow(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ExecutorTest, DeletesPropagateTransitivelyOtherWritesNowhere) {
  EXPECT_EQ(_executor->affectedTables({{"t", UpdateKind::remove}}), (std::set<std::string>{"t", "child"}));
  EXPECT_EQ(_executor->affectedTables({{"t", UpdateKind::insert}, {"t", UpdateKind::update}}),
            (std::set<std::string>{"t"}));
  EXPECT_EQ(_executor->affectedTables({{"child", UpdateKind::remove}}), (std::set<std::string>{"child"}));
}

TEST_F(ExecutorTest, WatchersOfOneQueryShareEachReadAndCancelledOnesHearNothing) {
  std::atomic<int> reads{0};
  const auto counted = [&] {
    return Selectable<std::int64_t>(
        _executor, SelectQuery{"SELECT id FROM t ORDER BY id", {}, {"t"}},
        [&reads](const SqlRow& row) -> std::optional<std::int64_t> {
          ++reads;
          return row.readInt("id");
        },
        "counted");
  };
  runUntilComplete(_executor->write(insert(1)));
  Recorder<List<std::int64_t>> a(counted().watch());
  Recorder<List<std::int64_t>> b(counted().watch());
  ASSERT_TRUE(a.waitFor(1) && b.waitFor(1));
  EXPECT_EQ(reads, 1);

  b.cancel();
  runUntilComplete(_executor->write(insert(2)));
  ASSERT_TRUE(a.waitFor(2));
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(b.values.size(), 1u);

  // A late listener gets the latest list without a read of its own.
  Recorder<List<std::int64_t>> c(counted().watch());
  ASSERT_TRUE(c.waitFor(1));
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(c.values[0].toVector(), (std::vector<std::int64_t>{1, 2}));
}

// A listener may end its own watch while a read is handed out; the others of the key go on.
TEST_F(ExecutorTest, AWatchMayEndFromInsideItsOwnDelivery) {
  runUntilComplete(_executor->write(insert(1)));
  int heard = 0;
  Subscription once;
  once = ids().watch().listen({[&](List<std::int64_t>) {
                                 ++heard;
                                 once.cancel();
                               },
                               {},
                               {}});
  Recorder<List<std::int64_t>> other(ids().watch());
  ASSERT_TRUE(other.waitFor(1));
  runUntilComplete(_executor->write(insert(2)));
  ASSERT_TRUE(other.waitFor(2));
  EXPECT_EQ(heard, 1);
}

TEST(ExecutorWatch, ASubscriptionMayOutliveItsExecutor) {
  korvel::testing::TempDir dir;
  auto executor = executorAt(dir.filePath("t.sqlite").toStdString());
  Subscription watching = executor->watch(
      "one", {"x"}, [](Connection&) -> std::any { return std::int64_t(1); }, WatchListener{});
  runUntilComplete(executor->close());
  std::weak_ptr<QueryExecutor> gone = executor;
  executor.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(watching.active());  // nothing told it; ending it now must not reach the executor
  watching.cancel();
}

// A statement still awaited when its database ends holds the executor: the owner's end must
// still finish the queue and stop the worker, or it runs on into the process's exit.
TEST(ExecutorShutDown, TheOwnersEndFinishesTheQueueAndStopsTheWorkerThoughAStatementHoldsIt) {
#if defined(__SANITIZE_ADDRESS__)
  // The callers' frames never resume, which is what is checked here; they are not a leak.
  __lsan::ScopedDisabler leftWaiting;
#endif
  korvel::testing::TempDir dir;
  std::atomic<bool> ran{false};
  std::atomic<bool> ranLate{false};
  std::optional<korvel::testing::TaskProbe<void>> slow;
  std::shared_ptr<QueryExecutor> executor;  // as a read's frame holds it
  {
    DatabaseAccess owner(executorAt(dir.filePath("t.sqlite").toStdString()));
    executor = owner.executor();
    slow.emplace(owner.executor()->run<void>([&ran](Connection&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ran = true;
    }));
  }
  EXPECT_TRUE(ran) << "the queue ran before the owner's end returned";
  korvel::testing::TaskProbe<void> late(executor->run<void>([&ranLate](Connection&) { ranLate = true; }));
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(slow->done()) << "no result reaches what its owner left";
  EXPECT_FALSE(ranLate);
  EXPECT_FALSE(late.done());
}

// An owner's end closes its database before it returns: what was queued still runs, and no
// turn of the loop is needed for the close.
TEST(ExecutorOpen, ClosingAtOnceRunsWhatIsQueuedAndStopsTheWorkerBeforeItReturns) {
  korvel::testing::TempDir dir;
  auto executor = executorAt(dir.filePath("t.sqlite").toStdString());
  runUntilComplete(executor->write(WriteStatement{"CREATE TABLE t (id INTEGER)", {}, {}}));
  korvel::testing::TaskProbe<std::int64_t> queued(executor->write(WriteStatement{"INSERT INTO t VALUES (1)", {}, {}}));
  executor->closeNow();
  EXPECT_FALSE(executor->started()) << "the worker runs on";
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return queued.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(queued.get(), 1);
  try {
    runUntilComplete(executor->select(SelectQuery{"SELECT id FROM t", {}, {}}));
    FAIL() << "a closed database answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The database is closed");
  }
}

// A database closed before its first statement (a container that ends at once) starts no
// worker for the close and needs no turn of the loop to end it; it stays closed.
TEST(ExecutorOpen, ClosingADatabaseThatNeverOpenedEndsAtOnceAndStartsNothing) {
  korvel::testing::TempDir dir;
  const std::string file = dir.filePath("never.sqlite").toStdString();
  auto executor = executorAt(file);
  korvel::testing::TaskProbe<void> closing(executor->close());
  EXPECT_TRUE(closing.done()) << "the close waits for a worker";
  EXPECT_FALSE(executor->started());
  try {
    runUntilComplete(executor->select(SelectQuery{"SELECT 1", {}, {}}));
    FAIL() << "a closed database answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The database is closed");
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file))) << "the file was made";
}

// A statement asked for while the close runs fails at once, so that nothing waits on a turn
// of the loop that may not come; the transaction open at the close still commits first.
TEST(ExecutorOpen, AStatementAfterTheCloseFailsAtOnceWhileTheOpenTransactionEnds) {
  korvel::testing::TempDir dir;
  auto executor = executorAt(dir.filePath("t.sqlite").toStdString());
  runUntilComplete(executor->write(WriteStatement{"CREATE TABLE t (id INTEGER)", {}, {}}));
  async::Completer<void> gate;
  korvel::testing::TaskProbe<void> open(executor->transaction([&gate](Tx& tx) -> QCoro::Task<void> {
    co_await gate;
    auto insert = tx.write(WriteStatement{"INSERT INTO t VALUES (7)", {}, {}});
    co_await std::move(insert);
  }));
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  korvel::testing::TaskProbe<void> closing(executor->close());
  korvel::testing::TaskProbe<std::vector<SqlRow>> late(executor->select(SelectQuery{"SELECT id FROM t", {}, {}}));
  ASSERT_TRUE(late.done()) << "the statement waits behind the close";
  try {
    late.get();
    FAIL() << "a closing database answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The database is closed");
  }
  gate.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return closing.done(); }, korvel::testing::kSafetyTimeout));
  ASSERT_TRUE(open.done());
  EXPECT_NO_THROW(open.get()) << "the transaction open at the close was refused";
  auto reopened = executorAt(dir.filePath("t.sqlite").toStdString());
  const std::vector<SqlRow> rows = runUntilComplete(reopened->select(SelectQuery{"SELECT id FROM t", {}, {}}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].readInt("id"), 7);
  runUntilComplete(reopened->close());
}

TEST(ExecutorOpen, AFailedOpenReachesEveryCallerAndClosingEndsTheRest) {
  korvel::testing::TempDir dir;
  auto executor = executorAt(dir.filePath("absent/dir/t.sqlite").toStdString());
  const auto select = [&] { return executor->select(SelectQuery{"SELECT 1", {}, {}}); };
  EXPECT_THROW(runUntilComplete(select()), std::exception);
  EXPECT_THROW(runUntilComplete(select()), std::exception);
  runUntilComplete(executor->close());

  auto open = executorAt(dir.filePath("ok.sqlite").toStdString());
  runUntilComplete(open->select(SelectQuery{"SELECT 1", {}, {}}));
  Recorder<List<std::int64_t>> watcher(Selectable<std::int64_t>(
                                           open, SelectQuery{"SELECT 1 AS one", {}, {"x"}},
                                           [](const SqlRow& row) -> std::optional<std::int64_t> {
                                             return row.readInt("one");
                                           },
                                           "one")
                                           .watch());
  ASSERT_TRUE(watcher.waitFor(1));
  runUntilComplete(open->close());
  EXPECT_TRUE(watcher.done);
  try {
    runUntilComplete(open->select(SelectQuery{"SELECT 1", {}, {}}));
    FAIL() << "a closed database answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The database is closed");
  }
}

}  // namespace
}  // namespace korvel::database::testing
