#include "brisel_ui/overlays/popup_layout.h"

#include <gtest/gtest.h>

namespace brisel::detail {
namespace {

const QSizeF kOverlay{800, 600};
const QMarginsF kInsets{0, 40, 0, 20};

PopupLayoutDelegate delegate(QRectF anchor, PopupPlacement placement, std::optional<QRectF> avoid = {},
                             std::shared_ptr<PopupPin> pin = {}) {
  return PopupLayoutDelegate(anchor, kInsets, placement, avoid, std::move(pin));
}

TEST(PopupLayoutTest, PlacesByPlacementWithinMargins) {
  struct Case {
    const char* name;
    QRectF anchor;
    PopupPlacement placement;
    std::optional<QRectF> avoid;
    QSizeF child;
    QPointF expected;
  };
  const Case cases[] = {
      {"end keeps right edges", {600, 200, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 100}, {440, 192}},
      {"start keeps left edges", {100, 200, 40, 40}, PopupPlacement::overAnchorStart, {}, {200, 100}, {100, 192}},
      {"below a point", {300, 200, 0, 0}, PopupPlacement::belowPoint, {}, {200, 100}, {300, 200}},
      {"flips above a point near the bottom", {300, 500, 0, 0}, PopupPlacement::belowPoint, {}, {200, 100},
       {300, 400}},
      // 600 - 20 - 16 - 100 = 464 is the lowest top; 100 - 100 < 56 leaves no room above either.
      {"clamped when it fits neither way", {300, 100, 0, 400}, PopupPlacement::belowPoint, {}, {200, 100},
       {300, 464}},
      {"goes above an avoided region with room there", {300, 300, 0, 0}, PopupPlacement::belowPoint,
       QRectF(280, 300, 100, 50), {200, 100}, {300, 192}},
      {"goes below an avoided region without room above", {300, 120, 0, 0}, PopupPlacement::belowPoint,
       QRectF(280, 100, 100, 50), {200, 100}, {300, 158}},
      {"too wide sits at the left margin", {600, 200, 40, 40}, PopupPlacement::overAnchorEnd, {}, {790, 100},
       {16, 192}},
      {"pushed in from the right edge", {700, 200, 0, 0}, PopupPlacement::belowPoint, {}, {200, 100},
       {584, 200}},
      // Anchor 4 px below the inset: the over-anchor popup stops at the inset, not 16 below it.
      {"over-anchor may enter the margin", {600, 44, 40, 40}, PopupPlacement::overAnchorEnd, {}, {200, 100},
       {440, 40}},
      {"below-point keeps the margin", {300, 44, 0, 0}, PopupPlacement::belowPoint, QRectF(0, 30, 10, 500),
       {200, 100}, {300, 56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(delegate(c.anchor, c.placement, c.avoid).childPosition(kOverlay, c.child), c.expected);
  }
}

TEST(PopupLayoutTest, PinKeepsTheRightEdgeUntilTheOverlayOrLayoutChanges) {
  auto pin = std::make_shared<PopupPin>();
  const QRectF anchor{300, 200, 0, 0};
  const auto first = delegate(anchor, PopupPlacement::belowPoint, {}, pin);
  const QPointF at = first.childPosition(kOverlay, {200, 100});
  ASSERT_EQ(at, QPointF(300, 200));

  // A new delegate of the same route and layout: the right edge stays at 500 as the card narrows and widens.
  const auto again = delegate(anchor, PopupPlacement::belowPoint, {}, pin);
  EXPECT_FALSE(again.shouldRelayout(first));
  EXPECT_EQ(again.childPosition(kOverlay, {150, 100}), QPointF(350, 200));
  EXPECT_EQ(again.childPosition(kOverlay, {260, 100}), QPointF(240, 200));
  // Still clamped into the margins.
  EXPECT_EQ(again.childPosition(kOverlay, {600, 100}), QPointF(16, 200));

  // A resized window places it afresh (and pins there).
  EXPECT_EQ(again.childPosition({900, 600}, {150, 100}), QPointF(300, 200));
  EXPECT_EQ(again.childPosition({900, 600}, {100, 100}), QPointF(350, 200));

  // Another layout or another pin asks for a layout.
  EXPECT_TRUE(delegate(anchor, PopupPlacement::overAnchorEnd, {}, pin).shouldRelayout(first));
  EXPECT_TRUE(delegate(anchor, PopupPlacement::belowPoint, {}, std::make_shared<PopupPin>()).shouldRelayout(first));
}

TEST(PopupLayoutTest, ChildSizeLeavesTheMargins) {
  EXPECT_EQ(delegate({}, PopupPlacement::belowPoint).maxChildSize(kOverlay), QSizeF(768, 508));
  EXPECT_EQ(delegate({}, PopupPlacement::belowPoint).maxChildSize({20, 50}), QSizeF(0, 0));
  EXPECT_EQ(popupPlacementText(PopupPlacement::belowPoint), "PopupPlacement.belowPoint");
}

}  // namespace
}  // namespace brisel::detail
