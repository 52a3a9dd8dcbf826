#include "platform/async/race.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using korvel::async::BrokenPromise;
using korvel::async::Completer;
using korvel::async::drainMicrotasks;
using korvel::async::firstSettled;
using korvel::async::nextTurn;
using korvel::async::settled;
using korvel::testing::ManualClock;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

QCoro::Task<int> valueAfter(Completer<void> gate, int value) {
  co_await gate.future();
  co_return value;
}

QCoro::Task<int> failureAfter(Completer<void> gate) {
  co_await gate.future();
  throw std::runtime_error("refused");
}

TEST(Settled, KeepsTheOutcomeOfTheTaskForEveryAwaiter) {
  Completer<void> gate;
  Completer<int> value = settled(valueAfter(gate, 7));
  Completer<int> failure = settled(failureAfter(gate));
  EXPECT_FALSE(value.isCompleted());
  EXPECT_FALSE(failure.isCompleted());

  gate.complete();
  drainMicrotasks();
  ASSERT_TRUE(value.isCompleted());
  ASSERT_TRUE(failure.isCompleted());
  for (int i = 0; i < 2; ++i) {
    TaskProbe<int> read(value.future());
    EXPECT_EQ(read.get(), 7);
    TaskProbe<int> failed(failure.future());
    EXPECT_THROW(failed.get(), std::runtime_error);
  }
}

// How a source ends; the first source ends before the second.
enum class End { none, value, failure, producerGone };

struct RaceCase {
  const char* name;
  bool endBeforeTheRace;
  End first;
  End second;
  std::size_t winner;
};
void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class FirstSettledRace : public testing::TestWithParam<RaceCase> {};

TEST_P(FirstSettledRace, NamesTheSourceThatEndedFirst) {
  const RaceCase& c = GetParam();
  std::optional<Completer<int>> first{std::in_place};
  std::optional<Completer<void>> second{std::in_place};
  auto end = [](auto& source, End how) {
    switch (how) {
      case End::none: break;
      case End::failure: source->completeError(std::make_exception_ptr(std::runtime_error("no"))); break;
      case End::producerGone: source.reset(); break;
      case End::value:
        if constexpr (std::is_same_v<std::decay_t<decltype(*source)>, Completer<void>>) {
          source->complete();
        } else {
          source->complete(1);
        }
        break;
    }
  };

  std::optional<TaskProbe<std::size_t>> race;
  if (!c.endBeforeTheRace) race.emplace(firstSettled(*first, *second));
  end(first, c.first);
  end(second, c.second);
  if (c.endBeforeTheRace) race.emplace(firstSettled(*first, *second));
  drainMicrotasks();

  ASSERT_TRUE(race->done());
  EXPECT_EQ(race->get(), c.winner);
}

INSTANTIATE_TEST_SUITE_P(
    , FirstSettledRace,
    testing::Values(RaceCase{"FirstByValue", false, End::value, End::none, 0},
                    RaceCase{"SecondByValue", false, End::none, End::value, 1},
                    RaceCase{"FirstByFailure", false, End::failure, End::value, 0},
                    RaceCase{"SecondWhenItsProducerGoes", false, End::none, End::producerGone, 1},
                    RaceCase{"BothEndedBeforeTheFirstListedWins", true, End::failure, End::value, 0},
                    RaceCase{"OnlyTheSecondEndedBefore", true, End::none, End::failure, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstSettled, WaitsWhileNeitherEnds) {
  Completer<int> first;
  Completer<void> second;
  TaskProbe<std::size_t> race(firstSettled(first, second));
  drainMicrotasks();
  EXPECT_FALSE(race.done());
  second.complete();
  drainMicrotasks();
  ASSERT_TRUE(race.done());
  EXPECT_EQ(race.get(), 1u);
}

TEST(NextTurn, EndsOnlyWhenTheInjectedClockTakesATurn) {
  ManualClock clock;
  TaskProbe<void> turn(nextTurn(clock));
  drainMicrotasks();
  EXPECT_FALSE(turn.done());
  clock.advance(0us);
  EXPECT_TRUE(turn.done());
}

}  // namespace
