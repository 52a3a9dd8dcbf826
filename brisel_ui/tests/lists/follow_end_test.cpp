#include "brisel_ui/lists/follow_end.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/navigation/scaffold_frame.h"

namespace brisel {
namespace {

TEST(FollowEnd, AListAtItsEndFollowsNewLinesOnlyWhileAsked) {
  struct Case {
    const char* name;
    bool autoScroll;
    int fromEnd;
    int expected;
  };
  // 20 px lines: 100 lines in a 400 px view, 50 more arrive.
  const Case cases[] = {
      {"following at the end", true, 0, 2600},
      {"auto-scroll off", false, 0, 1600},
      {"one pixel above the end", true, 1, 1599},
  };
  for (const Case& c : cases) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1600);
    bar.setValue(1600 - c.fromEnd);
    bool autoScroll = c.autoScroll;
    new FollowEnd(&bar, [&autoScroll] { return autoScroll; });
    bar.setRange(0, 2600);
    EXPECT_EQ(bar.value(), c.expected) << c.name;
  }
}

TEST(FollowEnd, WithoutFollowingThePhysicsBelowDecides) {
  const FollowEndScrollPhysics physics([] { return false; });
  EXPECT_EQ(physics.adjustPositionForNewDimensions({100, 100}, {100, 300}), 100);
  const FollowEndScrollPhysics chained =
      physics.applyTo([](const ScrollMetrics&, const ScrollMetrics& fresh) { return fresh.pixels / 2; });
  EXPECT_EQ(chained.adjustPositionForNewDimensions({100, 100}, {100, 300}), 50);
  const FollowEndScrollPhysics following([] { return true; });
  EXPECT_EQ(following.applyTo({}).adjustPositionForNewDimensions({100 - 1e-11, 100}, {100, 300}), 300);
}

TEST(ScrollbarHintPill, ShowsTheRateOnlyBelowOne) {
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, ""}, {1.0, ""}, {2.0, ""}, {0.25, "0.25×"}, {0.5, "0.5×"}};
  for (const auto& [rate, text] : cases) {
    ScrollbarHintPill pill(QStringLiteral("12:04"), rate);
    EXPECT_EQ(pill.rateText(), QString::fromUtf8(text));
    auto* rateText = pill.findChild<QWidget*>(QStringLiteral("scrollbarScrubRate"));
    ASSERT_NE(rateText, nullptr);
    EXPECT_EQ(rateText->isVisibleTo(&pill), !QString::fromUtf8(text).isEmpty());
  }
  ScrollbarHintPill plain(QStringLiteral("12:04"));
  ScrollbarHintPill slowed(QStringLiteral("12:04"), 0.25);
  EXPECT_GT(slowed.sizeHint().width(), plain.sizeHint().width());
  EXPECT_EQ(plain.objectName(), QStringLiteral("scrollbarHintPill"));
}

TEST(ScaffoldFrame, TheBodyLiesBehindTheBarAndAboveTheKeyboard) {
  const QSizeF size(800, 600);
  const auto plain = scaffoldFrameLayout(size, {.top = 28}, std::nullopt);
  EXPECT_EQ(plain.body.top, 28) << "without a bar the top padding is unchanged";
  EXPECT_FALSE(plain.barRect);

  const auto compact = scaffoldFrameLayout(size, {.top = 28}, scaffoldBarHeight(true));
  EXPECT_EQ(compact.body.top, 76);
  EXPECT_EQ(compact.barArea, 76);
  EXPECT_EQ(compact.barRect->height(), 76);
  EXPECT_EQ(compact.bodyRect.top(), 0) << "the body starts behind the bar";
  EXPECT_EQ(scaffoldBarHeight(false), 72);

  const auto keyboard = scaffoldFrameLayout(size, {.bottom = 20, .bottomInset = 300}, std::nullopt);
  EXPECT_EQ(keyboard.bodyRect.height(), 300) << "ends 300 above the bottom";
  EXPECT_EQ(keyboard.body.bottomInset, 0) << "and does not see the inset again";
  EXPECT_EQ(keyboard.body.bottom, 0);
  const auto ignores = scaffoldFrameLayout(size, {.bottomInset = 300}, std::nullopt, false);
  EXPECT_EQ(ignores.bodyRect.height(), 600);
  EXPECT_EQ(ignores.body.bottomInset, 300);
}

TEST(ScaffoldFrame, OnlyPagesPushedOnTheRootNavigatorClearTheWindowControls) {
  const QSizeF controls(72, 28);
  EXPECT_EQ(windowControlsClearance(controls, 0, true, false, true), 72);
  EXPECT_EQ(windowControlsClearance(controls, 90, true, false, true), 90);
  EXPECT_EQ(windowControlsClearance(controls, 0, true, true, true), 0) << "the home route";
  EXPECT_EQ(windowControlsClearance(controls, 0, true, false, false), 0) << "a nested navigator";
  EXPECT_EQ(windowControlsClearance(controls, 0, false, false, true), 0) << "a see-through route";
  EXPECT_EQ(windowControlsClearance({}, 0, true, false, true), 0) << "no controls reported";
}

TEST(ScaffoldFrame, AFocusedFieldUnderTheBarIsScrolledOut) {
  // Bar bottom at 100, the field's top at 70: 30 under the bar.
  EXPECT_EQ(focusClearOffset(200, 0, 1000, 100, 70, 0, false), 170);
  EXPECT_EQ(focusClearOffset(200, 0, 1000, 100, 70, 0, true), 230);
  EXPECT_EQ(focusClearOffset(10, 0, 1000, 100, 70, 0, false), 0) << "clamped to the extent";
  EXPECT_EQ(focusClearOffset(200, 0, 1000, 100, 120, 0, false), std::nullopt) << "not under the bar";
  EXPECT_EQ(focusClearOffset(200, 0, 1000, 100, 70, 100, false), std::nullopt) << "the scrollable starts below the bar";
}

}  // namespace
}  // namespace brisel
