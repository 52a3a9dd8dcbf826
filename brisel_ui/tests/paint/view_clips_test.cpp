#include "brisel_ui/paint/view_clips.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QListWidget>
#include <cmath>
#include <limits>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(ViewClips, DashboardListsFadeOverTheirLast44Pixels) {
  EXPECT_DOUBLE_EQ(dashboardFadeStop(200), 156.0 / 200);
  EXPECT_EQ(dashboardFadeStop(44), 0);
  EXPECT_EQ(dashboardFadeStop(30), 0);
  EXPECT_EQ(dashboardFadeStop(0), 1);
  const QLinearGradient mask = dashboardFadeMask(QRectF(0, 0, 100, 200));
  ASSERT_EQ(mask.stops().size(), 3);
  EXPECT_EQ(mask.stops().last().second.alpha(), 0);
  EXPECT_DOUBLE_EQ(mask.finalStop().y(), 200);
}

TEST(ViewClips, TheStartToggleMorphsFromACircleToATurnedCookie) {
  const QPainterPath circle = startToggleClip(0, {100, 100});
  for (double a = 0; a < 2 * M_PI; a += 0.7) {
    EXPECT_TRUE(circle.contains(QPointF(50 + 48 * std::cos(a), 50 + 48 * std::sin(a))));
    EXPECT_FALSE(circle.contains(QPointF(50 + 52 * std::cos(a), 50 + 52 * std::sin(a))));
  }
  const QRectF cookie = startToggleClip(1, {100, 100}).boundingRect();
  EXPECT_NEAR(cookie.center().x(), 50, 3);
  EXPECT_NEAR(cookie.center().y(), 50, 3);
  EXPECT_LE(cookie.width(), 101);
  // The turn: the cookie at 1 differs from the unturned morph end.
  EXPECT_TRUE(startToggleReclips(0.5, 0.6));
  EXPECT_FALSE(startToggleReclips(0.5, 0.5));
  EXPECT_TRUE(startToggleReclips(std::nan(""), std::nan("")));
}

TEST(ViewClips, ClearanceSplitAndProgressClips) {
  EXPECT_EQ(belowTabsClearance({100, 100}), QRectF(0, 16, 100, 84));
  const QPainterPath split = diagonalSplitClip({100, 60});
  EXPECT_TRUE(split.contains(QPointF(90, 5)));
  EXPECT_FALSE(split.contains(QPointF(10, 55)));

  EXPECT_EQ(progressFillClip(0.5, {300, 36}).boundingRect(), QRectF(0, 0, 150, 36));
  EXPECT_DOUBLE_EQ(progressFillRadius(0.5, {300, 36}), 18);
  EXPECT_DOUBLE_EQ(progressFillRadius(0.1, {300, 36}), 15);
  EXPECT_TRUE(progressFillClip(0, {300, 36}).isEmpty());
}

TEST(ViewClips, TheSplitScreenShowsTheSecondRightOfTheDiagonal) {
  QWidget window;
  auto* first = new QWidget;
  auto* second = new QWidget;
  auto* split = new MiniSplitScreen(first, second, &window);
  split->setGeometry(0, 0, 100, 60);
  test::showOffscreen(window, {120, 80});
  EXPECT_EQ(split->childAt(90, 5), second);
  EXPECT_EQ(split->childAt(10, 55), first);
}

TEST(ViewClips, TheFadeOutMasksItsChildAndHidesScrollBars) {
  QWidget window;
  auto* fade = new DashboardFadeOut(&window);
  auto* list = new QListWidget;
  fade->setChild(list);
  fade->setGeometry(0, 0, 100, 200);
  test::showOffscreen(window, {120, 220});
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(list->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  const QGradientStops stops = effect->opacityMask().gradient()->stops();
  EXPECT_DOUBLE_EQ(stops[1].first, 156.0 / 200);
}

}  // namespace
}  // namespace brisel
