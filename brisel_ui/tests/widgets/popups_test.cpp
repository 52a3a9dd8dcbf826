#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "brisel_ui/tests/widgets/widget_test_support.h"
#include "brisel_ui/widgets/anchored_popup.h"
#include "brisel_ui/widgets/popup_menu.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class PopupsTest : public ::testing::Test {
 protected:
  std::vector<PopupMenuItem> entries() {
    return {
        {.label = "Rename", .onTap = [this] { ran.push_back("Rename"); }},
        {.label = "Sort by", .children = {{.label = "Name", .onTap = [] {}, .checked = true}, {.label = "Date", .onTap = [] {}}}},
        {.label = "Delete", .onTap = [this] { ran.push_back("Delete"); }, .destructive = true},
    };
  }

  // A popup menu over an anchor at `anchorGlobal`.
  AnchoredPopup* openMenu(QRect anchorGlobal) {
    AnchoredPopup* popup = showPopupMenu(
        &window, [anchorGlobal] { return std::optional(anchorGlobal); }, entries(), PopupPlacement::overAnchorEnd, {},
        &frames.frames);
    frames.clock.advance(300ms);
    return popup;
  }

  test::ManualFrames frames;
  QWidget window;
  std::vector<std::string> ran;
};

TEST_F(PopupsTest, APopupAtTheScreensEdgeStaysOnScreenWithItsRightEdgeOnTheAnchor) {
  test::showOffscreen(window);
  const QRect screen = window.screen()->availableGeometry();
  // Anchor at the right edge of the screen: the popup is pushed in to 16 from the edge.
  AnchoredPopup* edge = openMenu(QRect(screen.right() - 30, screen.top() + 100, 30, 30));
  const QRect content = edge->content()->geometry().marginsRemoved(edge->content()->contentsMargins()).translated(edge->pos());
  EXPECT_TRUE(screen.contains(content));
  EXPECT_LE(content.right(), screen.right() - 16 + 1);
  edge->close();

  AnchoredPopup* inside = openMenu(QRect(screen.left() + 400, screen.top() + 200, 40, 40));
  const QRect placed = inside->content()->geometry().marginsRemoved(inside->content()->contentsMargins()).translated(inside->pos());
  EXPECT_EQ(placed.right() + 1, screen.left() + 440);
  EXPECT_EQ(placed.top(), screen.top() + 192);
  inside->close();
}

TEST_F(PopupsTest, EscapeFoldsTheSubmenuFirstThenCloses) {
  test::showOffscreen(window);
  QPointer<AnchoredPopup> popup = openMenu(QRect(500, 300, 40, 40));
  auto* menu = static_cast<PopupMenu*>(popup->content());
  menu->openSubmenu(1);
  frames.clock.advance(1s);
  ASSERT_EQ(menu->state().levels().size(), 2u);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(popup, &escape);
  frames.clock.advance(1s);
  EXPECT_EQ(menu->state().levels().size(), 1u);
  EXPECT_FALSE(popup->isClosing());

  QCoreApplication::sendEvent(popup, &escape);
  EXPECT_TRUE(popup->isClosing());
  frames.clock.advance(300ms);
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());
}

TEST_F(PopupsTest, APressOutsideOrLostFocusClosesAndAPickedRowRunsAfterClosing) {
  test::showOffscreen(window);
  QPointer<AnchoredPopup> outside = openMenu(QRect(500, 300, 40, 40));
  QTest::mousePress(outside, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(outside->isClosing());

  QPointer<AnchoredPopup> unfocused = openMenu(QRect(500, 300, 40, 40));
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(unfocused, &deactivate);
  EXPECT_TRUE(unfocused->isClosing());

  QPointer<AnchoredPopup> picked = openMenu(QRect(500, 300, 40, 40));
  auto* menu = static_cast<PopupMenu*>(picked->content());
  const QPoint row = menu->rowRect(0, 2)->center().toPoint();
  QTest::mousePress(menu, Qt::LeftButton, {}, row);
  QTest::mouseRelease(menu, Qt::LeftButton, {}, row);
  EXPECT_EQ(ran, (std::vector<std::string>{"Delete"}));
  EXPECT_TRUE(picked->isClosing());
}

}  // namespace
}  // namespace brisel
