#include "brisel_ui/overlays/snap_sheet_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/testsupport/manual_clock.h"

namespace brisel::detail {
namespace {

using namespace std::chrono_literals;

class FakeRoute final : public SnapSheetRouteControl {
 public:
  double value() const override { return shown; }
  bool isClosing() const override { return closing; }
  void setValue(double v) override { shown = v; }
  void animateOpen(double velocity) override { opened.push_back(velocity); }
  void dismissWithVelocity(double velocity) override { dismissed.push_back(velocity); }

  double shown = 1;
  bool closing = false;
  std::vector<double> opened;
  std::vector<double> dismissed;
};

class SnapSheetModelTest : public ::testing::Test {
 protected:
  SheetModel& make(std::vector<double> detents = {0.5625, 0.9}, bool fits = false, double height = 800,
                   double keyboard = 0) {
    model = std::make_unique<SheetModel>(route, std::move(detents), fits, frames, frames);
    model->layoutExtentFor(height, 400, keyboard);
    return *model;
  }
  bool isResting(int index) const {
    const auto* r = std::get_if<SheetModel::Resting>(&model->activity());
    return r && r->index == index;
  }

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, 16ms};
  FakeRoute route;
  std::unique_ptr<SheetModel> model;
};

TEST_F(SnapSheetModelTest, ExtentsFollowDetentsKeyboardAndContent) {
  EXPECT_EQ(make().extents(), (std::vector<double>{450, 720}));
  // A keyboard bends the top extent smoothly towards the 10 px top gap: 790 − S(20, 70) − 50.
  EXPECT_NEAR(make({0.5625, 0.9}, false, 800, 50).extents()[1], 790 - 90.0 * 90 / 280 - 50, 1e-9);
  // ... and meets it once the keyboard is tall enough.
  EXPECT_EQ(make({0.5625, 0.9}, false, 800, 300).extents(), (std::vector<double>{450, 490}));

  // Fitted content: the first detent is a floor, no detent is taller than the content.
  SheetModel& fitted = make({0.5625, 0.9}, true);
  fitted.recordMeasure(300, 720);
  EXPECT_EQ(fitted.extents(), (std::vector<double>{450, 450}));
  fitted.recordMeasure(600, 720);
  EXPECT_EQ(fitted.extents(), (std::vector<double>{450, 600}));
  fitted.recordMeasure(720, 720);
  EXPECT_EQ(fitted.extents(), (std::vector<double>{450, 720}));

  EXPECT_THROW(make({}), std::logic_error);
}

TEST_F(SnapSheetModelTest, PullAboveTheTopStretchesTowardsItsRoomWithoutReachingIt) {
  SheetModel& sheet = make();
  sheet.rest(1);
  sheet.applyDrag(200, true);
  const double room = 70;  // 790 − 720
  EXPECT_NEAR(sheet.currentExtent() - 720, room * (1 - 1 / (1 + 0.55 * 200 / room)), 1e-9);
  EXPECT_NEAR(sheet.currentExtent(), 762.8, 0.1);
  sheet.applyDrag(1e7, true);
  EXPECT_LT(sheet.currentExtent(), 790);

  // A content drag does not stretch: the excess is handed back.
  SheetModel& plain = make();
  plain.rest(1);
  EXPECT_DOUBLE_EQ(plain.applyDrag(50), 0);
  EXPECT_DOUBLE_EQ(plain.currentExtent(), 720);

  // Holding a stretched sheet turns the stretch back into overdrag: it stays where it is drawn.
  SheetModel& frozen = make();
  frozen.rest(1);
  frozen.applyDrag(200, true);
  const double drawn = frozen.currentExtent();
  frozen.hold(false);
  EXPECT_NEAR(frozen.currentExtent(), drawn, 1e-9);
}

TEST_F(SnapSheetModelTest, OverdragRoomIsWhatIsLeftAboveTheHighestExtentUpTo100) {
  struct Case {
    const char* name;
    double keyboard;
    double highest;
    double room;
  };
  // The viewport is 800 high; 10 stay free above the sheet.
  const Case cases[] = {
      {"room left above a high sheet", 0, 720, 70},
      {"a low sheet is capped at 100", 0, 300, 100},
      {"reaching the kept gap leaves none", 0, 790, 0},
      {"beyond the window leaves none, never less", 0, 900, 0},
      {"the inset below takes its share", 50, 700, 40},
      {"an inset that fills the rest leaves none", 90, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetModel& sheet = make({0.5625, 0.9}, false, 800, c.keyboard);
    EXPECT_DOUBLE_EQ(sheet.overdragRoom(c.highest), c.room);
  }
}

TEST_F(SnapSheetModelTest, ReleasePicksTheNearestDetentWithDismissalAndTheLowerDetentWinningTies) {
  struct Case {
    const char* name;
    double pull;  // drag from detent 0 before release
    double velocity;
    bool dismissed;
    int detent;
  };
  // Detents at 450 and 720; the projection adds velocity × 0.099 to where the sheet is.
  const Case cases[] = {
      {"slow release settles on the near detent", 150, 0, false, 1},
      {"midway between two detents takes the lower", 135, 0, false, 0},
      // Pulled to half the route: 225 from dismissal and from the lowest detent.
      {"midway between dismissal and the lowest detent dismisses", -225, 0, true, 0},
      {"fast fling down dismisses", 0, -5000, true, 0},
      {"fast fling up goes to the top", 0, 5000, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    route = {};
    SheetModel& sheet = make();
    sheet.layoutExtentFor(800, 0, 0);  // no card inset: pointer pixels are sheet pixels
    sheet.applyDrag(c.pull);
    sheet.endDrag(c.velocity);
    EXPECT_EQ(route.dismissed.size(), c.dismissed ? 1u : 0u);
    int index = -1;
    if (const auto* s = std::get_if<SheetModel::Settling>(&sheet.activity())) index = s->index;
    if (const auto* r = std::get_if<SheetModel::Resting>(&sheet.activity())) index = r->index;
    EXPECT_EQ(index, c.detent);
  }
}

TEST_F(SnapSheetModelTest, PullingBelowTheLowestDetentMovesTheRouteAndAFlingUpReturnsToDetentZero) {
  SheetModel& sheet = make();
  sheet.layoutExtentFor(800, 0, 0);
  EXPECT_DOUBLE_EQ(sheet.applyDrag(-225), -225);
  EXPECT_DOUBLE_EQ(route.shown, 0.5);
  EXPECT_TRUE(sheet.pulledDown());
  sheet.routeAnimationChanged();
  EXPECT_DOUBLE_EQ(sheet.lift().value(), 225);

  sheet.endDrag(20000);  // projects far above the top detent
  EXPECT_TRUE(isResting(0));
  ASSERT_EQ(route.opened.size(), 1u);
  EXPECT_DOUBLE_EQ(route.opened[0], 20000.0 / 450);
}

TEST_F(SnapSheetModelTest, SettleRunsOnTheFrameClockAndRestsNearTheDetent) {
  SheetModel& sheet = make();
  sheet.settleTo(1, 0);
  EXPECT_TRUE(sheet.settling().value());
  EXPECT_TRUE(sheet.expanded().value());  // settling towards the top counts as expanded
  double last = sheet.currentExtent();
  for (int i = 0; i < 60 && sheet.settling().value(); ++i) {
    clock.advance(16ms);
    EXPECT_GE(sheet.currentExtent(), last - 1e-9);  // critically damped from rest: no overshoot
    last = sheet.currentExtent();
  }
  EXPECT_TRUE(isResting(1));
  EXPECT_FALSE(sheet.settling().value());
  EXPECT_FALSE(frames.isFrameScheduled());

  // Within 0.5 px and below 10 px/s it rests at once, without a frame.
  SheetModel& near = make();
  near.applyDrag(0.4);
  near.endDrag(5);
  EXPECT_TRUE(isResting(0));
  EXPECT_FALSE(frames.isFrameScheduled());
}

TEST_F(SnapSheetModelTest, WheelStepsBetweenDetents) {
  SheetModel& sheet = make();
  sheet.rest(1);
  sheet.stepByScroll(10);
  EXPECT_TRUE(isResting(1));
  sheet.stepByScroll(-10);
  const auto* s = std::get_if<SheetModel::Settling>(&sheet.activity());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->index, 0);
}

TEST_F(SnapSheetModelTest, ClosingFreezesTheSheetAndIgnoresDrags) {
  SheetModel& sheet = make();
  sheet.settleTo(1, 0);
  clock.advance(48ms);
  const double at = sheet.currentExtent();
  route.closing = true;
  sheet.freezeSettle();
  clock.advance(100ms);
  EXPECT_DOUBLE_EQ(sheet.currentExtent(), at);
  EXPECT_DOUBLE_EQ(sheet.applyDrag(100), 0);
  EXPECT_DOUBLE_EQ(sheet.currentExtent(), at);
}

TEST_F(SnapSheetModelTest, InsetScaleAndCorners) {
  SheetModel& sheet = make();
  EXPECT_DOUBLE_EQ(sheet.insetFactor(), 1);
  EXPECT_DOUBLE_EQ(sheet.cardScale(), 1 - 16.0 / 400);
  sheet.rest(1);
  EXPECT_DOUBLE_EQ(sheet.insetFactor(), 0);
  // A keyboard of 120 px removes the inset even at the lowest detent.
  EXPECT_DOUBLE_EQ(make({0.5625, 0.9}, false, 800, 120).insetFactor(), 0);

  EXPECT_EQ(SheetModel::cornerRadii({}, 1), (SheetCorners{28, 28, 28, 28}));
  EXPECT_EQ(SheetModel::cornerRadii({50, 50, 50, 50}, 0), (SheetCorners{38, 38, 38, 38}));
  EXPECT_EQ(SheetModel::cornerRadii({20, 20, 20, 20}, 0.5), (SheetCorners{20, 20, 29, 29}));

  // Corners are published after the frame, never during layout.
  SheetModel& later = make();
  later.afterLayout({});
  EXPECT_EQ(later.corners().value(), SheetCorners{});
  clock.advance(16ms);
  EXPECT_EQ(later.corners().value(), (SheetCorners{28, 28, 28, 28}));
}

TEST_F(SnapSheetModelTest, ContentScrollsOnlyOnceTheSheetIsExpanded) {
  SheetModel& sheet = make();
  sheet.layoutExtentFor(800, 0, 0);
  // Collapsed, content at its start: the wheel raises the sheet instead.
  EXPECT_FALSE(sheet.contentWheel(40, false, false, false));
  ASSERT_TRUE(std::holds_alternative<SheetModel::Settling>(sheet.activity()));
  clock.advance(1s);
  EXPECT_TRUE(isResting(1));
  // Expanded: the content scrolls; towards its start at the top, the sheet steps down.
  EXPECT_TRUE(sheet.contentWheel(40, false, false, false));
  EXPECT_TRUE(sheet.contentWheel(-40, true, false, false));
  EXPECT_FALSE(sheet.contentWheel(-40, false, false, false));
  // Settling towards the lower detent: ignored, and an upward axis flips the sign.
  EXPECT_FALSE(sheet.contentWheel(40, true, false, false));
  clock.advance(1s);
  EXPECT_FALSE(sheet.contentWheel(-40, false, true, false));
  EXPECT_FALSE(isResting(0));
  // The scrollbar's thumb keeps every scroll for the content.
  clock.advance(1s);
  EXPECT_TRUE(sheet.contentWheel(40, false, false, true));

  // A drag up takes the sheet to its top, and the rest scrolls the content.
  SheetModel& dragged = make();
  dragged.layoutExtentFor(800, 0, 0);
  SheetContentDrag drag(dragged, false);
  EXPECT_DOUBLE_EQ(drag.update(200, false, false), 0);
  EXPECT_DOUBLE_EQ(drag.update(100, false, false), 30);  // 720 − 650 left for the sheet
  EXPECT_FALSE(drag.sheetOwns());
  EXPECT_DOUBLE_EQ(drag.update(50, true, false), 50);
  EXPECT_DOUBLE_EQ(drag.end(300), 300);
  // Pulling down at the content's start moves the sheet down.
  SheetContentDrag back(dragged, false);
  EXPECT_DOUBLE_EQ(back.update(-100, false, false), 0);
  EXPECT_DOUBLE_EQ(dragged.currentExtent(), 620);
}

TEST(SheetSpringTest, SpringParamsKeepOnlyVelocityTowardsTheTarget) {
  EXPECT_DOUBLE_EQ(sheetSpringParams(true, 100, -500).velocity, 0);
  EXPECT_DOUBLE_EQ(sheetSpringParams(true, 100, -500).dampingRatio, 1);
  const SpringParams fast = sheetSpringParams(true, 100, 1e6);
  EXPECT_DOUBLE_EQ(fast.dampingRatio, 0.8);
  EXPECT_DOUBLE_EQ(fast.velocity, 0.75 * kSheetOmega * 100);
  EXPECT_DOUBLE_EQ(sheetSpringParams(false, -100, -1e6).velocity, -kSheetOmega * 100);

  // The under-damped derivative is the derivative of the position.
  const SheetSpring spring(0, 0.8, 100, -300);
  const double h = 1e-6;
  EXPECT_NEAR(spring.dx(0.05), (spring.x(0.05 + h) - spring.x(0.05 - h)) / (2 * h), 1e-3);
  EXPECT_DOUBLE_EQ(spring.x(0), 100);
}

}  // namespace
}  // namespace brisel::detail
