#include "brisel_ui/overlay/popup_morph.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(PopupMorphTest, OpeningGrowsFromTheShrunkAnchorIntoTheTarget) {
  const QRectF source(500, 100, 80, 40);
  const QRectF target(380, 92, 200, 300);
  const PopupOpenShape start = popupOpenGeometry(source, target, 0);
  EXPECT_DOUBLE_EQ(start.progress, 0);
  // The anchor shrunk by 0.295 × 40 on every side.
  const QRectF shrunk = source.adjusted(11.8, 11.8, -11.8, -11.8);
  EXPECT_NEAR(start.shape.left(), shrunk.left(), 1e-9);
  EXPECT_NEAR(start.shape.top(), shrunk.top(), 1e-9);
  EXPECT_NEAR(start.shape.width(), shrunk.width(), 1e-9);
  EXPECT_NEAR(start.shape.height(), shrunk.height(), 1e-9);
  // A capsule at first.
  EXPECT_NEAR(start.radius, start.shape.height() / 2, 1e-9);

  const PopupOpenShape end = popupOpenGeometry(source, target, 2);
  EXPECT_NEAR(end.progress, 1, 1e-6);
  EXPECT_NEAR(end.shape.width(), 200, 1e-3);
  EXPECT_NEAR(end.shape.height(), 300, 1e-3);
  EXPECT_NEAR(end.radius, 24, 1e-3);  // settles at min(h / 2, 24)

  EXPECT_EQ(popupMorphSource(source, true), QRectF(488, 94, 104, 52));
  EXPECT_DOUBLE_EQ(popupPulse(1, 3.3), 1);
  EXPECT_DOUBLE_EQ(popupPulse(-0.5, 3.3), 0);
}

TEST(PopupMorphTest, SimpleClosingShrinksTowardsTheAnchorInsideTheBox) {
  const PopupCloseLook start = popupSimpleClose({560, 40, 40, 40}, {0, 0, 300, 200}, 0);
  EXPECT_DOUBLE_EQ(start.scale, 1);
  EXPECT_DOUBLE_EQ(start.opacity, 1);
  EXPECT_EQ(start.pivot, QPointF(300, 60));
  const PopupCloseLook end = popupSimpleClose({560, 40, 40, 40}, {0, 0, 300, 200}, 1);
  EXPECT_DOUBLE_EQ(end.scale, 0.8);
  EXPECT_DOUBLE_EQ(end.opacity, 0);
}

}  // namespace
}  // namespace brisel
