// The pool of asynchronous jobs: never more than ten at once, in the items' order, failures
// counted as done.

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "korvel_app/xboard/util/pooled_concurrent.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::TaskProbe;

TEST(PooledConcurrent, RunsTwentyFiveJobsAtMostTenAtATimeInOrder) {
  std::vector<int> started;
  std::deque<async::Completer<void>> running;
  int inFlight = 0;
  int most = 0;
  int finished = 0;
  std::vector<int> items;
  for (int i = 0; i < 25; ++i) items.push_back(i);
  TaskProbe probe(pooledConcurrent<int>(items, [&](int item) -> QCoro::Task<void> {
    started.push_back(item);
    most = std::max(most, ++inFlight);
    async::Completer<void> gate;
    running.push_back(gate);
    co_await gate;
    --inFlight;
    ++finished;
    // Every seventh job fails; it still leaves the set.
    if (item % 7 == 3) throw std::runtime_error("probe failed");
  }));
  // Nothing starts inside the call that began the run.
  EXPECT_TRUE(started.empty());
  async::drainMicrotasks();
  EXPECT_EQ(started.size(), 10u);
  while (!running.empty()) {
    // Finish the oldest two at once, then let the pool refill.
    for (int n = 0; n < 2 && !running.empty(); ++n) {
      running.front().complete();
      running.pop_front();
    }
    async::drainMicrotasks();
    async::drainMicrotasks();
    EXPECT_LE(inFlight, 10);
  }
  async::drainMicrotasks();
  ASSERT_TRUE(probe.done());
  probe.get();
  EXPECT_EQ(finished, 25);
  EXPECT_EQ(most, 10);
  EXPECT_EQ(started, items);
}

TEST(PooledConcurrent, EndsAtOnceWithoutItems) {
  TaskProbe probe(pooledConcurrent<int>({}, [](int) -> QCoro::Task<void> { co_return; }));
  async::drainMicrotasks();
  EXPECT_TRUE(probe.done());
}

}  // namespace
}  // namespace korvel::xboard
