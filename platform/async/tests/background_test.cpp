#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/background.h"
#include "platform/testsupport/event_loop.h"

namespace {

using korvel::async::runInBackground;
using korvel::testing::runUntilComplete;

struct Sum {
  long total = 0;
  bool ranOnEventLoopThread = true;
};

QCoro::Task<Sum> sumInBackground(std::vector<int> values, bool& resumedOnEventLoopThread) {
  QThread* loopThread = QThread::currentThread();
  Sum sum = co_await runInBackground(
      [loopThread](std::vector<int> values) {
        return Sum{std::accumulate(values.begin(), values.end(), 0L), QThread::currentThread() == loopThread};
      },
      std::move(values));
  resumedOnEventLoopThread = QThread::currentThread() == loopThread;
  co_return sum;
}

TEST(RunInBackground, ComputesOffTheEventLoopThreadAndResumesOnIt) {
  bool resumedOnEventLoopThread = false;
  Sum sum = runUntilComplete(sumInBackground({1, 2, 3, 4}, resumedOnEventLoopThread));
  EXPECT_EQ(sum.total, 10);
  EXPECT_FALSE(sum.ranOnEventLoopThread);
  EXPECT_TRUE(resumedOnEventLoopThread);
}

TEST(RunInBackground, ExceptionReachesTheAwaiterWithItsType) {
  auto parse = [](std::string text) -> int {
    if (text.empty()) throw std::invalid_argument("empty input");
    return std::stoi(text);
  };
  EXPECT_EQ(runUntilComplete(runInBackground(parse, std::string("42"))), 42);
  try {
    runUntilComplete(runInBackground(parse, std::string()));
    FAIL() << "expected the worker's exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "empty input");
  }
  // Void work: failures still arrive.
  auto check = [](int n) {
    if (n < 0) throw std::out_of_range("negative");
  };
  EXPECT_NO_THROW(runUntilComplete(runInBackground(check, 1)));
  EXPECT_THROW(runUntilComplete(runInBackground(check, -1)), std::out_of_range);
}

}  // namespace

TEST(RunInBackground, NeverResultsInsideTheCallersOwnCall) {
  std::vector<korvel::testing::TaskProbe<int>> probes;
  for (int i = 0; i < 100; ++i) {
    probes.emplace_back(runInBackground([](int n) { return n; }, i));
    EXPECT_FALSE(probes.back().done()) << "task " << i << " ended inside the call";
  }
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p.done(); }); },
      korvel::testing::kSafetyTimeout));
  EXPECT_EQ(probes[42].get(), 42);
}
