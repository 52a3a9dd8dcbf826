#include "brisel_ui/lists/collapsible_header.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(UnfoldEntry, RowsComeFromUnderTheHeaderMiddleOnesFirst) {
  // A group of 40 rows opening in a 600-px window: 13 rows over a span of 600 / 64.
  const UnfoldRows rows = unfoldRowsFor(40, 600, 64);
  EXPECT_EQ(rows.rows, 13);
  EXPECT_DOUBLE_EQ(rows.span, 9.375);
  EXPECT_EQ(unfoldRowsFor(3, 600, 64).rows, 3);

  const UnfoldEntry first = unfoldEntryAt(0, 0, 10);
  EXPECT_DOUBLE_EQ(first.rowOffset, -0.5);
  EXPECT_EQ(first.opacity, 0);
  EXPECT_DOUBLE_EQ(unfoldEntryAt(0, 4, 10).rowOffset, -4.5);
  EXPECT_EQ(unfoldEntryAt(1, 4, 10).rowOffset, 0);
  // A middle row (c = 0.1) fades in over 0.05 … 0.55, an end row (c = 0.9) over 0.45 … 0.95.
  EXPECT_DOUBLE_EQ(unfoldEntryAt(0.3, 4, 10).opacity, 0.5);
  EXPECT_EQ(unfoldEntryAt(0.55, 4, 10).opacity, 1);
  EXPECT_EQ(unfoldEntryAt(0.45, 0, 10).opacity, 0);
  EXPECT_DOUBLE_EQ(unfoldEntryAt(0.7, 0, 10).opacity, 0.5);
}

TEST(CollapsibleHeader, TapsAndKeysRunTheActionAndItReportsWhetherItIsOpen) {
  QWidget window;
  auto* header = new CollapsibleHeader(&window);
  header->setTitle(QStringLiteral("Proxies"));
  header->setCount(12);
  int taps = 0;
  header->setOnTap([&] { ++taps; });
  header->setGeometry(0, 0, 300, 56);
  test::showOffscreen(window, {320, 80});
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, 30));
  header->setFocus();
  QTest::keyClick(header, Qt::Key_Space);
  EXPECT_EQ(taps, 2);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(header);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Proxies (12)"));
  EXPECT_TRUE(a->state().expanded);
  header->setExpansion(0);
  EXPECT_FALSE(a->state().expanded);
  EXPECT_DOUBLE_EQ(header->chevronTurns(), -0.25);
  header->setExpansion(1);
  EXPECT_DOUBLE_EQ(header->chevronTurns(), 0);

  header->setOnTap(nullptr);
  EXPECT_EQ(header->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(taps, 2);
  EXPECT_FALSE(a->state().expandable);
}

}  // namespace
}  // namespace brisel
