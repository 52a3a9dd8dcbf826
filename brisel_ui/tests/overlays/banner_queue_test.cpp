#include "brisel_ui/overlays/banner_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testsupport/manual_clock.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

struct Shown {
  QString text;
  bool visible;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.text.toStdString() << (s.visible ? "" : " (leaving)");
  }
};

class BannerQueueTest : public ::testing::Test {
 protected:
  std::vector<Shown> shown() const {
    std::vector<Shown> out;
    for (const BannerEntry& e : *queue.entries()) out.push_back({e.message.text, e.visible});
    return out;
  }
  std::vector<QString> waiting() const {
    std::vector<QString> out;
    for (const BannerMessage& m : queue.queue()) out.push_back(m.text);
    return out;
  }
  int idOf(const QString& text) const {
    for (const BannerEntry& e : *queue.entries())
      if (e.message.text == text) return e.id();
    ADD_FAILURE() << "no banner " << text.toStdString();
    return -1;
  }
  // The banner's exit animation ends.
  void removeLeaving() {
    for (const BannerEntry& e : std::vector<BannerEntry>(*queue.entries()))
      if (!e.visible) queue.removed(e.id());
  }

  korvel::testing::ManualClock clock;
  BannerQueue queue{clock};
};

class SingleBanner : public BannerQueueTest {};
class StackedBanners : public BannerQueueTest {
 protected:
  StackedBanners() { queue.setStacked(true); }
};

TEST_F(SingleBanner, ASecondMessageWaitsForTheMinimumTimeAndForTheFirstToLeaveCompletely) {
  queue.show("one", BannerLevel::warning);
  clock.advance(1s);
  queue.show("two");
  EXPECT_EQ(shown(), (std::vector<Shown>{{"one", true}}));
  EXPECT_EQ(waiting(), std::vector<QString>{"two"});

  clock.advance(3150ms - 1s - 1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"one", true}}));
  clock.advance(1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"one", false}}));
  EXPECT_EQ(waiting(), std::vector<QString>{"two"});

  removeLeaving();
  EXPECT_EQ(shown(), (std::vector<Shown>{{"two", true}}));
  EXPECT_TRUE(waiting().empty());
}

TEST_F(SingleBanner, ALoneBannerLeavesAfterItsLevelsTime) {
  queue.show("saved", BannerLevel::success);
  clock.advance(3s - 1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"saved", true}}));
  clock.advance(1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"saved", false}}));
  removeLeaving();
  EXPECT_TRUE(shown().empty());
}

TEST(BannerMessage, DisplayTimeByLevelAndTapAction) {
  struct Case {
    BannerLevel level;
    bool tappable;
    std::chrono::microseconds expected;
  };
  const auto tap = [] {};
  for (const Case& c : {Case{BannerLevel::info, false, 3s}, Case{BannerLevel::success, false, 3s},
                        Case{BannerLevel::warning, false, 5s}, Case{BannerLevel::error, false, 6s},
                        Case{BannerLevel::info, true, 6s}, Case{BannerLevel::success, true, 6s},
                        Case{BannerLevel::warning, true, 6s}, Case{BannerLevel::error, true, 6s}}) {
    BannerMessage message{.text = "x", .level = c.level};
    if (c.tappable) message.onTap = tap;
    EXPECT_EQ(message.duration(), c.expected) << bannerLevelText(c.level).toStdString() << " tappable " << c.tappable;
  }
  EXPECT_EQ(bannerLevelText(BannerLevel::warning), "BannerLevel.warning");
}

TEST_F(StackedBanners, AFourthWaitsUntilTheOldestHasHadItsMinimumTimeThenGoesOnTop) {
  queue.show("a", BannerLevel::error);
  clock.advance(1s);
  queue.show("b", BannerLevel::error);
  queue.show("c", BannerLevel::error);
  queue.show("d");
  EXPECT_EQ(shown(), (std::vector<Shown>{{"c", true}, {"b", true}, {"a", true}}));
  EXPECT_EQ(waiting(), std::vector<QString>{"d"});

  clock.advance(2150ms);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"d", true}, {"c", true}, {"b", true}, {"a", false}}));
  EXPECT_TRUE(waiting().empty());
}

TEST_F(StackedBanners, AnOldestBannerWithATapActionIsNotDisplacedTheQueueWaitsForATimer) {
  queue.show("a", BannerLevel::info, [] {});
  clock.advance(1s);
  queue.show("b", BannerLevel::warning);
  queue.show("c", BannerLevel::warning);
  queue.show("d");
  clock.advance(3s);  // a: 4 s shown, past its minimum; b and c: 3 s
  EXPECT_EQ(waiting(), std::vector<QString>{"d"});
  clock.advance(2s - 1us);  // a reaches 6 s, b and c 5 s at the same moment
  EXPECT_EQ(waiting(), std::vector<QString>{"d"});
  clock.advance(1us);
  EXPECT_EQ(shown()[0], (Shown{"d", true}));
}

TEST_F(StackedBanners, TheSameTextAndLevelRefreshesTheShownBannerAnotherLevelIsAnotherBanner) {
  queue.show("copied");
  queue.show("other");
  const int id = idOf("copied");
  clock.advance(2s);
  bool tapped = false;
  queue.show("copied", BannerLevel::info, [&] { tapped = true; });
  EXPECT_EQ(shown(), (std::vector<Shown>{{"other", true}, {"copied", true}}));
  EXPECT_EQ(idOf("copied"), id);
  EXPECT_EQ(queue.nextId(), 3);  // the merged message still took an id
  // It now has a tap action: 6 s from the refresh, and it is not displaceable meanwhile.
  clock.advance(6s - 1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"other", false}, {"copied", true}}));
  clock.advance(1us);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"other", false}, {"copied", false}}));
  EXPECT_FALSE(tapped);

  removeLeaving();
  queue.show("same");
  queue.show("same", BannerLevel::error);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"same", true}, {"same", true}}));
}

TEST_F(SingleBanner, ADuplicateOfAWaitingMessageIsDropped) {
  queue.show("first");
  queue.show("second");
  queue.show("second");
  EXPECT_EQ(waiting(), std::vector<QString>{"second"});
}

TEST_F(SingleBanner, ABurstKeepsEightWaitingDroppingTheOldestNonErrorsAndShowsErrorsFirst) {
  queue.show("shown");
  queue.show("m1");
  queue.show("e2", BannerLevel::error);
  for (int i = 3; i <= 10; ++i) queue.show(QString("m%1").arg(i));
  EXPECT_EQ(waiting(), (std::vector<QString>{"e2", "m4", "m5", "m6", "m7", "m8", "m9", "m10"}));

  clock.advance(kBannerMinimumTime);
  removeLeaving();
  EXPECT_EQ(shown(), (std::vector<Shown>{{"e2", true}}));
}

TEST_F(SingleBanner, WhenEveryWaitingMessageIsAnErrorTheOldestGoes) {
  queue.show("shown");
  for (int i = 1; i <= 9; ++i) queue.show(QString("e%1").arg(i), BannerLevel::error);
  EXPECT_EQ(waiting().size(), 8u);
  EXPECT_EQ(waiting().front(), "e2");
}

TEST_F(StackedBanners, HoldingOneBannerPausesEveryTimerAndReleasingRestartsThemInFull) {
  queue.show("a");
  clock.advance(2s);
  queue.show("b", BannerLevel::warning);
  clock.advance(500ms);
  queue.hold(idOf("b"), true);
  EXPECT_FALSE(queue.isTimed(idOf("a")));
  EXPECT_FALSE(queue.isTimed(idOf("b")));
  clock.advance(1min);
  EXPECT_EQ(shown(), (std::vector<Shown>{{"b", true}, {"a", true}}));

  // A message submitted meanwhile waits for the hold to end.
  queue.show("c");
  queue.show("d");
  EXPECT_EQ(waiting(), (std::vector<QString>{"c", "d"}));
  EXPECT_EQ(queue.heldId(), idOf("b"));

  // Releasing another banner does not end the hold.
  queue.hold(idOf("a"), false);
  EXPECT_EQ(waiting().size(), 2u);

  queue.hold(idOf("b"), false);
  EXPECT_EQ(shown().size(), 3u);
  EXPECT_EQ(waiting(), std::vector<QString>{"d"});
  // a gets its full 3 s again, not the 1 s it had left.
  clock.advance(3s - 1us);
  EXPECT_TRUE(shown().back().visible);
  clock.advance(1us);
  EXPECT_FALSE(shown().back().visible);
}

TEST_F(SingleBanner, ATapClosesATappableBannerThenRunsItsActionOthersIgnoreTaps) {
  std::vector<std::string> order;
  queue.setStacked(true);
  queue.show("plain");
  queue.show("open", BannerLevel::info, [&] {
    order.push_back("action");
    EXPECT_FALSE(shown()[0].visible);
  });
  queue.tapped(idOf("plain"));
  EXPECT_TRUE(shown()[1].visible);
  queue.tapped(idOf("open"));
  EXPECT_EQ(order, std::vector<std::string>{"action"});
}

TEST_F(SingleBanner, TheUserDismissingTheHeldBannerEndsTheHold) {
  queue.show("a");
  queue.show("b");
  queue.hold(idOf("a"), true);
  queue.dismissedByUser(idOf("a"));
  EXPECT_FALSE(queue.heldId());
  EXPECT_EQ(shown(), (std::vector<Shown>{{"a", false}}));
  removeLeaving();
  EXPECT_EQ(shown(), (std::vector<Shown>{{"b", true}}));
  EXPECT_TRUE(queue.isTimed(idOf("b")));
}

TEST_F(SingleBanner, AHeldBannerThatIsRemovedReleasesTheHold) {
  queue.show("a");
  queue.show("b");
  queue.hold(idOf("a"), true);
  queue.dismiss(idOf("a"));
  removeLeaving();
  EXPECT_FALSE(queue.heldId());
  EXPECT_EQ(shown(), (std::vector<Shown>{{"b", true}}));
  EXPECT_TRUE(queue.isTimed(idOf("b")));
}

TEST(BannerDrag, DownwardsARubberBandTowardsFortyUpwardsTheFinger) {
  EXPECT_EQ(bannerDragOffset(-120), -120);
  EXPECT_NEAR(bannerDragOffset(40), 40 * (1 - 1 / 1.55), 1e-12);
  EXPECT_LT(bannerDragOffset(1e6), 40);
  EXPECT_GT(bannerDragOffset(1e6), 39.9);
}

TEST(BannerDrag, ReleaseDismissesOnAFastUpwardFlingOrPastHalfTheWayUp) {
  struct Case {
    double velocity, offset;
    BannerRelease expected;
  };
  // top 8, height 52: half of the way out is 30.
  for (const Case& c : {Case{-700, -2, BannerRelease::dismiss}, Case{-699, -2, BannerRelease::springBack},
                        Case{0, -29.9, BannerRelease::springBack}, Case{0, -30, BannerRelease::dismiss},
                        Case{500, 20, BannerRelease::springBack}})
    EXPECT_EQ(bannerRelease(c.velocity, c.offset, 8, 52), c.expected) << c.velocity << " " << c.offset;
}

TEST_F(SingleBanner, AnEmptyTextShowsNothingAndTakesNoId) {
  int changes = 0;
  const korvel::Subscription sub = queue.addListener([&] { ++changes; });
  queue.show("");
  EXPECT_EQ(queue.nextId(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(shown().empty());
}

TEST_F(SingleBanner, EveryChangePublishesANewListAndTheHostGoingAwayCancelsItsTimers) {
  auto host = std::make_unique<BannerQueue>(clock);
  host->show("a");
  const BannerEntries before = host->entries();
  host->dismiss(before->front().id());
  EXPECT_NE(host->entries(), before);
  EXPECT_TRUE(before->front().visible);
  host->show("b");
  host.reset();
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(BannerLayout, WidthAndTopFollowTheWindow) {
  EXPECT_EQ(bannerWidthFor(400), 384);
  EXPECT_EQ(bannerWidthFor(1200), 556);
  EXPECT_EQ(bannerWidthFor(10), 0);
  EXPECT_EQ(bannerTopFor(0, 0), 8);
  EXPECT_EQ(bannerTopFor(20, 12), 32);
}

}  // namespace
}  // namespace brisel
