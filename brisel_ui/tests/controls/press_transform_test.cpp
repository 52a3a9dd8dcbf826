#include "brisel_ui/controls/press_transform.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(PressTransform, GrowthIsCappedAtAQuarterAndPullsStretch) {
  const QRectF small(0, 0, 40, 20);
  const QTransform full = pressMatrix(small, {.amount = 1, .grow = 16});
  // 16 / 40 is capped at 0.25.
  EXPECT_EQ(full.mapRect(small), QRectF(-5, -2.5, 50, 25));
  const QRectF wide(0, 0, 160, 40);
  EXPECT_EQ(pressMatrix(wide, {.amount = 1, .grow = 16}).mapRect(wide), QRectF(-8, -2, 176, 44));
  // A pull of 20 along x over 160 stretches by 1/16 and moves.
  const QRectF pulled = pressMatrix(wide, {.offset = QPointF(20, 0)}).mapRect(wide);
  EXPECT_NEAR(pulled.width(), 170, 1e-9);
  EXPECT_NEAR(pulled.center().x(), 100, 1e-9);
}

TEST(PressTransform, APointerInsideTheSwollenOutlineHitsTheNearestEdge) {
  const QSizeF size(100, 40);
  const QRectF bounds(QPointF(0, 0), size);
  EXPECT_EQ(pressHitPoint({50, 20}, size, bounds, {}), QPointF(50, 20));
  EXPECT_EQ(pressHitPoint({103, 20}, size, bounds, {}), std::nullopt);
  const PressTransformValues swollen{.amount = 1, .grow = 16};
  const auto hit = pressHitPoint({103, 20}, size, bounds, swollen);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x(), 100, 1e-6);
  EXPECT_EQ(hit->y(), 20);
  EXPECT_EQ(pressHitPoint({120, 20}, size, bounds, swollen), std::nullopt);
}

class ElasticPressTest : public ::testing::Test {
 protected:
  ElasticPressTest() {
    host = new QWidget(&window);
    host->setGeometry(10, 10, 160, 40);
    elastic = new ElasticPress(host, {});
    test::showOffscreen(window);
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) manual.clock.advance(milliseconds(16));
  }

  test::ManualFrames manual;
  QWidget window;
  QWidget* host;
  ElasticPress* elastic;
};

TEST_F(ElasticPressTest, AQuickTapReachesTheFullPressBeforeSpringingBack) {
  QTest::mousePress(host, Qt::LeftButton, {}, QPoint(80, 20));
  QTest::mouseRelease(host, Qt::LeftButton, {}, QPoint(80, 20));
  double peak = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    peak = std::max(peak, elastic->values().lift);
  }
  EXPECT_GE(peak, 0.975);
  EXPECT_NEAR(elastic->values().lift, 0, 1e-2);
}

TEST_F(ElasticPressTest, ThePullIsRubberBandedBelowItsLimit) {
  QTest::mousePress(host, Qt::LeftButton, {}, QPoint(80, 20));
  QTest::mouseMove(host, QPoint(2000, 20));
  frames(60);
  const double limit = 0.21875 * 40;
  EXPECT_GT(elastic->values().offset.x(), 0);
  EXPECT_LT(elastic->values().offset.x(), limit);
  QTest::mouseRelease(host, Qt::LeftButton, {}, QPoint(2000, 20));
  frames(120);
  EXPECT_NEAR(elastic->values().offset.x(), 0, 0.05);
}

TEST_F(ElasticPressTest, PullOutsideIgnoresDragsInsideTheBounds) {
  auto* other = new QWidget(&window);
  other->setGeometry(10, 100, 160, 40);
  auto* outside = new ElasticPress(other, {.pullOutside = true});
  other->show();
  QTest::mousePress(other, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(other, QPoint(150, 30));
  frames(30);
  EXPECT_EQ(outside->values().offset, QPointF(0, 0));
  QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(150, 30));
}

TEST_F(ElasticPressTest, HoverCountsNeverGoNegativeAndDisabledShowsNone) {
  elastic->hover(true);
  elastic->hover(true);
  elastic->hover(false);
  frames(60);
  EXPECT_NEAR(elastic->values().amount, 0.4, 1e-2);
  elastic->hover(false);
  elastic->hover(false);
  EXPECT_EQ(elastic->hoverCount(), 0);
  elastic->setEnabled(false);
  elastic->hover(true);
  frames(60);
  EXPECT_NEAR(elastic->values().amount, 0, 1e-2);
}

TEST_F(ElasticPressTest, TheVisualRectFollowsThePressesAbove) {
  auto* inner = new QWidget(host);
  inner->setGeometry(60, 10, 40, 20);
  EXPECT_EQ(ElasticPress::visualRectOf(inner), QRectF(0, 0, 40, 20));
  elastic->pressAt(QPointF(80, 20));
  frames(60);
  const QRectF visual = ElasticPress::visualRectOf(inner);
  EXPECT_GT(visual.width(), 40);
  EXPECT_NEAR(visual.center().x(), 20, 1e-6);  // centred on the host's centre
}

TEST_F(ElasticPressTest, ListenersAboveHearEveryPressAndGoTogether) {
  auto* inner = new QWidget(host);
  inner->show();
  auto* innerPress = new ElasticPress(inner, {});
  int heard = 0;
  korvel::Subscription listening = ElasticPress::listenAbove(inner, [&] { ++heard; });
  innerPress->hover(true);
  frames(2);
  const int fromInner = heard;
  EXPECT_GT(fromInner, 0);
  elastic->hover(true);
  frames(2);
  EXPECT_GT(heard, fromInner);
  listening.cancel();
  const int before = heard;
  elastic->hover(false);
  frames(5);
  EXPECT_EQ(heard, before);
}

}  // namespace
}  // namespace brisel
