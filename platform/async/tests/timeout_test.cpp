#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>

#include "platform/async/completer.h"
#include "platform/async/delay.h"
#include "platform/async/microtask.h"
#include "platform/async/timeout.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using korvel::async::Clock;
using korvel::async::Completer;
using korvel::async::delay;
using korvel::async::drainMicrotasks;
using korvel::async::Stopwatch;
using korvel::async::TimeoutError;
using korvel::async::withTimeout;
using korvel::testing::TaskProbe;
using korvel::testing::ManualClock;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

// Ends after `after` on `clock`, with `value` or, when `fail` is set, with a logic_error.
// `finished` is set when the work has actually run to its end.
QCoro::Task<int> work(Clock::Duration after, int value, bool fail, ManualClock& clock,
                      std::shared_ptr<bool> finished) {
  co_await delay(after, clock);
  *finished = true;
  if (fail) throw std::logic_error("work failed");
  co_return value;
}

TEST(Delay, EndsExactlyWhenItsTimeHasPassed) {
  ManualClock clock;
  const auto start = clock.now();
  TaskProbe<void> wait(delay(250ms, clock));

  clock.advance(250ms - 1us);
  EXPECT_FALSE(wait.done());
  clock.advance(1us);
  ASSERT_TRUE(wait.done());
  EXPECT_EQ(clock.now() - start, 250ms);
}

TEST(Delay, ZeroDelayEndsOnTheNextTurnNotAtOnce) {
  ManualClock clock;
  TaskProbe<void> wait(delay(0ms, clock));
  EXPECT_FALSE(wait.done());
  clock.advance(0ms);
  EXPECT_TRUE(wait.done());
}

TEST(Delay, WaitsOnTheSystemClockByDefault) {
  Stopwatch watch;
  runUntilComplete(delay(20ms));
  EXPECT_GE(watch.elapsed(), 20ms);
}

TEST(WithTimeout, FailsAtTheLimitNotBefore) {
  ManualClock clock;
  auto finished = std::make_shared<bool>(false);
  TaskProbe<int> probe(withTimeout(work(10s, 7, false, clock, finished), 5s, clock));

  clock.advance(5s - 1us);
  EXPECT_FALSE(probe.done());
  clock.advance(1us);
  ASSERT_TRUE(probe.done());
  try {
    probe.get();
    FAIL() << "expected a time-out";
  } catch (const TimeoutError& e) {
    EXPECT_EQ(e.limit(), 5s);
    EXPECT_STREQ(e.what(), "timed out after 5000 ms");
  }
  clock.advance(5s);
  EXPECT_TRUE(*finished);
}

struct EndsFirstCase {
  const char* name;
  bool fail;
};
void PrintTo(const EndsFirstCase& c, std::ostream* os) { *os << c.name; }

class WithTimeoutTaskEndsFirst : public testing::TestWithParam<EndsFirstCase> {};

TEST_P(WithTimeoutTaskEndsFirst, PassesTheTaskOutcomeAndStopsTheTimer) {
  ManualClock clock;
  auto finished = std::make_shared<bool>(false);
  TaskProbe<int> probe(withTimeout(work(3s, 7, GetParam().fail, clock, finished), 5s, clock));

  clock.advance(3s);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the time-out timer is cancelled";
  if (GetParam().fail) {
    EXPECT_THROW(probe.get(), std::logic_error);
  } else {
    EXPECT_EQ(probe.get(), 7);
  }
  clock.advance(10s);
  if (!GetParam().fail) {
    EXPECT_EQ(probe.get(), 7) << "settled once";
  }
}

INSTANTIATE_TEST_SUITE_P(, WithTimeoutTaskEndsFirst,
                         testing::Values(EndsFirstCase{"Result", false}, EndsFirstCase{"Failure", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WithTimeout, LateOutcomeIsDroppedWhileTheTaskRunsOn) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "late failure" : "late result");
    ManualClock clock;
    auto finished = std::make_shared<bool>(false);
    {
      TaskProbe<int> probe(withTimeout(work(10s, 7, fail, clock, finished), 5s, clock));
      clock.advance(5s);
      ASSERT_TRUE(probe.done());
      EXPECT_THROW(probe.get(), TimeoutError);
    }  // the awaiter is gone before the task ends

    clock.advance(5s);
    EXPECT_TRUE(*finished) << "the task was not cancelled";
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
  }
}

TEST(WithTimeout, TaskAlreadyDoneNeedsNoTimer) {
  ManualClock clock;
  auto ready = []() -> QCoro::Task<std::string> { co_return "ready"; };
  TaskProbe<std::string> probe(withTimeout(ready(), 1s, clock));
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.get(), "ready");
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(WithTimeout, TimesOutOnTheSystemClock) {
  Completer<void> never;
  EXPECT_THROW(runUntilComplete(withTimeout(never.future(), 20ms)), TimeoutError);
  never.complete();  // the abandoned wait ends quietly
  drainMicrotasks();
}

}  // namespace
