#include "brisel_ui/widgets/text_selection_geometry.h"

#include <gtest/gtest.h>

namespace brisel {
namespace selection_geometry_test {

TEST(CaretPopupLayout, PrefersBelowAndKeepsInsideTheInsets) {
  const QSizeF overlay(800, 600);
  const QSizeF child(300, 200);
  // Room below: under the caret, at its left edge.
  CaretPopupLayout layout{QRectF(100, 100, 2, 20), QMarginsF(0, 40, 0, 0)};
  EXPECT_EQ(layout.childPosition(overlay, child), QPointF(100, 124));
  // Near the bottom with room above: above the caret.
  layout.caretRect = QRectF(100, 500, 2, 20);
  EXPECT_EQ(layout.childPosition(overlay, child), QPointF(100, 296));
  // Near the right edge: shifted left to end 8 inside.
  layout.caretRect = QRectF(700, 100, 2, 20);
  EXPECT_EQ(layout.childPosition(overlay, child).x(), 800 - 8 - 300);
  // Both sides short: the larger side, clamped to the top line.
  layout.caretRect = QRectF(100, 300, 2, 20);
  EXPECT_EQ(layout.childPosition(QSizeF(800, 480), QSizeF(300, 400)), QPointF(100, 48));
}

TEST(CaretPopupLayout, ChildConstraints) {
  const CaretPopupLayout layout{QRectF(100, 100, 2, 20), QMarginsF(10, 40, 10, 0)};
  EXPECT_EQ(layout.maxChildSize(QSizeF(1000, 1000)), QSizeF(400, 400));
  EXPECT_EQ(layout.maxChildSize(QSizeF(30, 300)).width(), 0);
  // Below: 300 - 8 - 124 = 168; above: 100 - 4 - 48 = 48.
  EXPECT_EQ(layout.maxChildSize(QSizeF(500, 300)).height(), 168);
}

TEST(SelectionHandles, SizeAndAnchors) {
  EXPECT_EQ(selectionHandleSize(20), QSizeF(16.5, 33.5));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::left, 20), QPointF(8.25, 33.5));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::right, 20), QPointF(8.25, 20));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::collapsed, 20), QPointF(8.25, 26.75));
}

}  // namespace selection_geometry_test
}  // namespace brisel
