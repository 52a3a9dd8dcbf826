#include "brisel_ui/overlays/banner.h"

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// The area of a banner widget without the room for its shadow.
QRect areaOf(QWidget* banner) { return banner->geometry().adjusted(20, 20, -20, -20); }

class BannerHostTest : public ::testing::Test {
 protected:
  explicit BannerHostTest(QSize size = {400, 600}) {
    host.setChild(new QWidget);
    test::showOffscreen(host, size);
  }
  void runFrames(std::chrono::microseconds duration) {
    manual.clock.advance(0us);
    for (auto t = 0us; t < duration; t += test::ManualFrames::kFrame) manual.clock.advance(test::ManualFrames::kFrame);
  }
  const std::vector<BannerEntry>& entries() { return *host.queue().entries(); }

  test::ManualFrames manual;
  BannerHost host{nullptr, manual.clock};
};

TEST_F(BannerHostTest, ASingleBannerDropsInFromAboveToEightBelowTheTopAndIsCentred) {
  host.showBanner("Copied");
  ASSERT_EQ(host.bannerWidgets().size(), 1u);
  QWidget* banner = host.bannerWidgets()[0];
  EXPECT_LT(areaOf(banner).bottom(), 8) << "it starts above the window";
  runFrames(1s);
  EXPECT_EQ(areaOf(banner), QRect(8, 8, 384, 52));
}

TEST_F(BannerHostTest, LeavingRisesOverItsExitAndThenTheEntryIsRemoved) {
  host.showBanner("Copied");
  runFrames(1s);
  host.queue().dismiss(entries()[0].id());
  runFrames(100ms);
  ASSERT_EQ(entries().size(), 1u);
  runFrames(100ms);
  EXPECT_TRUE(entries().empty());
  test::settle();
  EXPECT_TRUE(host.bannerWidgets().empty());
}

TEST_F(BannerHostTest, TheHostGoingAwayDuringAnExitReportsNothing) {
  auto other = std::make_unique<BannerHost>(nullptr, manual.clock);
  other->showBanner("bye");
  other->queue().dismiss(other->queue().entries()->front().id());
  runFrames(50ms);
  other.reset();
  runFrames(300ms);
  EXPECT_EQ(manual.clock.pendingTimerCount(), 0u);
}

TEST_F(BannerHostTest, ThePointerRestingOnABannerHoldsEveryTimer) {
  host.showBanner("Hover me");
  runFrames(1s);
  QWidget* banner = host.bannerWidgets()[0];
  const int id = entries()[0].id();
  const QPointF inside = areaOf(banner).center() - banner->pos();
  QEnterEvent enter(inside, banner->mapToGlobal(inside), banner->mapToGlobal(inside));
  QApplication::sendEvent(banner, &enter);
  EXPECT_EQ(host.queue().heldId(), id);
  EXPECT_FALSE(host.queue().isTimed(id));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(banner, &leave);
  EXPECT_FALSE(host.queue().heldId());
  EXPECT_TRUE(host.queue().isTimed(id));
}

TEST_F(BannerHostTest, ATapClosesATappableBannerAndRunsItsActionOthersIgnoreIt) {
  host.queue().setStacked(true);
  int opened = 0;
  host.showBanner("plain");
  host.showBanner("open", BannerLevel::info, [&] { ++opened; });
  runFrames(1s);
  for (QWidget* banner : host.bannerWidgets()) QTest::mouseClick(banner, Qt::LeftButton, {}, areaOf(banner).center() - banner->pos());
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(entries().size(), 2u);
  EXPECT_FALSE(entries()[0].visible);
  EXPECT_TRUE(entries()[1].visible);
}

TEST_F(BannerHostTest, DraggingDownStopsShortOfFortyAndSpringsBackOnRelease) {
  host.showBanner("Drag me", BannerLevel::warning);
  runFrames(1s);
  QWidget* banner = host.bannerWidgets()[0];
  const int id = entries()[0].id();
  const QPoint start = areaOf(banner).center() - banner->pos();
  QTest::mousePress(banner, Qt::LeftButton, {}, start);
  for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(banner, start + QPoint(0, dy - (areaOf(banner).top() - 8)));
  EXPECT_EQ(host.queue().heldId(), id);
  EXPECT_GT(areaOf(banner).top(), 8 + 20);
  EXPECT_LT(areaOf(banner).top(), 8 + 40);
  QTest::mouseRelease(banner, Qt::LeftButton, {}, QCursor::pos());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(banner, &leave);
  EXPECT_FALSE(host.queue().heldId());
  EXPECT_TRUE(host.queue().isTimed(id));
  runFrames(1s);
  EXPECT_EQ(areaOf(banner).top(), 8);
  EXPECT_TRUE(entries()[0].visible);
}

TEST_F(BannerHostTest, TheFillFollowsTheLevelInfoTakesThePlainSurface) {
  const ColorScheme& scheme = ThemeData::fallback()->colorScheme();
  struct Case {
    BannerLevel level;
    Color fill;
  };
  for (const Case& c : {Case{BannerLevel::info, scheme.surfaceForLevel(SurfaceLevel::card)},
                        Case{BannerLevel::warning, scheme.warningContainer()},
                        Case{BannerLevel::error, scheme.errorContainer}}) {
    BannerHost layer(nullptr, manual.clock);
    layer.showBanner("x", c.level);
    test::showOffscreen(layer, {400, 200});
    runFrames(1s);
    QImage image(layer.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    layer.render(&image);
    const QRect area = areaOf(layer.bannerWidgets()[0]);
    EXPECT_EQ(QColor(image.pixel(area.right() - 30, area.center().y())), c.fill.toQColor()) << int(c.level);
  }
}

TEST_F(BannerHostTest, ABannerToldToLeaveWhileDraggedStopsFollowingAndIsRemoved) {
  host.showBanner("Dragged", BannerLevel::warning);
  runFrames(1s);
  QWidget* banner = host.bannerWidgets()[0];
  const QPoint start = areaOf(banner).center() - banner->pos();
  QTest::mousePress(banner, Qt::LeftButton, {}, start);
  QTest::mouseMove(banner, start + QPoint(0, -30));
  const int top = areaOf(banner).top();
  host.queue().dismiss(entries()[0].id());
  QTest::mouseMove(banner, start + QPoint(0, -60));
  EXPECT_EQ(areaOf(banner).top(), top) << "the finger no longer moves it";
  runFrames(100ms);
  EXPECT_LT(areaOf(banner).top(), top) << "it rises";
  runFrames(100ms);
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(host.queue().heldId());
}

class WideBannerHost : public BannerHostTest {
 protected:
  WideBannerHost() : BannerHostTest({1200, 600}) {}
};

TEST_F(WideBannerHost, StackedBannersFormACentredColumnNewestOnTop) {
  host.queue().setStacked(true);
  host.setTopOffset(20);
  host.showBanner("first");
  host.showBanner("second, with a longer text that still fits on one line");
  runFrames(1s);
  const std::vector<QWidget*> banners = host.bannerWidgets();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(areaOf(banners[0]), QRect(322, 20, 556, 52));
  EXPECT_EQ(areaOf(banners[1]), QRect(322, 20 + 52 + 8, 556, 52));
}

}  // namespace
}  // namespace brisel
