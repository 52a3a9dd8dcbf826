// The sheets' frame: one submit at a time, the code cooldown, sheets switched only from the top.

#include <gtest/gtest.h>

#include <QLabel>

#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

TEST(XbSubmitGuard, ASecondSubmitWhileTheFirstRunsDoesNotRun) {
  int changes = 0;
  XbSubmitGuard guard([&] { ++changes; });
  async::Completer<int> answer;
  int runs = 0;
  const auto action = [&]() -> QCoro::Task<int> {
    ++runs;
    co_return co_await answer.future();
  };
  korvel::testing::TaskProbe<std::optional<int>> first(guard.runGuarded<int>(action));
  EXPECT_TRUE(guard.submitting());
  korvel::testing::TaskProbe<std::optional<int>> second(guard.runGuarded<int>(action));
  ASSERT_TRUE(second.done());
  EXPECT_EQ(second.get(), std::nullopt);
  EXPECT_EQ(runs, 1);
  answer.complete(7);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(first.get(), 7);
  EXPECT_FALSE(guard.submitting());
  EXPECT_EQ(changes, 2);
}

TEST(XbSubmitGuard, AThrowClearsTheFlagAndGoesOn) {
  XbSubmitGuard guard;
  korvel::testing::TaskProbe<bool> run(guard.runGuarded([]() -> QCoro::Task<void> {
    throw std::runtime_error("broken");
    co_return;
  }));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return run.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_THROW(run.get(), std::runtime_error);
  EXPECT_FALSE(guard.submitting());
}

TEST(XbSubmitGuard, AnActionOutlivingItsOwnerTouchesNothing) {
  async::Completer<void> answer;
  int changes = 0;
  auto guard = std::make_unique<XbSubmitGuard>([&] { ++changes; });
  korvel::testing::TaskProbe<bool> run(guard->runGuarded([&]() -> QCoro::Task<void> { co_await answer.future(); }));
  guard.reset();
  answer.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return run.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(run.get());
  EXPECT_EQ(changes, 1);
}

TEST(XbCooldownGuard, CountsDownFrom60RestartsAndCancels) {
  korvel::testing::ManualClock clock;
  std::vector<int> seen;
  XbCooldownGuard* self = nullptr;
  XbCooldownGuard guard([&] { seen.push_back(self->cooldownSeconds()); }, clock);
  self = &guard;
  guard.startCooldown();
  clock.advance(1s);
  clock.advance(1s);
  EXPECT_EQ(seen, (std::vector<int>{60, 59, 58}));
  guard.startCooldown();
  EXPECT_EQ(guard.cooldownSeconds(), 60);
  for (int i = 0; i < 70; ++i) clock.advance(1s);
  EXPECT_EQ(guard.cooldownSeconds(), 0);
  EXPECT_FALSE(guard.counting());
  EXPECT_EQ(seen.back(), 0);
  guard.startCooldown();
  clock.advance(1s);
  guard.cancelCooldown();
  EXPECT_EQ(guard.cooldownSeconds(), 0);
  EXPECT_FALSE(guard.counting());
  clock.advance(5s);
  EXPECT_EQ(guard.cooldownSeconds(), 0);
}

TEST(SwitchAuthSheet, NothingHappensOutsideTheCurrentSheet) {
  QWidget opener;
  QLabel loose(QStringLiteral("not in a sheet"));
  int opened = 0;
  static int* counter = nullptr;
  counter = &opened;
  const XbShowAuthSheet show = [](QWidget*, XbAuthSheetEnv) -> QCoro::Task<void> {
    ++*counter;
    co_return;
  };
  EXPECT_FALSE(switchAuthSheet(&loose, &opener, show, {}));
  EXPECT_FALSE(switchAuthSheet(nullptr, &opener, show, {}));
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace korvel::xboard
