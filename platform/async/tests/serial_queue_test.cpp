#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "platform/async/delay.h"
#include "platform/async/serial_queue.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using korvel::async::Clock;
using korvel::async::delay;
using korvel::async::SerialQueue;
using korvel::testing::TaskProbe;
using korvel::testing::ManualClock;
using namespace std::chrono_literals;

using Log = std::vector<std::string>;

// A job that logs its start and end around a wait of `duration`. The captures are read after
// the wait, so the queue must keep the job alive while it runs.
auto loggedJob(std::string name, Clock::Duration duration, ManualClock& clock, Log& log) {
  return [name, duration, &clock, &log]() -> QCoro::Task<std::string> {
    log.push_back("start " + name);
    co_await delay(duration, clock);
    log.push_back("end " + name);
    co_return name;
  };
}

TEST(SerialQueue, RunsOverlappingJobsOneAtATimeInOrder) {
  ManualClock clock;
  SerialQueue queue;
  Log log;

  TaskProbe<std::string> first(queue.enqueue(loggedJob("a", 30ms, clock, log)));
  EXPECT_EQ(log, Log{"start a"}) << "an idle queue starts the job at once";
  queue.enqueue(loggedJob("b", 10ms, clock, log));  // result not awaited: still runs in turn
  TaskProbe<std::string> third(queue.enqueue(loggedJob("c", 20ms, clock, log)));
  EXPECT_EQ(log, Log{"start a"}) << "queued jobs do not start while another runs";

  clock.advance(30ms);
  EXPECT_EQ(first.get(), "a");
  EXPECT_EQ(log, (Log{"start a", "end a", "start b"}));
  clock.advance(10ms);
  clock.advance(20ms);
  ASSERT_TRUE(third.done());
  EXPECT_EQ(third.get(), "c");
  EXPECT_EQ(log, (Log{"start a", "end a", "start b", "end b", "start c", "end c"}));

  // Once everything has ended the queue is idle again.
  TaskProbe<std::string> fourth(queue.enqueue(loggedJob("d", 0ms, clock, log)));
  EXPECT_EQ(log.back(), "start d");
  clock.advance(0ms);
  EXPECT_EQ(fourth.get(), "d");
}

enum class FailureKind { AfterWaiting, BeforeWaiting, CallableThrows };

struct FailureCase {
  const char* name;
  FailureKind kind;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SerialQueueFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SerialQueueFailure, GoesToItsAwaiterAndTheQueueGoesOn) {
  ManualClock clock;
  SerialQueue queue;
  Log log;
  const FailureKind kind = GetParam().kind;

  TaskProbe<std::string> before(queue.enqueue(loggedJob("a", 10ms, clock, log)));
  TaskProbe<void> failing(queue.enqueue([kind, &clock, &log]() -> QCoro::Task<> {
    if (kind == FailureKind::CallableThrows) throw std::invalid_argument("bad job");
    return [](FailureKind kind, ManualClock& clock, Log& log) -> QCoro::Task<> {
      log.push_back("start failing");
      if (kind == FailureKind::AfterWaiting) co_await delay(10ms, clock);
      throw std::invalid_argument("bad job");
    }(kind, clock, log);
  }));
  TaskProbe<std::string> after(queue.enqueue(loggedJob("c", 10ms, clock, log)));

  clock.advance(10ms);
  clock.advance(10ms);
  clock.advance(10ms);

  ASSERT_TRUE(failing.done());
  EXPECT_THROW(failing.get(), std::invalid_argument);
  EXPECT_EQ(before.get(), "a");
  ASSERT_TRUE(after.done());
  EXPECT_EQ(after.get(), "c");
  Log expected{"start a", "end a"};
  if (kind != FailureKind::CallableThrows) expected.push_back("start failing");
  expected.insert(expected.end(), {"start c", "end c"});
  EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(, SerialQueueFailure,
                         testing::Values(FailureCase{"AfterWaiting", FailureKind::AfterWaiting},
                                         FailureCase{"BeforeWaiting", FailureKind::BeforeWaiting},
                                         FailureCase{"CallableThrows", FailureKind::CallableThrows}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
