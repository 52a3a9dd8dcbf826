#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using korvel::async::Clock;
using korvel::async::scheduleMicrotask;
using korvel::Subscription;
using korvel::testing::kSafetyTimeout;
using korvel::testing::ManualClock;
using korvel::testing::processEventsUntil;
using namespace std::chrono_literals;

// The contract every Clock keeps, run against the real clock and the manual one.
class ClockContract : public testing::TestWithParam<bool> {
 protected:
  bool isManual() const { return GetParam(); }
  Clock& clock() { return isManual() ? static_cast<Clock&>(_manual) : Clock::system(); }

  // Lets `d` of the clock's time pass, running every timer due by then.
  void pass(Clock::Duration d) {
    if (isManual()) return _manual.advance(d);
    // Timers due no later than a sentinel started now fire before it.
    bool reached = false;
    Subscription sentinel = clock().startTimer(d, [&] { reached = true; });
    ASSERT_TRUE(processEventsUntil([&] { return reached; }, kSafetyTimeout));
  }

 private:
  ManualClock _manual;
};

TEST_P(ClockContract, TimerFiresOnceAfterItsDelay) {
  int fired = 0;
  const auto start = clock().now();
  Clock::TimePoint firedAt;
  Subscription timer = clock().startTimer(10ms, [&] {
    ++fired;
    firedAt = clock().now();
  });
  EXPECT_TRUE(timer.active());
  EXPECT_EQ(fired, 0) << "never inside startTimer";

  pass(10ms);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(firedAt - start, 10ms);
  EXPECT_FALSE(timer.active());
  pass(20ms);
  EXPECT_EQ(fired, 1);
}

TEST_P(ClockContract, CancelledOrDroppedTimerNeverFires) {
  int fired = 0;
  Subscription cancelled = clock().startTimer(5ms, [&] { ++fired; });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.active());
  { Subscription dropped = clock().startTimer(5ms, [&] { ++fired; }); }
  Subscription replaced = clock().startTimer(5ms, [&] { fired += 100; });
  replaced = clock().startTimer(5ms, [&] { fired += 1000; });  // re-arming cancels the old timer
  Subscription kept = clock().startTimer(5ms, [&] { fired += 10; });

  pass(10ms);
  EXPECT_EQ(fired, 1010);
  cancelled.cancel();  // again, after the fact: harmless
}

// Re-arming from inside the callback replaces, and so cancels, the subscription that fired.
TEST_P(ClockContract, ACallbackMayReplaceItsOwnSubscription) {
  int fired = 0;
  Subscription timer;
  std::function<void()> tick = [&] {
    if (++fired < 3) timer = clock().startTimer(5ms, tick);
  };
  timer = clock().startTimer(5ms, tick);
  for (int i = 0; i < 3; ++i) pass(5ms);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(timer.active());
}

INSTANTIATE_TEST_SUITE_P(, ClockContract, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Manual" : "System"); });

TEST(ManualClock, FiresDueTimersInDueOrderWithTiesInStartOrder) {
  ManualClock clock;
  const auto start = clock.now();
  std::vector<std::string> log;
  auto record = [&](std::string name) {
    return [&, name] { log.push_back(name + "@" + std::to_string((clock.now() - start) / 1ms)); };
  };
  std::vector<Subscription> timers;
  timers.push_back(clock.startTimer(30ms, record("c")));
  timers.push_back(clock.startTimer(10ms, record("a1")));
  timers.push_back(clock.startTimer(20ms, record("b")));
  timers.push_back(clock.startTimer(10ms, record("a2")));
  timers.push_back(clock.startTimer(-5ms, record("now")));
  EXPECT_EQ(clock.pendingTimerCount(), 5u);

  clock.advance(25ms);
  EXPECT_EQ(log, (std::vector<std::string>{"now@0", "a1@10", "a2@10", "b@20"}));
  EXPECT_EQ(clock.now() - start, 25ms);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
}

TEST(ManualClock, FiresTimersStartedByCallbacksWithinTheSpan) {
  ManualClock clock;
  const auto start = clock.now();
  std::vector<std::string> log;
  Subscription inner;
  Subscription beyond;
  Subscription outer = clock.startTimer(10ms, [&] {
    log.push_back("outer");
    scheduleMicrotask([&] { log.push_back("microtask"); });
    inner = clock.startTimer(5ms, [&] { log.push_back("inner@" + std::to_string((clock.now() - start) / 1ms)); });
    beyond = clock.startTimer(100ms, [&] { log.push_back("beyond"); });
  });

  clock.advance(50ms);
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "microtask", "inner@15"}));
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  EXPECT_TRUE(beyond.active());

  beyond.cancel();
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  clock.advance(200ms);
  EXPECT_EQ(log.size(), 3u);
}

TEST(ManualClock, TimeNeverGoesBack) {
  ManualClock clock;
  const auto start = clock.now();
  clock.advanceTo(start + 1s);
  clock.advanceTo(start);
  clock.advance(-1s);
  EXPECT_EQ(clock.now(), start + 1s);
}

TEST(ManualClock, SubscriptionsMayOutliveTheClock) {
  Subscription timer;
  {
    ManualClock clock;
    timer = clock.startTimer(1s, [] {});
  }
  EXPECT_FALSE(timer.active());
  timer.cancel();
}

// The real clock fires from an event handler, which nothing may leave by a throw.
TEST(SystemClock, AThrowingTimerIsReportedAndTheLoopGoesOn) {
  using korvel::testing::LogHookCapture;
  LogHookCapture log(LogHookCapture::SoftAsserts::logged);
  bool later = false;
  Subscription throwing = Clock::system().startTimer(0us, [] { throw std::runtime_error("bad timer"); });
  Subscription next = Clock::system().startTimer(1ms, [&] { later = true; });
  ASSERT_TRUE(processEventsUntil([&] { return later; }, kSafetyTimeout));
  EXPECT_EQ(log.count("A timer threw: bad timer"), 1u);
}

}  // namespace
