#include "brisel_ui/lists/brisel_reorderable_list.h"

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using namespace std::chrono;

// A sorting list of 200 decorated rows in a 300-pixel window, on the manual clock.
struct ReorderFixture {
  test::ManualFrames manual;
  QWidget window;
  SortModeScope* mode = new SortModeScope(&window, true);
  Localizations* texts = new Localizations(&window, std::make_shared<EnglishUiLocalizations>());
  BriselReorderableListView* list = new BriselReorderableListView(&window);
  std::vector<QString> names;
  std::vector<std::pair<int, int>> reorders;

  ReorderFixture() {
    for (int i = 0; i < 200; ++i) names.push_back(QStringLiteral("Item %1").arg(i));
    list->setRowFactory([](QWidget* parent) {
      auto* item = new DecorationListItem(QString(), parent);
      item->setTrailing(new QWidget);
      return item;
    });
    list->setRowBinder([this](QWidget* row, std::size_t i) {
      static_cast<DecorationListItem*>(row)->row().setTitleText(names[i]);
      row->setProperty("name", names[i]);
    });
    list->setOnReorder([this](int from, int to) {
      reorders.emplace_back(from, to);
      const QString moved = names[std::size_t(from)];
      names.erase(names.begin() + from);
      names.insert(names.begin() + to, moved);
    });
    list->setItemCount(names.size());
    list->setGeometry(0, 0, 360, 300);
    test::showOffscreen(window, {360, 300});
    list->list().layoutNow();
    // The trailing slots spring into sort mode.
    frames(700ms);
  }
  void frames(milliseconds span) {
    test::settle();
    for (auto t = 0ms; t < span; t += 16ms) manual.clock.advance(16ms);
    test::settle();
  }
  DecorationListItem* item(int i) const { return static_cast<DecorationListItem*>(list->rowOf(i)); }
  SortHandle* handle(int i) const {
    return static_cast<SortHandle*>(static_cast<SortableTrailing*>(item(i)->row().trailing())->handle());
  }
  QRect inViewport(QWidget* w) const { return QRect(w->mapTo(list->list().viewport(), QPoint()), w->size()); }
  void sendToList(QEvent::Type type, double viewportY) {
    const QPointF at = list->list().viewport()->mapTo(list, QPointF(20, viewportY));
    test::sendMouse(list, type, at);
  }
};

TEST(BriselReorderableListView, KeyboardMovesTheRowWithItsItemAndCarriesItIntoViewOver200ms) {
  ReorderFixture f;
  DecorationListItem* carried = f.item(3);
  SortHandle* grip = f.handle(3);
  ASSERT_NE(grip, nullptr);
  grip->setFocus();
  QTest::keyClick(grip, Qt::Key_Space);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(grip, Qt::Key_Down);
    test::settle();
  }
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{3, 4}, {4, 5}, {5, 6}}));
  EXPECT_EQ(f.names[6], QStringLiteral("Item 3"));
  f.list->list().layoutNow();
  EXPECT_EQ(f.item(6), carried) << "the row went with its item";
  EXPECT_TRUE(grip->hasFocus());
  EXPECT_TRUE(grip->lifted());
  EXPECT_EQ(grip->index(), 6);

  // The row now lies below the view; the list scrolls it in over 200 ms, not at once.
  const double start = f.list->list().pixels();
  EXPECT_GT(f.inViewport(grip).bottom() + 1, 300);
  f.frames(100ms);
  const double midway = f.list->list().pixels();
  EXPECT_GT(midway, start);
  f.frames(200ms);
  EXPECT_GT(f.list->list().pixels(), midway);
  EXPECT_EQ(f.inViewport(grip).bottom() + 1, 300) << "the handle kept visible at the end edge";

  // Carried back up past the top, it is kept visible at the start edge.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(grip, Qt::Key_Up);
    test::settle();
  }
  f.frames(300ms);
  EXPECT_EQ(f.item(0), carried);
  EXPECT_EQ(f.inViewport(grip).top(), 0);
}

TEST(BriselReorderableListView, UnderReducedMotionTheCarriedRowShowsOnTheNextFrame) {
  ReorderFixture f;
  f.manual.frames.setReducedMotion(true);
  SortHandle* grip = f.handle(4);
  grip->setFocus();
  QTest::keyClick(grip, Qt::Key_Space);
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(grip, Qt::Key_Down);
    test::settle();
  }
  f.frames(32ms);
  f.list->list().layoutNow();
  EXPECT_EQ(f.inViewport(grip).bottom() + 1, 300);
}

TEST(BriselReorderableListView, ADraggedRowLiftsLeavesItsSlotEmptyAndDropsWhereItsMiddleLies) {
  ReorderFixture f;
  DecorationListItem* dragged = f.item(0);
  const int rowHeight = dragged->height();
  const int grip = f.handle(0)->mapTo(dragged, QPoint(24, 24)).y();
  QTest::mousePress(f.handle(0), Qt::LeftButton, {}, QPoint(24, 24));
  ASSERT_EQ(f.list->draggedIndex(), 0);
  EXPECT_FALSE(dragged->parentWidget()->parentWidget()->isVisible()) << "the slot stays empty";
  DecorationListItem* second = f.item(1);
  f.sendToList(QEvent::MouseMove, rowHeight * 1.8);
  EXPECT_NEAR(f.list->proxyRect().center().y(), rowHeight * 1.8 - grip + rowHeight / 2.0, 1);
  EXPECT_EQ(f.item(0), second) << "the row passed over moves aside";
  QWidget* secondSlot = second->parentWidget()->parentWidget();
  EXPECT_EQ(f.list->list().slideOffsetOf(secondSlot), rowHeight) << "sliding up from where it was";
  f.frames(300ms);
  EXPECT_EQ(f.list->list().slideOffsetOf(secondSlot), 0);
  EXPECT_EQ(f.inViewport(secondSlot).top(), 0);
  EXPECT_EQ(f.item(1), dragged) << "the empty slot follows";
  EXPECT_FALSE(dragged->parentWidget()->parentWidget()->isVisible());
  EXPECT_TRUE(f.reorders.empty()) << "nothing is reordered before the drop";
  f.sendToList(QEvent::MouseButtonRelease, rowHeight * 1.8);
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 1}})) << "heard at the drop";
  EXPECT_FALSE(f.list->draggedIndex());
  f.frames(300ms);
  f.list->list().layoutNow();
  EXPECT_EQ(f.item(1), dragged);
  EXPECT_TRUE(dragged->isVisible());
}

// The lifted picture rises over 250 ms; dropped, it flies from the pointer into its slot and
// only then does the row show there again.
TEST(BriselReorderableListView, TheLiftedRowRisesAndItsPictureFliesIntoTheSlotBeforeTheRowShows) {
  ReorderFixture f;
  DecorationListItem* dragged = f.item(0);
  const int rowHeight = dragged->height();
  const int grip = f.handle(0)->mapTo(dragged, QPoint(24, 24)).y();
  // Released 0.45 rows below the slot of item 2.
  const double releaseY = grip + rowHeight * 2.45;
  QTest::mousePress(f.handle(0), Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_DOUBLE_EQ(f.list->proxyLift(), 0);
  f.sendToList(QEvent::MouseMove, releaseY);
  f.frames(112ms);
  const double midway = f.list->proxyLift();
  EXPECT_GT(midway, 0.3);
  EXPECT_LT(midway, 0.7);
  f.frames(200ms);
  EXPECT_DOUBLE_EQ(f.list->proxyLift(), 1);

  const double releasedTop = f.list->proxyRect().top();
  f.sendToList(QEvent::MouseButtonRelease, releaseY);
  ASSERT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 2}}));
  const int to = 2;
  EXPECT_TRUE(f.list->dropping());
  EXPECT_DOUBLE_EQ(f.list->proxyRect().top(), releasedTop) << "the flight starts at the pointer";
  f.list->list().layoutNow();
  QWidget* slot = f.item(to)->parentWidget()->parentWidget();
  EXPECT_EQ(f.item(to), dragged);
  EXPECT_FALSE(slot->isVisible()) << "the slot stays empty while the picture flies";
  const double slotTop = f.inViewport(slot).top();
  EXPECT_NEAR(releasedTop - slotTop, rowHeight * 0.45, 1);
  test::settle();
  // Near the end of the flight the picture is nearly on the slot, and still flying.
  for (int i = 0; i < 14; ++i) f.manual.clock.advance(16ms);
  const double late = (f.list->proxyRect().top() - slotTop) / (releasedTop - slotTop);
  EXPECT_GT(late, 0);
  EXPECT_LT(late, 0.3);
  EXPECT_TRUE(f.list->dropping());
  EXPECT_FALSE(slot->isVisible());
  f.frames(100ms);
  EXPECT_FALSE(f.list->dropping());
  EXPECT_TRUE(f.list->proxyRect().isEmpty());
  f.list->list().layoutNow();
  EXPECT_TRUE(slot->isVisible());
  EXPECT_EQ(f.item(to), dragged);
}

TEST(BriselReorderableListView, ListPaddingAndAHeldControllerReachTheList) {
  ReorderFixture f;
  ListScrollController controller(56 * 20);
  f.list->setController(&controller);
  EXPECT_EQ(controller.view(), &f.list->list());
  EXPECT_DOUBLE_EQ(f.list->list().pixels(), 56 * 20);
  controller.jumpTo(0);
  f.list->setListPadding(QMarginsF(0, 12, 0, 12));
  f.list->list().layoutNow();
  f.frames(100ms);
  DecorationListItem* first = f.item(0);
  ASSERT_TRUE(first);
  ASSERT_TRUE(f.handle(0));
  EXPECT_EQ(f.inViewport(first->parentWidget()->parentWidget()).top(), 12);
  // A drop lands the picture on its slot below the padding.
  const int grip = f.handle(0)->mapTo(first, QPoint(24, 24)).y();
  QTest::mousePress(f.handle(0), Qt::LeftButton, {}, QPoint(24, 24));
  f.sendToList(QEvent::MouseMove, 12 + grip + first->height() * 1.2);
  f.frames(300ms);
  f.sendToList(QEvent::MouseButtonRelease, 12 + grip + first->height() * 1.2);
  ASSERT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 1}}));
  f.frames(300ms);
  f.list->list().layoutNow();
  EXPECT_EQ(f.item(1), first);
  EXPECT_EQ(f.inViewport(first->parentWidget()->parentWidget()).top(), 12 + first->height());
  f.list->setController(nullptr);
  EXPECT_FALSE(controller.hasClients());
}

TEST(BriselReorderableListView, UnderReducedMotionTheRowLiftsAndLandsAtOnce) {
  ReorderFixture f;
  f.manual.frames.setReducedMotion(true);
  DecorationListItem* dragged = f.item(0);
  QTest::mousePress(f.handle(0), Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_DOUBLE_EQ(f.list->proxyLift(), 1);
  f.sendToList(QEvent::MouseMove, dragged->height() * 2.6);
  f.sendToList(QEvent::MouseButtonRelease, dragged->height() * 2.6);
  EXPECT_FALSE(f.list->dropping());
  f.list->list().layoutNow();
  EXPECT_TRUE(dragged->isVisible());
}

TEST(BriselReorderableListView, ARowLiftedWhileAnotherFliesLandsThatOneFirst) {
  ReorderFixture f;
  const int rowHeight = f.item(0)->height();
  QTest::mousePress(f.handle(0), Qt::LeftButton, {}, QPoint(24, 24));
  f.sendToList(QEvent::MouseMove, rowHeight * 2.6);
  f.frames(100ms);
  f.sendToList(QEvent::MouseButtonRelease, rowHeight * 2.6);
  ASSERT_TRUE(f.list->dropping());
  DecorationListItem* next = f.item(4);
  QTest::mousePress(f.handle(4), Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(f.list->draggedIndex(), 4);
  EXPECT_FALSE(f.list->dropping());
  EXPECT_EQ(f.reorders.size(), 1u);
  f.sendToList(QEvent::MouseButtonRelease, f.inViewport(next).center().y());
  f.frames(400ms);
  EXPECT_FALSE(f.list->dropping());
  f.list->list().layoutNow();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(f.item(i)->isVisible()) << i;
}

TEST(BriselReorderableListView, ARowHeldPastTheEndScrollsTheListAndDropsBeyondTheFirstView) {
  ReorderFixture f;
  QTest::mousePress(f.handle(1), Qt::LeftButton, {}, QPoint(24, 24));
  f.sendToList(QEvent::MouseMove, 300);
  f.frames(500ms);
  const double scrolled = f.list->list().pixels();
  EXPECT_GT(scrolled, 100) << "the overhang scrolls the list on the frame clock";
  f.sendToList(QEvent::MouseMove, 150);
  f.frames(200ms);
  EXPECT_DOUBLE_EQ(f.list->list().pixels(), scrolled) << "no overhang, no scrolling";
  f.sendToList(QEvent::MouseButtonRelease, 150);
  ASSERT_EQ(f.reorders.size(), 1u);
  EXPECT_EQ(f.reorders[0].first, 1);
  EXPECT_GT(f.reorders[0].second, 5);
}

// A row held still inside the view asks for no frames; held past an end it scrolls on frames
// until it comes back inside.
TEST(BriselReorderableListView, AHeldRowIsIdleWhileNothingMoves) {
  ReorderFixture f;
  QTest::mousePress(f.handle(1), Qt::LeftButton, {}, QPoint(24, 24));
  f.sendToList(QEvent::MouseMove, 150);
  f.frames(400ms);
  ASSERT_TRUE(f.list->draggedIndex());
  EXPECT_FALSE(f.manual.frames.isFrameScheduled()) << "lifted and held still: no frame to run";
  f.sendToList(QEvent::MouseMove, 300);
  EXPECT_TRUE(f.manual.frames.isFrameScheduled());
  f.frames(200ms);
  EXPECT_GT(f.list->list().pixels(), 0);
  f.sendToList(QEvent::MouseMove, 150);
  f.frames(48ms);
  const double held = f.list->list().pixels();
  f.frames(48ms);
  EXPECT_EQ(f.list->list().pixels(), held) << "back inside, it stops scrolling";
  f.sendToList(QEvent::MouseButtonRelease, 150);
}

TEST(BriselReorderableListView, RowsScrolledIntoViewWhileSortingStartInSortMode) {
  ReorderFixture f;
  f.list->list().scrollTo(100 * 56.0);
  test::settle();
  f.list->list().layoutNow();
  const auto live = f.list->list().liveItems();
  ASSERT_TRUE(live);
  auto* slot = static_cast<SortableTrailing*>(f.item(int(live->second))->row().trailing());
  EXPECT_DOUBLE_EQ(slot->value(), 1) << "no entry animation for a row made in sort mode";
  EXPECT_NE(slot->handle(), nullptr);
}

TEST(BriselReorderableListView, HeaderAndFooterScrollWithTheItemsAndAreNoItems) {
  ReorderFixture f;
  auto* header = new QWidget;
  header->setFixedHeight(40);
  f.list->setHeader(header);
  auto* footer = new QWidget;
  footer->setFixedHeight(30);
  f.list->setFooter(footer);
  f.list->list().layoutNow();
  EXPECT_EQ(f.list->itemCount(), 200);
  EXPECT_TRUE(header->isVisible());
  EXPECT_EQ(f.inViewport(header).top(), 0);
  EXPECT_EQ(f.inViewport(f.item(0)).top(), 40);
  EXPECT_EQ(f.item(0)->property("name").toString(), QStringLiteral("Item 0"));
  f.list->list().scrollTo(1e9);
  for (int i = 0; i < 4; ++i) f.list->list().scrollTo(f.list->list().maxScrollExtent());
  EXPECT_TRUE(footer->isVisible());
  EXPECT_EQ(f.inViewport(footer).bottom() + 1, 300);
  EXPECT_EQ(f.item(199)->property("name").toString(), QStringLiteral("Item 199"));

  // A footer replaced while it is shown goes, and the new one takes its place.
  auto* next = new QWidget;
  next->setFixedHeight(30);
  f.list->setFooter(next);
  for (int i = 0; i < 4; ++i) f.list->list().scrollTo(f.list->list().maxScrollExtent());
  EXPECT_TRUE(next->isVisible());
  EXPECT_EQ(f.inViewport(next).bottom() + 1, 300);
}

// Rows that take taps, in a list with side padding that lets a drag start anywhere on a row
// outside sort mode.
struct RowDragFixture {
  test::ManualFrames manual;
  QWidget window;
  SortModeScope* mode = new SortModeScope(&window, false);
  Localizations* texts = new Localizations(&window, std::make_shared<EnglishUiLocalizations>());
  BriselReorderableListView* list = new BriselReorderableListView(&window);
  std::vector<int> taps;
  std::vector<std::pair<int, int>> reorders;

  RowDragFixture() {
    list->setRowFactory([](QWidget* parent) { return new PressSurface(parent); });
    list->setRowBinder([this](QWidget* row, std::size_t i) {
      static_cast<PressSurface*>(row)->setOnPressed([this, i] { taps.push_back(int(i)); });
    });
    list->setOnReorder([this](int from, int to) { reorders.emplace_back(from, to); });
    list->setItemExtent(64);
    list->setListPadding(QMarginsF(16, 0, 16, 0));
    list->setItemCount(5);
    list->setDragFromRows(true);
    list->setGeometry(0, 0, 360, 300);
    test::showOffscreen(window, {360, 300});
    list->list().layoutNow();
  }
  // A press on row `i`, moved on by `dy` in steps of 10 with the button held, sent where the
  // platform sends them: to the pressed row, then to the list once it carries a row.
  PressSurface* press(int i) {
    auto* row = static_cast<PressSurface*>(list->rowOf(i));
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(100, 32));
    return row;
  }
  void move(PressSurface* row, int dy) {
    for (int y = 10; y <= dy; y += 10) {
      QWidget* to = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : row;
      QTest::mouseMove(to, to->mapFromGlobal(row->mapToGlobal(QPoint(100, 32 + y))));
    }
  }
  void release(PressSurface* row, int dy) {
    QWidget* to = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : row;
    QTest::mouseRelease(to, Qt::LeftButton, {}, to->mapFromGlobal(row->mapToGlobal(QPoint(100, 32 + dy))));
  }
};

TEST(BriselReorderableListView, ListsThatDragFromRowsLiftARowWhosePressMovesOnAndTapTheOthers) {
  RowDragFixture f;
  PressSurface* row = f.press(1);
  f.release(row, 0);
  EXPECT_EQ(f.taps, std::vector<int>{1}) << "a press that stays is a tap";
  EXPECT_FALSE(f.list->draggedIndex());

  row = f.press(1);
  f.move(row, 40);
  ASSERT_EQ(f.list->draggedIndex(), 1) << "outside sort mode";
  EXPECT_EQ(f.list->proxyRect().topLeft(), QPointF(16, 64 + 40)) << "the picture follows the pointer inside the padding";
  f.move(row, 100);
  f.release(row, 100);
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(f.taps, std::vector<int>{1}) << "the drag is no tap";

  f.list->setDragFromRows(false);
  row = static_cast<PressSurface*>(f.list->rowOf(3));
  QTest::mousePress(row, Qt::LeftButton, {}, QPoint(100, 32));
  f.move(row, 40);
  EXPECT_FALSE(f.list->draggedIndex() && *f.list->draggedIndex() == 3);
  f.release(row, 40);
}
TEST(BriselReorderableListView, TheLiftedPictureOfARowMadeAwayFromTheListWearsTheListsTheme) {
  test::ManualFrames manual;
  QWidget window;
  new Theme(&window, ThemeData::create({.brightness = Brightness::dark}));
  new SortModeScope(&window, true);
  new Localizations(&window, std::make_shared<EnglishUiLocalizations>());
  auto* list = new BriselReorderableListView(&window);
  list->setRowFactory([](QWidget* parent) { return new QWidget(parent); });
  // As pages do: the row's content is made on its own and placed in the row afterwards.
  list->setRowBinder([](QWidget* row, std::size_t) {
    if (!row->children().isEmpty()) return;
    auto* content = new QWidget;
    (new DecorationListItem(QStringLiteral("Row"), content))->setGeometry(0, 0, 328, 64);
    content->setParent(row);
    content->setGeometry(0, 0, 328, 64);
    content->show();
  });
  list->setItemExtent(64);
  list->setListPadding(QMarginsF(16, 0, 16, 0));
  list->setItemCount(4);
  list->setGeometry(0, 0, 360, 300);
  test::showOffscreen(window, {360, 300});
  list->list().layoutNow();
  test::settle();

  list->startItemDrag(0, list->rowOf(0)->mapToGlobal(QPointF(100, 32)));
  for (int i = 0; i < 30; ++i) manual.clock.advance(std::chrono::milliseconds(16));
  test::settle();
  ASSERT_EQ(list->proxyLift(), 1);
  const QImage shown = list->list().viewport()->grab().toImage();
  const QRectF lifted = list->proxyRect();
  const QColor picture = shown.pixelColor(QPoint(int(lifted.right()) - 60, int(lifted.center().y())));
  const QColor resting = shown.pixelColor(QPoint(int(lifted.right()) - 60, 64 * 2 + 32));
  EXPECT_EQ(picture, resting) << "the picture is filled as the rows that rest";
}

}  // namespace
}  // namespace brisel
