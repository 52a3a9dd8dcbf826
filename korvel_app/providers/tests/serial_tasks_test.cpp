#include "korvel_app/providers/serial_tasks.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using common::testing::LogCapture;
using korvel::testing::TaskProbe;

// A task that waits for its gate and records when it starts and ends.
QCoro::Task<int> gated(std::vector<std::string>* events, std::string name, async::Completer<void> gate, int value) {
  events->push_back(name + " start");
  co_await gate;
  events->push_back(name + " end");
  if (value < 0) throw std::runtime_error(name + " failed");
  co_return value;
}

TEST(SerialTaskScheduler, TasksRunInOrderAndAFailureReachesOnlyItsCaller) {
  SerialTaskScheduler scheduler;
  std::vector<std::string> events;
  async::Completer<void> gate1, gate2, gate3;
  TaskProbe<int> first(scheduler.schedule([&] { return gated(&events, "1", gate1, 1); }));
  TaskProbe<int> second(scheduler.schedule([&] { return gated(&events, "2", gate2, -1); }));
  TaskProbe<int> third(scheduler.schedule([&] { return gated(&events, "3", gate3, 3); }));
  // Released out of order: each still waits for the one before.
  gate3.complete();
  gate2.complete();
  async::drainMicrotasks();
  EXPECT_EQ(events, std::vector<std::string>{"1 start"});
  gate1.complete();
  async::drainMicrotasks();
  EXPECT_EQ(events, (std::vector<std::string>{"1 start", "1 end", "2 start", "2 end", "3 start", "3 end"}));
  EXPECT_EQ(first.get(), 1);
  EXPECT_THROW(second.get(), std::runtime_error);
  EXPECT_EQ(third.get(), 3);
}

TEST(SerialTaskScheduler, ATaskThatThrowsBeforeItsFutureFailsTheSameWay) {
  SerialTaskScheduler scheduler;
  TaskProbe<int> thrown(scheduler.schedule([]() -> QCoro::Task<int> { throw std::logic_error("at once"); }));
  TaskProbe<int> next(scheduler.schedule([]() -> QCoro::Task<int> { co_return 2; }));
  async::drainMicrotasks();
  EXPECT_THROW(thrown.get(), std::logic_error);
  EXPECT_EQ(next.get(), 2);
}

// ---- restarts ----

class RestartTest : public ::testing::Test {
 protected:
  QCoro::Task<bool> restart() {
    ++restarts;
    co_await restartGate;
    if (restartFails) throw std::runtime_error("restart failed");
    co_return !superseded;
  }
  QCoro::Task<bool> pass() {
    ++passes;
    async::Completer<void> gate;
    passGates.push_back(gate);
    co_await gate;
    co_return true;
  }
  void finishPasses() {
    for (std::size_t i = 0; i < passGates.size(); ++i) {
      passGates[i].complete();
      async::drainMicrotasks();
    }
  }

  int restarts = 0;
  int passes = 0;
  bool superseded = false;
  bool restartFails = false;
  async::Completer<void> restartGate;
  std::vector<async::Completer<void>> passGates;
  RestartRequests requests{[this] { return restart(); }, [this] { return pass(); }};
};

TEST_F(RestartTest, RequestsBeforeThePassShareOneRestartAndOnePass) {
  TaskProbe<bool> first(requests.requestRestart());
  TaskProbe<bool> second(requests.requestRestart());
  restartGate.complete();
  async::drainMicrotasks();
  finishPasses();
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(requests.isRunning());
}

TEST_F(RestartTest, ARequestDuringAPassGetsOneMorePass) {
  TaskProbe<bool> first(requests.requestRestart());
  restartGate.complete();
  async::drainMicrotasks();
  ASSERT_EQ(passes, 1);
  TaskProbe<bool> second(requests.requestRestart());
  finishPasses();
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(passes, 2);
  EXPECT_TRUE(first.get() && second.get());

  // The next request after the end starts a new restart.
  restartGate = {};
  TaskProbe<bool> third(requests.requestRestart());
  EXPECT_EQ(restarts, 2);
  restartGate.complete();
  async::drainMicrotasks();
  finishPasses();
  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(third.get());
}

TEST_F(RestartTest, ASupersededOrFailedRestartEndsEveryWaiter) {
  superseded = true;
  TaskProbe<bool> superseded1(requests.requestRestart());
  TaskProbe<bool> superseded2(requests.requestRestart());
  restartGate.complete();
  async::drainMicrotasks();
  EXPECT_FALSE(superseded1.get());
  EXPECT_FALSE(superseded2.get());
  EXPECT_EQ(passes, 0);

  restartGate = {};
  restartFails = true;
  TaskProbe<bool> failed(requests.requestRestart());
  restartGate.complete();
  async::drainMicrotasks();
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_FALSE(requests.isRunning());
}

// ---- system proxy ----

class FakeSystemProxy : public SystemProxyService {
 public:
  QCoro::Task<bool> set(std::int64_t port, List<std::string> bypass) override {
    calls.push_back("set " + std::to_string(port) + " " + std::to_string(bypass.size()));
    auto held = hold;
    co_await held;
    co_return setAnswer;
  }
  QCoro::Task<bool> clear() override {
    calls.push_back("clear");
    if (clearThrows) throw std::runtime_error("no service");
    auto held = hold;
    co_await held;
    co_return clearAnswer;
  }
  // Answers wait for it; completed unless a test holds them.
  async::Completer<void> hold = [] {
    async::Completer<void> open;
    open.complete();
    return open;
  }();
  std::vector<std::string> calls;
  bool setAnswer = true;
  bool clearAnswer = true;
  bool clearThrows = false;
};

models::ProxyState proxyState(bool isStart, bool systemProxy, std::int64_t port = 7890) {
  return {.isStart = isStart, .systemProxy = systemProxy, .bassDomain = List<std::string>({"localhost"}), .port = port};
}

TEST(SystemProxyQueue, StepsBringTheSystemProxyInLineOneAtATime) {
  LogCapture log;
  FakeSystemProxy service;
  SystemProxyQueue queue(service);

  queue.update(proxyState(true, false));  // nothing was set: nothing to clear
  queue.update(proxyState(true, true, 0));  // refused without asking
  async::drainMicrotasks();
  EXPECT_TRUE(service.calls.empty());
  EXPECT_TRUE(queue.isApplied());
  EXPECT_EQ(log.lines().back().text, "[APP] update system proxy failed");

  queue.update(proxyState(true, false));
  queue.update(proxyState(true, true));
  async::drainMicrotasks();
  EXPECT_EQ(service.calls, (std::vector<std::string>{"clear", "set 7890 1"}));

  service.clearThrows = true;
  queue.update(proxyState(false, true));
  service.clearThrows = false;
  queue.update(proxyState(false, false));  // the queue goes on after a step that threw
  async::drainMicrotasks();
  EXPECT_EQ(service.calls.size(), 4u);
  EXPECT_FALSE(queue.isApplied());
}

TEST(SystemProxyQueue, AStoppedQueueOnlyClearsWhatItSet) {
  FakeSystemProxy service;
  SystemProxyQueue queue(service);
  queue.update(proxyState(true, true));
  async::drainMicrotasks();
  queue.stop();
  queue.update(proxyState(true, true));
  async::drainMicrotasks();
  EXPECT_EQ(service.calls, (std::vector<std::string>{"set 7890 1", "clear"}));
  EXPECT_TRUE(queue.isStopped());
  EXPECT_FALSE(queue.isApplied());
}

// The queue lives for the process, but steps may still come up while it is torn down.
TEST(SystemProxyQueue, StepsThatComeUpAfterTheQueueIsGoneDoNothing) {
  for (bool goneDuringClear : {false, true}) {
    SCOPED_TRACE(goneDuringClear ? "gone while clearing" : "gone while setting");
    FakeSystemProxy service;
    auto queue = std::make_unique<SystemProxyQueue>(service);
    if (goneDuringClear) {
      queue->update(proxyState(true, true));
      async::drainMicrotasks();
    }
    service.hold = {};
    if (goneDuringClear) queue->stop();
    else queue->update(proxyState(true, true));
    queue->update(proxyState(true, false));  // waits its turn behind the held step
    async::drainMicrotasks();
    const auto callsBefore = service.calls;

    queue.reset();
    service.hold.complete();
    async::drainMicrotasks();
    EXPECT_EQ(service.calls, callsBefore);
  }
}

// A restart may outlast the object that asked for it: nothing more of it runs, and its
// callers are not left waiting.
TEST(RestartRequests, ARestartThatOutlivesItsOwnerEndsItsCallers) {
  async::Completer<void> restartGate;
  int passes = 0;
  auto requests = std::make_unique<RestartRequests>(
      [restartGate]() -> QCoro::Task<bool> {
        auto gate = restartGate;
        co_await gate;
        co_return true;
      },
      [&passes]() -> QCoro::Task<bool> {
        ++passes;
        co_return true;
      });
  TaskProbe<bool> first(requests->requestRestart());
  TaskProbe<bool> second(requests->requestRestart());
  requests.reset();
  restartGate.complete();
  async::drainMicrotasks();
  EXPECT_EQ(passes, 0);
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_THROW(first.get(), async::BrokenPromise);
  EXPECT_THROW(second.get(), async::BrokenPromise);
}

}  // namespace
}  // namespace korvel::providers
