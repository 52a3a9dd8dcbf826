#include "brisel_ui/core/focus_ring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(FocusRing, TabbingSkipsTheRingAndLandsOnItsContentWhichShowsIt) {
  QWidget window;
  auto* before = new QPushButton(QStringLiteral("before"), &window);
  before->setGeometry(0, 0, 80, 30);
  auto* ring = new FocusRing(CornerRadii::circular(12), true, &window);
  auto* content = new QPushButton(QStringLiteral("content"));
  ring->setChild(content);
  ring->setGeometry(0, 40, 100, 40);
  test::showOffscreen(window, {200, 100});
  EXPECT_EQ(content->geometry(), QRect(2, 2, 96, 36));

  before->setFocus();
  EXPECT_FALSE(ring->focused());
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), content);
  EXPECT_TRUE(ring->focused());
  EXPECT_TRUE(ring->showsRing());
  // A pointer press lowers the keyboard flag: the ring hides while focus stays.
  QTest::mouseClick(content, Qt::LeftButton);
  EXPECT_TRUE(ring->focused());
  EXPECT_FALSE(ring->showsRing());
  before->setFocus();
  EXPECT_FALSE(ring->focused());
}

}  // namespace
}  // namespace brisel
