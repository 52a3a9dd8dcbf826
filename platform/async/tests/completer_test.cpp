#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace {

using korvel::async::BrokenPromise;
using korvel::async::Completer;
using korvel::async::drainMicrotasks;
using korvel::testing::TaskProbe;

QCoro::Task<std::string> awaitDirectly(Completer<std::string> completer, std::vector<std::string>& log,
                                       std::string name) {
  auto value = co_await completer;
  log.push_back(name + ":" + value);
  co_return value;
}

QCoro::Task<std::string> awaitFuture(Completer<std::string> completer, std::vector<std::string>& log,
                                     std::string name) {
  auto value = co_await completer.future();
  log.push_back(name + ":" + value);
  co_return value;
}

TEST(Completer, EveryWaiterGetsTheValueThroughTheMicrotaskQueue) {
  Completer<std::string> completer;
  std::vector<std::string> log;
  TaskProbe<std::string> a(awaitDirectly(completer, log, "a"));
  TaskProbe<std::string> b(awaitFuture(completer, log, "b"));
  TaskProbe<std::string> c(awaitDirectly(completer, log, "c"));
  EXPECT_FALSE(completer.isCompleted());

  Completer<std::string> copy = completer;
  EXPECT_TRUE(copy.complete("ok"));
  EXPECT_TRUE(completer.isCompleted()) << "copies share one result";
  EXPECT_TRUE(log.empty()) << "no waiter runs inside complete()";

  drainMicrotasks();
  EXPECT_EQ(log, (std::vector<std::string>{"a:ok", "b:ok", "c:ok"}));
  EXPECT_EQ(a.get(), "ok");
  EXPECT_EQ(b.get(), "ok");
  EXPECT_EQ(c.get(), "ok");

  // A late waiter gets the value at once.
  TaskProbe<std::string> late(awaitFuture(completer, log, "late"));
  ASSERT_TRUE(late.done());
  EXPECT_EQ(late.get(), "ok");
}

TEST(Completer, ErrorReachesEveryWaiterWithItsType) {
  Completer<int> completer;
  auto waiter = [](Completer<int> c) -> QCoro::Task<int> { co_return co_await c + 1; };
  TaskProbe<int> a(waiter(completer));
  TaskProbe<int> b(completer.future());

  EXPECT_TRUE(completer.completeError(std::make_exception_ptr(std::out_of_range("no such row"))));
  drainMicrotasks();

  ASSERT_TRUE(a.done() && b.done());
  EXPECT_THROW(a.get(), std::out_of_range);
  EXPECT_THROW(b.get(), std::out_of_range);
  TaskProbe<int> late(completer.future());
  EXPECT_THROW(late.get(), std::out_of_range);
}

TEST(Completer, VoidCompleterResumesWaiters) {
  Completer<void> completer;
  int resumed = 0;
  auto waiter = [](Completer<void> c, int& resumed) -> QCoro::Task<> {
    co_await c;
    ++resumed;
  };
  TaskProbe<void> a(waiter(completer, resumed));
  TaskProbe<void> b(waiter(completer, resumed));
  EXPECT_TRUE(completer.complete());
  EXPECT_FALSE(completer.complete());
  EXPECT_EQ(resumed, 0);
  drainMicrotasks();
  EXPECT_EQ(resumed, 2);
  EXPECT_NO_THROW(a.get());
}

struct DoubleCase {
  const char* name;
  bool firstIsError;
  bool secondIsError;
};
void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.name; }

class CompleterSecondCompletion : public testing::TestWithParam<DoubleCase> {};

TEST_P(CompleterSecondCompletion, IsIgnoredAndReportedFalse) {
  const auto& param = GetParam();
  Completer<int> completer;
  TaskProbe<int> waiter(completer.future());
  auto settle = [&](bool error, int value) {
    return error ? completer.completeError(std::make_exception_ptr(std::runtime_error(std::to_string(value))))
                 : completer.complete(value);
  };

  EXPECT_TRUE(settle(param.firstIsError, 1));
  EXPECT_FALSE(settle(param.secondIsError, 2));
  drainMicrotasks();

  ASSERT_TRUE(waiter.done());
  if (param.firstIsError) {
    try {
      waiter.get();
      FAIL() << "expected the first error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "1");
    }
  } else {
    EXPECT_EQ(waiter.get(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(, CompleterSecondCompletion,
                         testing::Values(DoubleCase{"ValueThenValue", false, false},
                                         DoubleCase{"ValueThenError", false, true},
                                         DoubleCase{"ErrorThenValue", true, false},
                                         DoubleCase{"ErrorThenError", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bare coroutine whose frame the test destroys while it waits, as a generator or an
// abandoned state machine would.
struct BareCoroutine {
  struct promise_type {
    BareCoroutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

BareCoroutine waitAndMark(Completer<int> completer, bool& resumed) {
  co_await completer;
  resumed = true;
}

TEST(Completer, WaiterDestroyedWhileSuspendedIsNotResumed) {
  for (bool completeFirst : {false, true}) {
    SCOPED_TRACE(completeFirst ? "destroyed after complete()" : "destroyed before complete()");
    Completer<int> completer;
    bool resumed = false;
    auto coroutine = waitAndMark(completer, resumed);
    ASSERT_FALSE(coroutine.handle.done());

    if (completeFirst) completer.complete(1);  // the resume is queued, then the frame goes
    coroutine.handle.destroy();
    if (!completeFirst) completer.complete(1);
    drainMicrotasks();
    EXPECT_FALSE(resumed);
  }
}

// A producer that goes away without a result (a dropped request, a destroyed owner) must not
// leave its awaiters suspended for ever.
TEST(Completer, AwaitersFailWhenTheLastProducerGoesWithoutAResult) {
  std::optional<Completer<int>> producer{std::in_place};
  std::optional<Completer<int>> copy = producer;
  TaskProbe<int> waiter(producer->future());

  producer.reset();
  drainMicrotasks();
  EXPECT_FALSE(waiter.done()) << "a copy still produces";

  copy.reset();
  drainMicrotasks();
  ASSERT_TRUE(waiter.done());
  EXPECT_THROW(waiter.get(), BrokenPromise);
}

TEST(AwaitProduced, EndsWithTheResultOrWithBrokenPromiseWhenTheProducerGoes) {
  std::function<void(int)> deliver;
  TaskProbe<int> answered(korvel::async::awaitProduced<int>(
      [&](Completer<int>& completer) { deliver = [completer](int value) mutable { completer.complete(value); }; }));
  deliver(7);
  drainMicrotasks();
  ASSERT_TRUE(answered.done());
  EXPECT_EQ(answered.get(), 7);

  // The waiting coroutine holds no producer of its own: dropping the only one ends the wait.
  TaskProbe<int> dropped(korvel::async::awaitProduced<int>(
      [&](Completer<int>& completer) { deliver = [completer](int value) mutable { completer.complete(value); }; }));
  deliver = {};
  drainMicrotasks();
  ASSERT_TRUE(dropped.done());
  EXPECT_THROW(dropped.get(), BrokenPromise);
}

TEST(Completer, AResultOutlivesItsProducers) {
  std::optional<Completer<int>> producer{std::in_place};
  TaskProbe<int> waiter(producer->future());
  producer->complete(3);
  auto later = producer->future();
  producer.reset();
  drainMicrotasks();
  EXPECT_EQ(waiter.get(), 3);
  TaskProbe<int> late(std::move(later));
  EXPECT_EQ(late.get(), 3);
}

}  // namespace
