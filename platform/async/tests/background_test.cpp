#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/background.h"
#include "platform/testsupport/event_loop.h"

namespace {

using korvel::testing::runUntilComplete;

// Both ways off the event loop keep the same promises: the shared pool and the compute lane.
struct PoolRunner {
  template <typename Fn, typename Value>
  static auto run(Fn fn, Value value) {
    return korvel::async::runInBackground(std::move(fn), std::move(value));
  }
};
struct LaneRunner {
  template <typename Fn, typename Value>
  static auto run(Fn fn, Value value) {
    return korvel::async::runOnComputeLane(std::move(fn), std::move(value));
  }
};

template <typename Runner>
class BackgroundRun : public ::testing::Test {};
using Runners = ::testing::Types<PoolRunner, LaneRunner>;
TYPED_TEST_SUITE(BackgroundRun, Runners);

struct Sum {
  long total = 0;
  bool ranOnEventLoopThread = true;
};

template <typename Runner>
QCoro::Task<Sum> sumInBackground(std::vector<int> values, bool& resumedOnEventLoopThread) {
  QThread* loopThread = QThread::currentThread();
  auto running = Runner::run(
      [loopThread](std::vector<int> values) {
        return Sum{std::accumulate(values.begin(), values.end(), 0L), QThread::currentThread() == loopThread};
      },
      std::move(values));
  Sum sum = co_await std::move(running);
  resumedOnEventLoopThread = QThread::currentThread() == loopThread;
  co_return sum;
}

TYPED_TEST(BackgroundRun, ComputesOffTheEventLoopThreadAndResumesOnIt) {
  bool resumedOnEventLoopThread = false;
  Sum sum = runUntilComplete(sumInBackground<TypeParam>({1, 2, 3, 4}, resumedOnEventLoopThread));
  EXPECT_EQ(sum.total, 10);
  EXPECT_FALSE(sum.ranOnEventLoopThread);
  EXPECT_TRUE(resumedOnEventLoopThread);
}

TYPED_TEST(BackgroundRun, ExceptionReachesTheAwaiterWithItsType) {
  auto parse = [](std::string text) -> int {
    if (text.empty()) throw std::invalid_argument("empty input");
    return std::stoi(text);
  };
  EXPECT_EQ(runUntilComplete(TypeParam::run(parse, std::string("42"))), 42);
  try {
    runUntilComplete(TypeParam::run(parse, std::string()));
    FAIL() << "expected the worker's exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "empty input");
  }
  // Void work: failures still arrive.
  auto check = [](int n) {
    if (n < 0) throw std::out_of_range("negative");
  };
  EXPECT_NO_THROW(runUntilComplete(TypeParam::run(check, 1)));
  EXPECT_THROW(runUntilComplete(TypeParam::run(check, -1)), std::out_of_range);
}

TYPED_TEST(BackgroundRun, NeverResultsInsideTheCallersOwnCall) {
  std::vector<korvel::testing::TaskProbe<int>> probes;
  for (int i = 0; i < 100; ++i) {
    probes.emplace_back(TypeParam::run([](int n) { return n; }, i));
    EXPECT_FALSE(probes.back().done()) << "task " << i << " ended inside the call";
  }
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p.done(); }); },
      korvel::testing::kSafetyTimeout));
  EXPECT_EQ(probes[42].get(), 42);
}

// The lane runs one job at a time, in the order given, all on one thread.
TEST(ComputeLane, RunsJobsOneAtATimeInOrderOnOneThread) {
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<korvel::testing::TaskProbe<std::pair<int, Qt::HANDLE>>> probes;
  std::vector<int> order;
  std::mutex orderMutex;
  for (int i = 0; i < 20; ++i)
    probes.emplace_back(korvel::async::runOnComputeLane(
        [&](int n) {
          if (running.fetch_add(1) != 0) overlapped = true;
          {
            std::lock_guard lock(orderMutex);
            order.push_back(n);
          }
          running.fetch_sub(1);
          return std::pair{n, QThread::currentThreadId()};
        },
        i));
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p.done(); }); },
      korvel::testing::kSafetyTimeout));
  EXPECT_FALSE(overlapped);
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  for (auto& probe : probes) EXPECT_EQ(probe.get().second, probes.front().get().second);
}

}  // namespace
