#include "platform/async/shared_flight.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/testsupport/event_loop.h"

namespace korvel::async {
namespace {

using korvel::testing::TaskProbe;

// An operation that counts its starts and lasts until the test opens its gate, then fails or not.
struct Gated {
  int starts = 0;
  Completer<void> gate;
  bool fails = false;
  std::function<QCoro::Task<void>()> operation() {
    return [this]() -> QCoro::Task<void> {
      ++starts;
      const Completer<void> open = gate;
      const bool failing = fails;
      co_await open;
      if (failing) throw std::runtime_error("no endpoint answered");
    };
  }
};

TEST(SharedFlight, WhoAsksDuringARunWaitsForItAndTheNextAskStartsAnother) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failing run" : "a run");
    SharedFlight flight;
    Gated op{.fails = fails};
    TaskProbe<void> first(flight.run(op.operation()));
    TaskProbe<void> second(flight.run(op.operation()));
    EXPECT_EQ(op.starts, 1);
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());
    op.gate.complete();
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first.done() && second.done(); },
                                                    korvel::testing::kSafetyTimeout));
    EXPECT_NO_THROW(first.get());
    EXPECT_NO_THROW(second.get());

    op.gate = Completer<void>();
    TaskProbe<void> third(flight.run(op.operation()));
    EXPECT_EQ(op.starts, 2);
    op.gate.complete();
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return third.done(); }, korvel::testing::kSafetyTimeout));
  }
}

TEST(SharedFlight, ARunAndItsWaitersEndWhenTheOwnerWentFirst) {
  Gated op;
  auto flight = std::make_unique<SharedFlight>();
  TaskProbe<void> first(flight->run(op.operation()));
  TaskProbe<void> second(flight->run(op.operation()));
  flight.reset();
  op.gate.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first.done() && second.done(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(op.starts, 1);
}

}  // namespace
}  // namespace korvel::async
