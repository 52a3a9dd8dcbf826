#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/providers.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using namespace korvel::container;
using korvel::async::Completer;
using korvel::async::drainMicrotasks;
using korvel::testing::ManualClock;
using namespace std::chrono_literals;

RetryPolicy noRetry() {
  return [](int, const std::exception_ptr&) { return std::optional<std::chrono::milliseconds>(); };
}

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Lets a test answer each build by hand.
struct Answers {
  std::vector<Completer<int>> pending;
  QCoro::Task<int> next() {
    pending.emplace_back();
    return pending.back().future();
  }
  void answer(int value) {
    pending.front().complete(value);
    pending.erase(pending.begin());
    drainMicrotasks();
  }
  void fail(const std::string& message) {
    pending.front().completeError(std::make_exception_ptr(std::runtime_error(message)));
    pending.erase(pending.begin());
    drainMicrotasks();
  }
};

class Source : public Notifier<int> {
 public:
  int build() override { return 1; }
};
inline const auto sourceProvider = NotifierProvider<Source>("sourceProvider");

// Loads a list and can be told to reload; each load is answered by the test.
Answers* loaderAnswers = nullptr;
class Loader : public AsyncNotifier<int> {
 public:
  QCoro::Task<int> build() override { return loaderAnswers->next(); }
  void put(int value) { setState(AsyncValue<int>::data(value)); }
};
inline const auto loaderProvider = AsyncNotifierProvider<Loader>("loaderProvider", Lifetime::kept, noRetry());

TEST(FutureProvider, GoesFromLoadingToDataAndKeepsTheDataWhileReloading) {
  Answers answers;
  const auto scaled = FutureProvider<int>(
      "scaledProvider",
      [&](Ref ref) -> QCoro::Task<int> {
        const int factor = ref.watch(sourceProvider);
        co_return co_await answers.next() * factor;
      },
      Lifetime::kept, noRetry());
  ProviderContainer container;
  std::vector<std::string> heard;
  auto sub = container.listen(
      scaled,
      [&](const AsyncValue<int>& v) {
        heard.push_back(std::string(v.isLoading() ? "loading" : "data") +
                        (v.hasValue() ? " " + std::to_string(*v.valueOrNull()) : ""));
      },
      true);
  answers.answer(21);
  container.read(sourceProvider.notifier())->setState(2);
  drainMicrotasks();
  answers.answer(21);
  EXPECT_EQ(heard, (std::vector<std::string>{"loading", "data 21", "loading 21", "data 42"}));
}

TEST(FutureProvider, AFailedBuildKeepsTheLastDataAndALateAnswerIsDropped) {
  Answers answers;
  ProviderContainer container;
  loaderAnswers = &answers;
  auto sub = container.listen(loaderProvider, [](const AsyncValue<int>&) {});
  answers.answer(5);
  container.invalidate(loaderProvider);
  drainMicrotasks();
  answers.fail("database locked");
  auto state = container.read(loaderProvider);
  EXPECT_FALSE(state.isLoading());
  ASSERT_TRUE(state.hasError());
  EXPECT_EQ(errorText(state.error()), "database locked");
  ASSERT_TRUE(state.hasValue());
  EXPECT_EQ(*state.valueOrNull(), 5);

  // A build replaced before it answers: its answer no longer counts.
  container.invalidate(loaderProvider);
  drainMicrotasks();
  container.invalidate(loaderProvider);
  drainMicrotasks();
  ASSERT_EQ(answers.pending.size(), 2u);
  answers.answer(100);
  EXPECT_TRUE(container.read(loaderProvider).isLoading());
  answers.answer(7);
  EXPECT_EQ(container.read(loaderProvider), AsyncValue<int>::data(7));
  loaderAnswers = nullptr;
}

TEST(FutureProvider, FailuresAreRetriedUnderThePolicyOfTheDeclaration) {
  struct Case {
    const char* name;
    RetryPolicy policy;
    std::exception_ptr failure;
    std::vector<std::chrono::milliseconds> waits;  // until the next attempt, in order
  };
  const auto transient = std::make_exception_ptr(std::runtime_error("busy"));
  const auto misuse = std::make_exception_ptr(StateError("bug"));
  const std::vector<Case> cases = {
      {"default", {}, transient, {200ms, 400ms, 800ms}},
      {"none", noRetry(), transient, {}},
      {"programming error", {}, misuse, {}},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    int attempts = 0;
    const auto flaky = FutureProvider<int>(
        "flakyProvider",
        [&](Ref) -> QCoro::Task<int> {
          ++attempts;
          if (attempts <= static_cast<int>(c.waits.size())) std::rethrow_exception(c.failure);
          if (c.waits.empty()) std::rethrow_exception(c.failure);
          co_return attempts;
        },
        Lifetime::kept, c.policy);
    ProviderContainer container({}, nullptr, &clock);
    auto sub = container.listen(flaky, [](const AsyncValue<int>&) {});
    EXPECT_EQ(attempts, 1) << c.name;
    for (auto wait : c.waits) {
      const int before = attempts;
      clock.advance(wait - 1ms);
      EXPECT_EQ(attempts, before) << c.name;
      clock.advance(1ms);
      EXPECT_EQ(attempts, before + 1) << c.name;
    }
    if (c.waits.empty()) {
      clock.advance(1h);
      EXPECT_EQ(attempts, 1) << c.name;
      EXPECT_TRUE(container.read(flaky).hasError()) << c.name;
    } else {
      EXPECT_EQ(container.read(flaky), AsyncValue<int>::data(static_cast<int>(c.waits.size()) + 1)) << c.name;
    }
  }
}

TEST(FutureProvider, AnotherProviderAwaitsItsFuture) {
  Answers answers;
  const auto base = FutureProvider<int>("baseProvider", [&](Ref) { return answers.next(); });
  int summaryBuilds = 0;
  const auto summary = FutureProvider<std::string>("summaryProvider", [&](Ref ref) -> QCoro::Task<std::string> {
    ++summaryBuilds;
    const int value = co_await ref.watch(base.future());
    co_return "value " + std::to_string(value);
  });
  ProviderContainer container;
  auto sub = container.listen(summary, [](const AsyncValue<std::string>&) {});
  EXPECT_TRUE(container.read(summary).isLoading());
  answers.answer(3);
  EXPECT_EQ(container.read(summary), AsyncValue<std::string>::data("value 3"));
  EXPECT_EQ(summaryBuilds, 1) << "the awaited data arriving does not rebuild the awaiter";

  container.invalidate(base);
  drainMicrotasks();
  EXPECT_EQ(summaryBuilds, 2) << "a new build of the awaited provider does";
  answers.answer(4);
  EXPECT_EQ(container.read(summary), AsyncValue<std::string>::data("value 4"));
}

TEST(FutureProvider, AwaitingADisposedProviderFails) {
  Answers answers;
  const auto slow =
      FutureProvider<int>("slowProvider", [&](Ref) { return answers.next(); }, Lifetime::autoDispose);
  ProviderContainer container;
  std::optional<std::string> outcome;
  auto waiter = [&]() -> QCoro::Task<> {
    try {
      co_await container.read(slow.future());
      outcome = "value";
    } catch (const StateError& e) {
      outcome = e.what();
    }
  };
  waiter();
  drainMicrotasks();
  EXPECT_FALSE(container.exists(slow));
  EXPECT_EQ(outcome, "slowProvider was disposed before its value was ready");
  answers.answer(1);  // the abandoned build ends; its answer goes nowhere
}

TEST(FutureProvider, AFamilyKeepsOneStatePerArgument) {
  std::vector<int> asked;
  const auto lookup = FutureProviderFamily<std::string, int>(
      "lookupProvider",
      [&](Ref, const int& id) -> QCoro::Task<std::string> {
        asked.push_back(id);
        co_return "profile " + std::to_string(id);
      },
      Lifetime::autoDispose);
  ProviderContainer container;
  auto a = container.listen(lookup(1), [](const AsyncValue<std::string>&) {});
  auto b = container.listen(lookup(2), [](const AsyncValue<std::string>&) {});
  auto again = container.listen(lookup(1), [](const AsyncValue<std::string>&) {});
  EXPECT_EQ(container.read(lookup(2)), AsyncValue<std::string>::data("profile 2"));
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(lookup(7).toString(), "lookupProvider(7)");
}

TEST(StreamProvider, EventsReplaceTheDataAndAnErrorKeepsIt) {
  StreamController<int> controller;
  const auto counts = StreamProvider<int>(
      "countsProvider", [&](Ref) { return controller.stream(); }, Lifetime::autoDispose, noRetry());
  ProviderContainer container;
  std::vector<AsyncValue<int>> heard;
  {
    auto sub = container.listen(counts, [&](const AsyncValue<int>& v) { heard.push_back(v); });
    EXPECT_TRUE(controller.hasListener());
    controller.add(1);
    controller.add(2);
    controller.addError(std::make_exception_ptr(std::runtime_error("query failed")));
    controller.add(3);
  }
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1], AsyncValue<int>::data(2));
  EXPECT_TRUE(heard[2].hasError());
  EXPECT_EQ(*heard[2].valueOrNull(), 2);
  EXPECT_EQ(heard[3], AsyncValue<int>::data(3));
  drainMicrotasks();
  EXPECT_FALSE(controller.hasListener()) << "disposal cancels the stream";
}

TEST(StreamProvider, ARebuildListensAfreshAndDropsTheOldStream) {
  StreamController<int> first;
  StreamController<int> second;
  const auto switched = StreamProvider<int>("switchedProvider", [&](Ref ref) {
    return ref.watch(sourceProvider) == 1 ? first.stream() : second.stream();
  });
  ProviderContainer container;
  auto sub = container.listen(switched, [](const AsyncValue<int>&) {});
  first.add(10);
  container.read(sourceProvider.notifier())->setState(2);
  drainMicrotasks();
  EXPECT_FALSE(first.hasListener());
  EXPECT_TRUE(second.hasListener());
  const auto reloading = container.read(switched);
  EXPECT_TRUE(reloading.isLoading());
  EXPECT_EQ(*reloading.valueOrNull(), 10);
  first.add(11);
  second.add(20);
  EXPECT_EQ(container.read(switched), AsyncValue<int>::data(20));
}

class Rules : public FamilyStreamNotifier<std::vector<std::string>, int> {
 public:
  Stream<std::vector<std::string>> build(const int&) override { return controller->stream(); }
  void append(const std::string& rule) {
    auto rules = state().hasValue() ? *state().valueOrNull() : std::vector<std::string>{};
    rules.push_back(rule);
    setState(AsyncValue<std::vector<std::string>>::data(rules));
  }
  static inline StreamController<std::vector<std::string>>* controller = nullptr;
};
inline const auto rulesProvider = AsyncNotifierProviderFamily<Rules>("rulesProvider", Lifetime::autoDispose);

TEST(StreamNotifier, MethodsWriteTheStateAndTheStreamStillFeedsIt) {
  StreamController<std::vector<std::string>> table;
  Rules::controller = &table;
  ProviderContainer container;
  auto sub = container.listen(rulesProvider(3), [](const auto&) {});
  table.add({"MATCH,DIRECT"});
  container.read(rulesProvider(3).notifier())->append("DOMAIN,a.example,PROXY");
  EXPECT_EQ(*container.read(rulesProvider(3)).valueOrNull(),
            (std::vector<std::string>{"MATCH,DIRECT", "DOMAIN,a.example,PROXY"}));
  table.add({"MATCH,REJECT"});
  EXPECT_EQ(*container.read(rulesProvider(3)).valueOrNull(), std::vector<std::string>{"MATCH,REJECT"});
  EXPECT_EQ(rulesProvider(3).toString(), "rulesProvider(3)");
  Rules::controller = nullptr;
}

TEST(AsyncNotifier, AnOverrideReplacesTheBuildButKeepsTheMethods) {
  ProviderContainer container({loaderProvider.overrideWithBuild([](Ref, Loader&) -> QCoro::Task<int> { co_return 9; })});
  auto sub = container.listen(loaderProvider, [](const AsyncValue<int>&) {});
  EXPECT_EQ(container.read(loaderProvider), AsyncValue<int>::data(9));
  container.read(loaderProvider.notifier())->put(10);
  EXPECT_EQ(container.read(loaderProvider), AsyncValue<int>::data(10));
  container.invalidate(loaderProvider);
  drainMicrotasks();
  EXPECT_EQ(container.read(loaderProvider), AsyncValue<int>::data(9));
}

TEST(AsyncNotifier, ALateResultChecksTheMountedFlag) {
  Answers answers;
  std::vector<std::string> log;
  const auto probe = FutureProvider<int>(
      "probeProvider",
      [&](Ref ref) -> QCoro::Task<int> {
        const auto mounted = ref.mountedFlag();
        const int value = co_await answers.next();
        log.push_back(mounted ? "applied" : "dropped");
        co_return value;
      },
      Lifetime::autoDispose);
  ProviderContainer container;
  {
    auto sub = container.listen(probe, [](const AsyncValue<int>&) {});
  }
  drainMicrotasks();
  answers.answer(1);
  auto sub = container.listen(probe, [](const AsyncValue<int>&) {});
  answers.answer(2);
  EXPECT_EQ(log, (std::vector<std::string>{"dropped", "applied"}));
}

}  // namespace
