// The 20-minute automatic updates on a manual clock.

#include <gtest/gtest.h>

#include <stdexcept>

#include "korvel_app/shell/auto_update.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::shell {
namespace {

using namespace std::chrono_literals;

class AutoUpdateTimerTest : public ::testing::Test {
 protected:
  AutoUpdateTimer::Step step(std::string label, bool fails = false) {
    return {label, [this, label, fails]() -> QCoro::Task<void> {
              ran.push_back(label);
              if (fails) throw std::runtime_error(label + " broke");
              co_return;
            }};
  }
  void elapse(std::chrono::seconds by) {
    clock.advance(by);
    async::drainMicrotasks();
    korvel::testing::processEventsUntil([] { return false; }, 10ms);
  }

  korvel::testing::ManualClock clock;
  std::vector<std::string> ran;
};

TEST_F(AutoUpdateTimerTest, RunsEveryStepInOrderAndRearmsEvenAfterFailures) {
  AutoUpdateTimer timer({step("profiles", true), step("resources", true), step("modules")}, clock);
  timer.start();
  elapse(AutoUpdateTimer::kInterval - 1s);
  EXPECT_TRUE(ran.empty());
  elapse(1s);
  EXPECT_EQ(ran, (std::vector<std::string>{"profiles", "resources", "modules"}));
  EXPECT_TRUE(timer.isArmed()) << "failing steps must not end the automatic updates";
  elapse(AutoUpdateTimer::kInterval);
  EXPECT_EQ(ran.size(), 6u);
}

TEST_F(AutoUpdateTimerTest, TheNextRunStartsOnlyAfterTheCurrentOneEnded) {
  async::Completer<void> gate;
  AutoUpdateTimer timer({{"slow", [&]() -> QCoro::Task<void> {
                            ran.push_back("slow");
                            co_await gate;
                          }}},
                        clock);
  timer.start();
  elapse(AutoUpdateTimer::kInterval);
  EXPECT_TRUE(timer.isRunning());
  EXPECT_FALSE(timer.isArmed());
  elapse(AutoUpdateTimer::kInterval * 3);
  EXPECT_EQ(ran.size(), 1u);
  gate.complete();
  korvel::testing::processEventsUntil([&] { return timer.isArmed(); }, 1s);
  EXPECT_TRUE(timer.isArmed());
}

TEST_F(AutoUpdateTimerTest, DestroyingTheTimerCancelsThePendingRun) {
  {
    AutoUpdateTimer timer({step("profiles")}, clock);
    timer.start();
  }
  elapse(AutoUpdateTimer::kInterval * 2);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace korvel::shell
