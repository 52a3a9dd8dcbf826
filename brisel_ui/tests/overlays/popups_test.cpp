#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "brisel_ui/testing/accessible_events.h"
#include "brisel_ui/tests/widget_test_support.h"
#include <QPainter>

#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"

#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"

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

TEST_F(PopupsTest, ASubmenuWidensThePopupAboutItsPinnedRightEdgeAndAHalfOpenedPopupTakesTheFullClose) {
  test::showOffscreen(window);
  AnchoredPopup* popup = openMenu(QRect(500, 300, 40, 40));
  auto* menu = static_cast<PopupMenu*>(popup->content());
  const auto inside = [&] { return menu->geometry().marginsRemoved(menu->contentsMargins()).translated(popup->pos()); };
  const QRect before = inside();
  menu->openSubmenu(1);
  frames.clock.advance(1s);
  const QRect after = inside();
  EXPECT_EQ(after.right(), before.right());
  EXPECT_GE(after.height(), before.height());
  EXPECT_TRUE(popup->rect().contains(menu->geometry()));

  // Closed at a quarter of its opening, the close still lasts the whole 200 ms.
  QPointer<AnchoredPopup> early = openMenu(QRect(500, 300, 40, 40));
  early->close();
  QPointer<AnchoredPopup> half = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, entries(), PopupPlacement::overAnchorEnd, {},
      &frames.frames);
  frames.clock.advance(48ms);
  half->dismiss();
  frames.clock.advance(160ms);
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(half.isNull());
  frames.clock.advance(64ms);
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(half.isNull());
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

TEST_F(PopupsTest, TheWheelClosesANonModalPopupAndStillScrollsTheViewBelow) {
  auto* area = new QScrollArea(&window);
  auto* tall = new QWidget;
  tall->setFixedSize(300, 3000);
  area->setWidget(tall);
  area->setGeometry(0, 0, 400, 500);
  test::showOffscreen(window);
  QPointer<AnchoredPopup> popup = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, entries(), PopupPlacement::overAnchorEnd,
      {.modal = false}, &frames.frames);
  frames.clock.advance(300ms);
  ASSERT_FALSE(popup->isClosing());

  QWidget* view = area->viewport();
  const QPointF at(100, 100);
  QWheelEvent wheel(at, view->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_TRUE(popup->isClosing()) << "a wheel anywhere dismisses a popup that is not modal";
  EXPECT_GT(area->verticalScrollBar()->value(), 0) << "and the same event scrolls the view";
}

TEST_F(PopupsTest, HoveringARowTintsItWithoutHighlightingIt) {
  test::showOffscreen(window);
  QPointer<AnchoredPopup> popup = openMenu(QRect(500, 300, 40, 40));
  auto* menu = static_cast<PopupMenu*>(popup->content());
  // The row's padding, left of its label: what the row's background shows there.
  const auto fillAt = [&](int index) {
    const QRectF row = *menu->rowRect(0, index);
    return menu->grab().toImage().pixel(QPointF(row.left() + 4, row.center().y()).toPoint());
  };
  const auto hover = [&](std::optional<int> index) {
    const QPointF at = index ? menu->rowRect(0, *index)->center() : QPointF(1, 1);
    QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &move);
  };
  struct Case {
    int index;
    const char* name;
  };
  for (const Case& c : {Case{0, "plain"}, Case{2, "destructive"}}) {
    SCOPED_TRACE(c.name);
    const QRgb plain = fillAt(c.index);
    hover(c.index);
    const QRgb hovered = fillAt(c.index);
    EXPECT_NE(hovered, plain) << "a hovered row is tinted";
    EXPECT_FALSE(menu->state().highlighted()) << "hovering does not highlight";
    hover(std::nullopt);
    EXPECT_EQ(fillAt(c.index), plain) << "the tint goes with the pointer";

    const QPointF row = menu->rowRect(0, c.index)->center();
    test::sendMouse(menu, QEvent::MouseButtonPress, row);
    EXPECT_NE(fillAt(c.index), hovered) << "the highlight of a press is not the hover tint";
    QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(1, 1), menu->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &cancel);
  }
}

class PopupMenuAccessibilityTest : public PopupsTest {
 protected:
  std::vector<PopupMenuItem> items() {
    return {
        {.label = "Rename", .onTap = [this] { ran.push_back("Rename"); }},
        {.label = "Sort by",
         .children = {{.label = "Name", .onTap = [] {}, .checked = true}, {.label = "Date", .onTap = [] {}, .checked = false}}},
        {.label = "Pinned",
         .subtitle = "Stays on top",
         .onTap = [this] { ran.push_back("Pinned"); },
         .checked = false,
         .keepOpen = true,
         .section = PopupMenuSection{"View"}},
        {.label = "Delete", .destructive = true},
    };
  }

  PopupMenu* open() {
    test::showOffscreen(window);
    popup = showPopupMenu(
        &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, items(), PopupPlacement::overAnchorEnd, {},
        &frames.frames);
    frames.clock.advance(300ms);
    return static_cast<PopupMenu*>(popup->content());
  }

  struct Row {
    QString name;
    QAccessible::Role role;
    bool disabled = false;
    bool checkable = false;
    bool checked = false;
    bool hasPopup = false;
  };

  static void expectRows(QAccessibleInterface* menu, const std::vector<Row>& rows) {
    ASSERT_EQ(menu->childCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
      SCOPED_TRACE(rows[i].name.toStdString());
      QAccessibleInterface* row = menu->child(i);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(QAccessible::Name), rows[i].name);
      EXPECT_EQ(row->role(), rows[i].role);
      const QAccessible::State s = row->state();
      EXPECT_EQ(bool(s.disabled), rows[i].disabled);
      EXPECT_EQ(bool(s.checkable), rows[i].checkable);
      EXPECT_EQ(bool(s.checked), rows[i].checked);
      EXPECT_EQ(bool(s.hasPopup), rows[i].hasPopup);
      EXPECT_EQ(row->parent(), menu);
      EXPECT_EQ(menu->indexOfChild(row), i);
      // Where the row is painted, inside the menu.
      const QRect global(menu->rect());
      EXPECT_TRUE(global.contains(row->rect())) << row->rect().x() << "," << row->rect().y();
      EXPECT_EQ(menu->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }
  }

  static void press(QAccessibleInterface* row) {
    ASSERT_NE(row->actionInterface(), nullptr);
    ASSERT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  QPointer<AnchoredPopup> popup;
};

TEST_F(PopupMenuAccessibilityTest, TheOpenMenuShowsItsTopCardsRowsAndSectionTitles) {
  PopupMenu* menu = open();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::PopupMenu);
  expectRows(a, {{"Rename", QAccessible::MenuItem},
                 {"Sort by", QAccessible::MenuItem, false, false, false, true},
                 {"View", QAccessible::Heading},
                 {"Pinned", QAccessible::MenuItem, false, true, false},
                 {"Delete", QAccessible::MenuItem, true}});
  EXPECT_EQ(a->child(3)->text(QAccessible::Description), QStringLiteral("Stays on top"));
  EXPECT_TRUE(a->child(1)->state().collapsed);
  EXPECT_TRUE(a->child(3)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(a->child(4)->actionInterface()->actionNames().isEmpty());
  EXPECT_EQ(a->child(2)->actionInterface(), nullptr);

  // A keep-open row flips its check mark and the menu stays.
  QAccessibleInterface* rename = a->child(0);
  press(a->child(3));
  EXPECT_TRUE(a->child(3)->state().checked);
  EXPECT_EQ(ran, (std::vector<std::string>{"Pinned"}));

  // The submenu's card covers the root: its header row and rows take the root's place.
  press(a->child(1));
  frames.clock.advance(1s);
  expectRows(a, {{"Sort by", QAccessible::MenuItem, false, false, false, true},
                 {"Name", QAccessible::MenuItem, false, true, true},
                 {"Date", QAccessible::MenuItem, false, true, false}});
  EXPECT_TRUE(a->child(0)->state().expanded);
  EXPECT_FALSE(rename->isValid());
  EXPECT_TRUE(a->child(1)->state().focused);  // the keyboard lands on the submenu's first row

  // The header row folds the submenu; the root's rows come back.
  press(a->child(0));
  frames.clock.advance(1s);
  EXPECT_EQ(a->childCount(), 5);
  EXPECT_TRUE(rename->isValid());
  EXPECT_TRUE(a->child(1)->state().focused);

  press(rename);
  EXPECT_EQ(ran, (std::vector<std::string>{"Pinned", "Rename"}));
  EXPECT_TRUE(popup->isClosing());
}

TEST_F(PopupMenuAccessibilityTest, ArrowKeysMoveTheHighlightAndAnnounceItAsFocus) {
  PopupMenu* menu = open();
  EXPECT_EQ(QApplication::focusWidget(), menu);
  test::AccessibleEventRecorder events;
  const auto key = [&](Qt::Key k) { QTest::keyClick(popup->windowHandle(), k); };

  // Disabled "Delete" and the section title are passed over; the ends wrap.
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) key(k);
  EXPECT_EQ(events.focusedChildren(menu), (std::vector<int>{0, 1, 3, 0, 3}));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
  EXPECT_EQ(a->focusChild(), a->child(3));
  EXPECT_EQ(menu->state().highlighted(), 2);

  // Space flips the keep-open row, announced as a state change.
  key(Qt::Key_Space);
  EXPECT_TRUE(a->child(3)->state().checked);
  EXPECT_TRUE(events.contains({menu, QAccessible::StateChanged, 3}));

  // Right unfolds the submenu with focus on its first row; Left folds back to "Sort by".
  events.clear();
  key(Qt::Key_Up);
  key(Qt::Key_Right);
  frames.clock.advance(1s);
  EXPECT_EQ(menu->state().levels().size(), 2u);
  EXPECT_EQ(events.focusedChildren(menu), (std::vector<int>{1, 1}));
  EXPECT_TRUE(events.contains({menu, QAccessible::ObjectReorder, -1}));
  events.clear();
  key(Qt::Key_Left);
  frames.clock.advance(1s);
  EXPECT_EQ(menu->state().levels().size(), 1u);
  EXPECT_EQ(events.focusedChildren(menu), (std::vector<int>{0, 1}));  // the header row, then "Sort by"

  // Return picks and closes; keys no longer reach the closing menu; Escape reaches the popup.
  key(Qt::Key_Home);
  key(Qt::Key_Return);
  EXPECT_TRUE(popup->isClosing());
  key(Qt::Key_Return);
  EXPECT_EQ(ran, (std::vector<std::string>{"Pinned", "Rename"}));

  QPointer<AnchoredPopup> other = openMenu(QRect(500, 300, 40, 40));
  QTest::keyClick(other->windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(other->isClosing());
}

TEST_F(PopupMenuAccessibilityTest, TheKeyboardScrollsTheHighlightedRowIntoView) {
  test::showOffscreen(window);
  std::vector<PopupMenuItem> many;
  for (int i = 0; i < 20; ++i) many.push_back({.label = QStringLiteral("Entry %1").arg(i), .onTap = [] {}});
  popup = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, many, PopupPlacement::overAnchorEnd,
      {.visibleItems = 7}, &frames.frames);
  frames.clock.advance(300ms);
  auto* menu = static_cast<PopupMenu*>(popup->content());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
  ASSERT_EQ(a->childCount(), 20);
  EXPECT_TRUE(a->child(19)->state().offscreen);
  const QRectF card = QRectF(menu->rect()).marginsRemoved(QMarginsF(menu->contentsMargins()));

  QTest::keyClick(popup->windowHandle(), Qt::Key_End);
  EXPECT_FALSE(a->child(19)->state().offscreen);
  EXPECT_TRUE(card.contains(*menu->rowRect(0, 19)));
  EXPECT_TRUE(a->child(0)->state().offscreen);
  QTest::keyClick(popup->windowHandle(), Qt::Key_Down);  // wraps to the top
  EXPECT_TRUE(card.contains(*menu->rowRect(0, 0)));
  EXPECT_FALSE(a->child(0)->state().offscreen);
}

TEST_F(PopupMenuAccessibilityTest, KeysPressedWhileThePopupStillGrowsReachTheMenu) {
  test::showOffscreen(window);
  popup = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, items(), PopupPlacement::overAnchorEnd, {},
      &frames.frames);
  auto* menu = static_cast<PopupMenu*>(popup->content());
  frames.clock.advance(48ms);
  ASSERT_FALSE(menu->isVisible());
  QTest::keyClick(popup->windowHandle(), Qt::Key_Down);
  EXPECT_EQ(menu->state().highlighted(), 0);
  frames.clock.advance(300ms);
  EXPECT_EQ(QApplication::focusWidget(), menu);

  // Escape, which the menu leaves, still closes a popup that is growing.
  QPointer<AnchoredPopup> growing = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, items(), PopupPlacement::overAnchorEnd, {},
      &frames.frames);
  frames.clock.advance(48ms);
  QTest::keyClick(growing->windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(growing->isClosing());
}

// A button-like anchor: a press surface, with or without an action.
PopupAnchor* makeAnchor(QWidget* parent, bool active, std::function<std::vector<PopupMenuItem>()> entries,
                        FrameClock& clock) {
  auto* anchor = new PopupAnchor(
      [active](std::function<void()> open) {
        auto* surface = new PressSurface;
        if (active) surface->setOnPressed(std::move(open));
        return surface;
      },
      std::move(entries), {}, parent, &clock);
  anchor->setGeometry(300, 200, 40, 40);
  return anchor;
}

void sendMouse(QWidget* to, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, to->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &event);
}

TEST_F(PopupsTest, AnAnchorOpensOnAPrimaryPressOnlyWhenItsPressableIsActive) {
  PopupAnchor* inert = makeAnchor(&window, false, [this] { return entries(); }, frames.frames);
  PopupAnchor* anchor = makeAnchor(&window, true, [this] { return entries(); }, frames.frames);
  test::showOffscreen(window);
  const QPointF centre = anchor->mapToGlobal(QPointF(20, 20));

  EXPECT_FALSE(inert->canOpen());
  sendMouse(inert->view(), QEvent::MouseButtonPress, inert->mapToGlobal(QPointF(20, 20)), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(inert->popup(), nullptr);

  sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(anchor->popup(), nullptr);

  // A click opens the menu and leaves it open; the anchor cannot open a second one.
  sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(anchor->popup(), nullptr);
  sendMouse(anchor->popup(), QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  frames.clock.advance(300ms);
  EXPECT_FALSE(anchor->popup()->isClosing());
  EXPECT_FALSE(anchor->canOpen());
  EXPECT_TRUE(ran.empty());
}

// Without a compositor a see-through window shows black where it leaves its pixels clear: the
// popup is then opaque, and around its card it shows the window it stands over.
TEST_F(PopupsTest, OnAScreenWithoutAlphaThePopupPaintsOpaqueOverWhatItCovers) {
  const Color page(0xFF2E8B57);
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, page.toQColor());
  window.setPalette(palette);
  PopupAnchor* anchor = makeAnchor(&window, true, [this] { return entries(); }, frames.frames);
  test::showOffscreen(window);
  const QPointF centre = anchor->mapToGlobal(QPointF(20, 20));
  struct Unpin {
    ~Unpin() { pinScreenComposesAlpha(std::nullopt); }
  } unpin;
  for (const bool composes : {false, true}) {
    pinScreenComposesAlpha(composes);
    sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    QPointer<AnchoredPopup> popup = anchor->popup();
    ASSERT_NE(popup, nullptr);
    sendMouse(popup, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    frames.clock.advance(1s);
    EXPECT_EQ(popup->testAttribute(Qt::WA_TranslucentBackground), composes);
    const QImage shown = popup->grab().toImage();
    // The corner lies in the room for the card's shadow, over the window.
    const QRgb corner = shown.pixel(2, 2);
    if (composes)
      EXPECT_LT(qAlpha(corner), 255) << "see-through where a compositor blends it";
    else
      EXPECT_EQ(corner, page.argb()) << "shows the window beneath, not black";
    QTest::keyClick(popup, Qt::Key_Escape);
    frames.clock.advance(1s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup, nullptr);
  }
}

// A tooltip's bubble has clear corners only where a compositor blends them; else it is a box
// filled to its edges, not a rounded card on black.
TEST_F(PopupsTest, OnAScreenWithoutAlphaATooltipIsAnOpaqueBox) {
  auto* target = new QWidget(&window);
  target->setGeometry(20, 20, 80, 30);
  test::showOffscreen(window);
  Tooltip* tooltip = Tooltip::attach(target, QStringLiteral("Full name"));
  struct Unpin {
    ~Unpin() { pinScreenComposesAlpha(std::nullopt); }
  } unpin;
  for (const bool composes : {false, true}) {
    pinScreenComposesAlpha(composes);
    tooltip->show();
    QPointer<QWidget> bubble = tooltip->bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->testAttribute(Qt::WA_TranslucentBackground), composes);
    const QImage shown = bubble->grab().toImage();
    if (composes)
      EXPECT_LT(qAlpha(shown.pixel(0, 0)), 255) << "a rounded corner, clear where a compositor blends it";
    else
      EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 255) << "filled to the corner, so nothing shows black";
    tooltip->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PopupsTest, ThePopupGrowsFromTheAnchorsOwnFill) {
  const auto anchorWith = [&](std::optional<Color> fill, bool bare) {
    return new PopupAnchor(
        [fill](std::function<void()> open) {
          auto* surface = new PressSurface;
          surface->setOnPressed(std::move(open));
          surface->setColor(fill);
          return surface;
        },
        [this] { return entries(); }, {.bareSource = bare}, &window, &frames.frames);
  };
  PopupAnchor* filled = anchorWith(Color(0xFF336699), false);
  PopupAnchor* clear = anchorWith(Color(0x00000000), false);
  PopupAnchor* bare = anchorWith(Color(0xFF336699), true);
  test::showOffscreen(window);
  frames.clock.advance(1s);
  EXPECT_EQ(filled->sourceColor(), Color(0xFF336699));
  EXPECT_EQ(clear->sourceColor(), std::nullopt);
  EXPECT_EQ(bare->sourceColor(), Color());
}

TEST_F(PopupsTest, ALongMenuStartsWithItsCheckedEntryInView) {
  std::vector<PopupMenuItem> many;
  for (int i = 0; i < 20; ++i)
    many.push_back({.label = QStringLiteral("Entry %1").arg(i), .subtitle = QStringLiteral("Detail"), .onTap = [] {},
                    .checked = i == 15});
  PopupMenu menu(many, {}, &window, &frames.frames);
  menu.resize(menu.sizeHint());
  const QRectF row = *menu.rowRect(0, 15);
  const QRectF card = QRectF(menu.rect()).marginsRemoved(menu.contentsMargins());
  EXPECT_TRUE(card.contains(row));
  EXPECT_FALSE(card.contains(*menu.rowRect(0, 0)));
}

TEST_F(PopupsTest, SectionsStartWithADividerAndTheirTitleButNeverADividerAtTheTop) {
  const auto gapAbove = [&](std::vector<PopupMenuItem> items, int index) {
    PopupMenu menu(std::move(items), {}, &window, &frames.frames);
    const QRectF first = *menu.rowRect(0, 0);
    const QRectF row = *menu.rowRect(0, index);
    return std::pair(first.top() - menu.contentsMargins().top() - 8, row.top() - menu.rowRect(0, index - 1)->bottom());
  };
  const PopupMenuSection titled{QStringLiteral("View")};
  // A titled section opening the menu: its title, no divider above it.
  const auto [top, plain] = gapAbove({{.label = "A", .onTap = [] {}, .section = titled}, {.label = "B", .onTap = [] {}}}, 1);
  const double title = top;
  EXPECT_GT(title, 10);
  EXPECT_DOUBLE_EQ(plain, 0);
  // Further down: a 17 px divider, then the title; an untitled section only the divider.
  EXPECT_DOUBLE_EQ(gapAbove({{.label = "A", .onTap = [] {}}, {.label = "B", .onTap = [] {}, .section = titled}}, 1).second,
                   17 + title);
  EXPECT_DOUBLE_EQ(
      gapAbove({{.label = "A", .onTap = [] {}}, {.label = "B", .onTap = [] {}, .section = PopupMenuSection{}}}, 1).second, 17);
}

TEST_F(PopupsTest, PressAndSlideFromTheAnchorPicksARowInOneGesture) {
  PopupAnchor* anchor = makeAnchor(&window, true, [this] { return entries(); }, frames.frames);
  test::showOffscreen(window);
  const QPointF centre = anchor->mapToGlobal(QPointF(20, 20));
  sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(anchor->popup(), nullptr);
  frames.clock.advance(300ms);
  auto* menu = static_cast<PopupMenu*>(anchor->popup()->content());
  const QPointF row = menu->mapToGlobal(menu->rowRect(0, 0)->center());
  sendMouse(anchor->popup(), QEvent::MouseMove, row, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(menu->state().highlighted(), 0);
  sendMouse(anchor->popup(), QEvent::MouseButtonRelease, row, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(anchor->popup()->isClosing());
  // The picked action waits until the popup has flowed back into its anchor.
  EXPECT_TRUE(ran.empty());
  frames.clock.advance(520ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"Rename"}));
}

TEST_F(PopupsTest, TheAnchorHandsThePopupItsPictureAndStepsAsideUntilThePopupHasGoneBack) {
  PopupAnchor* anchor = makeAnchor(&window, true, [this] { return entries(); }, frames.frames);
  test::showOffscreen(window);
  const QPointF centre = anchor->mapToGlobal(QPointF(20, 20));
  sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  QPointer<AnchoredPopup> popup = anchor->popup();
  ASSERT_NE(popup, nullptr);
  // The picture is taken a turn later, once the popup stands.
  EXPECT_FALSE(popup->hasSourceImage());
  EXPECT_FALSE(anchor->steppedAside());
  test::settle();
  EXPECT_TRUE(popup->hasSourceImage());
  EXPECT_TRUE(anchor->steppedAside());
  EXPECT_FALSE(anchor->view()->isVisible());
  sendMouse(popup, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  frames.clock.advance(600ms);

  popup->dismiss();
  frames.clock.advance(250ms);
  // Still closing: a press on the anchor opens no second popup.
  EXPECT_FALSE(anchor->canOpen());
  EXPECT_EQ(anchor->popup(), popup);
  EXPECT_TRUE(anchor->steppedAside());
  frames.clock.advance(300ms);
  EXPECT_FALSE(anchor->steppedAside());
  EXPECT_TRUE(anchor->view()->isVisible());
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());
  EXPECT_TRUE(anchor->canOpen());

  // Closed before the picture was taken: none is taken and the anchor never steps aside.
  sendMouse(anchor->view(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  QPointer<AnchoredPopup> quick = anchor->popup();
  quick->dismiss();
  test::settle();
  EXPECT_TRUE(quick.isNull() || !quick->hasSourceImage());
  EXPECT_FALSE(anchor->steppedAside());
  EXPECT_TRUE(anchor->view()->isVisible());
}

TEST_F(PopupsTest, TheCarriedPressStretchesTheOpenMenuTowardThePointerButNotAPlatter) {
  auto* menu = new PopupMenu(entries(), {}, &window, &frames.frames);
  menu->setGeometry(QRect(QPoint(100, 100), menu->sizeHint()));
  test::showOffscreen(window);
  const QRectF card = QRectF(menu->rect()).marginsRemoved(QMarginsF(menu->contentsMargins()));

  // As one platter (while the popup still grows) the press does not stretch it.
  menu->setPlatter(true);
  menu->slideCarried(menu->mapToGlobal(card.center()));
  frames.clock.advance(300ms);
  EXPECT_FALSE(menu->elasticPress().isPressed());
  menu->cancelCarried();

  menu->setPlatter(false);
  const QPointF rowCentre = menu->rowRect(0, 0)->center();
  menu->slideCarried(menu->mapToGlobal(rowCentre));
  EXPECT_TRUE(menu->elasticPress().isPressed());
  EXPECT_EQ(menu->state().highlighted(), 0);
  // Out past the right edge: pulled that way, by the part outside only.
  menu->slideCarried(menu->mapToGlobal(QPointF(card.right() + 80, rowCentre.y())));
  frames.clock.advance(500ms);
  EXPECT_GT(menu->elasticPress().values().offset.x(), 0);
  EXPECT_NEAR(menu->elasticPress().values().offset.y(), 0, 1e-6);
  EXPECT_EQ(menu->state().highlighted(), std::nullopt);

  // Released outside: nothing is picked and the menu springs back.
  menu->releaseCarried(menu->mapToGlobal(QPointF(card.right() + 80, rowCentre.y())));
  frames.clock.advance(1s);
  EXPECT_FALSE(menu->elasticPress().isPressed());
  EXPECT_NEAR(menu->elasticPress().values().offset.x(), 0, 0.01);
  EXPECT_TRUE(ran.empty());
}

// Paints one frame of a popup morph into a transparent picture.
QImage paintedFrame(const PopupMorphFrame& frame) {
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintPopupMorphFrame(painter, frame);
  painter.end();
  return image;
}

bool anyPainted(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

// A white popup over (100, 100) growing out of an anchor at (250, 300) whose picture is red.
class PopupMorphFrameTest : public ::testing::Test {
 protected:
  PopupMorphFrameTest() {
    content.fill(Qt::white);
    snapshot.fill(Qt::red);
  }
  QPixmap content{200, 160};
  QPixmap snapshot{40, 40};
  PopupMorphFrame frame{.source = QRectF(250, 300, 40, 40),
                        .own = QRectF(100, 100, 200, 160),
                        .content = &content,
                        .contentSource = QRectF(0, 0, 200, 160),
                        .value = 0.3,
                        .sourceColor = Color(0xFF336699),
                        .fillColor = Color(0xFFFFFFFF),
                        .morphing = true};
};

TEST_F(PopupMorphFrameTest, AMorphingPopupDrawsNothingUntilTheAnchorsPictureExists) {
  EXPECT_FALSE(anyPainted(paintedFrame(frame)));
  frame.snapshot = &snapshot;
  EXPECT_TRUE(anyPainted(paintedFrame(frame)));
  // Closing as a droplet, it ends as the anchor's picture where the anchor is.
  frame.closing = 1;
  frame.closedFrom = 1;
  const QImage end = paintedFrame(frame);
  EXPECT_EQ(QColor(end.pixel(270, 320)), QColor(Qt::red));
  EXPECT_EQ(qAlpha(end.pixel(150, 130)), 0);
}

TEST_F(PopupMorphFrameTest, ClosingWithASubmenuOpenFlowsBackFromTheSubmenusCard) {
  frame.snapshot = &snapshot;
  frame.value = 1;
  frame.closing = 0;
  frame.topCard = QRectF(200, 180, 100, 80);
  const QImage start = paintedFrame(frame);
  EXPECT_NE(qAlpha(start.pixel(250, 220)), 0);  // inside the submenu's card
  EXPECT_EQ(qAlpha(start.pixel(130, 130)), 0);  // the root card below it is already gone
}

TEST_F(PopupsTest, UnderGlassMenuCardsDrawGlassOnceTheyStandOpenAndNotAsAPlatter) {
  auto* scope = new LiquidGlassScope(&window, LiquidGlassSettings{.enabled = true});
  auto* host = new LiquidGlassHost(&window);
  host->setGeometry(0, 0, 600, 500);
  PopupMenu* menu = new PopupMenu(entries(), {}, host, &frames.frames);
  menu->setGeometry(QRect(QPoint(20, 20), menu->sizeHint()));
  test::showOffscreen(window);
  const auto paneOf = [&](int level) {
    std::vector<LiquidGlassPane*> panes;
    for (QWidget* w : menu->findChildren<QWidget*>())
      if (LiquidGlassPane* pane = LiquidGlassPane::of(w)) panes.push_back(pane);
    return level < int(panes.size()) ? panes[level] : nullptr;
  };
  menu->grab();
  ASSERT_NE(paneOf(0), nullptr);
  EXPECT_TRUE(paneOf(0)->isConfigured());
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(paneOf(0)->isConfigured());
  EXPECT_TRUE(paneOf(0)->hasBackdrop());
  EXPECT_DOUBLE_EQ(paneOf(0)->layer().style.blur, 12);  // the popup style's
  EXPECT_TRUE(paneOf(0)->layer().rim.has_value());

  // A submenu's card grows its glass in with its unfolding; the card below keeps its own.
  menu->openSubmenu(1);
  frames.clock.advance(1s);
  menu->grab();
  ASSERT_NE(paneOf(1), nullptr);
  EXPECT_TRUE(paneOf(1)->isConfigured());
  EXPECT_TRUE(menu->topCardRect().has_value());

  // As one platter the popup draws the glass: the cards draw none.
  menu->setPlatter(true);
  menu->grab();
  EXPECT_FALSE(paneOf(1)->isConfigured());

  // Glass turned off: drawn shadows and fills again, at once.
  menu->setPlatter(false);
  menu->grab();
  EXPECT_TRUE(paneOf(0)->isConfigured());
  scope->setValue({.enabled = false});
  test::settle();
  EXPECT_FALSE(paneOf(0)->isConfigured());
  EXPECT_FALSE(paneOf(1)->isConfigured());
}

TEST_F(PopupsTest, UnderGlassTheMorphDrawsThePlatterAndTheCardsTakeOverOnceItStandsOpen) {
  new LiquidGlassScope(&window, LiquidGlassSettings{.enabled = true});
  test::showOffscreen(window);
  QPointer<AnchoredPopup> popup = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, entries(), PopupPlacement::overAnchorEnd,
      {.morphing = true}, &frames.frames);
  auto* menu = static_cast<PopupMenu*>(popup->content());
  QPixmap anchor(40, 40);
  anchor.fill(Qt::blue);
  popup->setSourceImage(anchor);
  frames.clock.advance(100ms);
  popup->grab();
  const auto panes = [&] {
    std::vector<LiquidGlassPane*> found;
    for (QWidget* w : popup->findChildren<QWidget*>())
      if (LiquidGlassPane* pane = LiquidGlassPane::of(w); pane && pane->isConfigured()) found.push_back(pane);
    return found;
  };
  // Growing: one glass shape, drawn by the popup; the menu draws rows only.
  EXPECT_TRUE(menu->platter());
  ASSERT_EQ(panes().size(), 1u);
  EXPECT_FALSE(LiquidGlassPane::of(menu->findChildren<QWidget*>().front())->isConfigured());

  frames.clock.advance(500ms);
  popup->grab();
  EXPECT_FALSE(menu->platter());
  ASSERT_EQ(panes().size(), 1u);
  EXPECT_EQ(panes().front()->owner()->parentWidget(), menu);

  // A submenu unfolded while the popup still grows: the live menu takes over at once.
  QPointer<AnchoredPopup> second = showPopupMenu(
      &window, [] { return std::optional(QRect(500, 300, 40, 40)); }, entries(), PopupPlacement::overAnchorEnd,
      {.morphing = true}, &frames.frames);
  second->setSourceImage(anchor);
  frames.clock.advance(100ms);
  auto* secondMenu = static_cast<PopupMenu*>(second->content());
  EXPECT_FALSE(secondMenu->isVisible());
  secondMenu->openSubmenu(1);
  EXPECT_FALSE(secondMenu->platter());
  EXPECT_TRUE(secondMenu->isVisible());
  second->close();

  // Closing with the anchor's picture: one glass droplet again.
  popup->dismiss();
  frames.clock.advance(100ms);
  popup->grab();
  EXPECT_TRUE(menu->platter());
  ASSERT_EQ(panes().size(), 1u);
  EXPECT_NE(panes().front()->owner()->parentWidget(), menu);
}

}  // namespace
}  // namespace brisel
