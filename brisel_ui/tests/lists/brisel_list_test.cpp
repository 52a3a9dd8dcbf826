#include "brisel_ui/lists/brisel_list.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#include "brisel_ui/lists/extent_manager.h"
#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "brisel_ui/overlays/snap_sheet_model.h"
#include "brisel_ui/overlays/snap_sheet.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A row whose height depends on the item it shows.
class BriselListRow : public QWidget {
 public:
  using QWidget::QWidget;
  std::size_t index = 0;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return 40 + int(index % 3) * 10; }
};

class ListViewTest : public ::testing::Test {
 protected:
  BriselListView view;
  int made = 0;

  void SetUp() override {
    view.setRowFactory([this](QWidget* parent) {
      ++made;
      return new BriselListRow(parent);
    });
    view.setRowBinder([](QWidget* row, std::size_t index) { static_cast<BriselListRow*>(row)->index = index; });
    test::showOffscreen(view, QSize(300, 600));
  }

  void press(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  }

  // Live rows stack without gaps or overlaps and show the items they are bound to.
  void expectStacked() {
    expectStackedBy([](std::size_t i) { return i; });
  }
  void expectStackedBy(const std::function<std::size_t(std::size_t)>& shown) {
    const auto live = view.liveItems();
    ASSERT_TRUE(live);
    for (std::size_t i = live->first; i < live->second; ++i) {
      QWidget* a = view.rowOf(i);
      QWidget* b = view.rowOf(i + 1);
      ASSERT_TRUE(a && b) << i;
      EXPECT_EQ(static_cast<BriselListRow*>(a)->index, shown(i));
      EXPECT_EQ(a->geometry().bottom() + 1, b->geometry().top()) << i;
    }
  }
};

TEST_F(ListViewTest, OnlyRowsInViewAndCacheExistAndTheyAreRecycled) {
  view.setItemCount(50'000);
  view.layoutNow();
  EXPECT_EQ(view.liveItems()->first, 0u);
  EXPECT_LE(view.liveRowCount(), 25u);
  expectStacked();
  for (int step = 0; step < 50; ++step) view.scrollTo(view.pixels() + 137);
  expectStacked();
  EXPECT_LE(view.liveRowCount(), 25u);
  // Scrolling on reuses rows that left the cache area rather than making new ones.
  EXPECT_LE(made, 30);
  view.scrollTo(40'000 * 64.0);
  view.layoutNow();
  expectStacked();
  EXPECT_LE(view.liveRowCount() + view.pooledRowCount(), std::size_t(made));
  EXPECT_LE(made, 30);
}

TEST_F(ListViewTest, KeysMoveTheCurrentRowAndScroll) {
  view.setItemCount(50'000);
  view.layoutNow();
  press(Qt::Key_Down);
  EXPECT_EQ(view.currentIndex(), 0u);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(view.currentIndex(), 2u);
  press(Qt::Key_Up);
  EXPECT_EQ(view.currentIndex(), 1u);
  press(Qt::Key_PageDown);
  EXPECT_EQ(view.pixels(), 600);
  QWidget* row = view.rowOf(*view.currentIndex());
  ASSERT_TRUE(row);
  EXPECT_LE(row->geometry().bottom(), 600);
  EXPECT_GT(row->geometry().bottom() + 60, 600);
  press(Qt::Key_End);
  EXPECT_EQ(view.currentIndex(), 49'999u);
  EXPECT_NEAR(view.pixels(), view.maxScrollExtent(), 1e-6);
  EXPECT_EQ(view.rowOf(49'999)->geometry().bottom() + 1, 600);
  press(Qt::Key_Up);
  EXPECT_EQ(view.currentIndex(), 49'998u);
  press(Qt::Key_Home);
  EXPECT_EQ(view.currentIndex(), 0u);
  EXPECT_EQ(view.pixels(), 0);
  EXPECT_EQ(view.rowOf(0)->geometry().top(), 0);
}

TEST_F(ListViewTest, SpacingPutsGapsBetweenItemsOnly) {
  view.setSpacing(8);
  view.setItemCount(3);
  view.layoutNow();
  ASSERT_EQ(view.liveRowCount(), 3u);
  EXPECT_EQ(view.rowOf(1)->geometry().top(), 40 + 8);
  EXPECT_EQ(view.rowOf(2)->geometry().top(), 40 + 8 + 50 + 8);
  EXPECT_EQ(view.sliverList().geometry().scrollExtent, 40 + 50 + 60 + 2 * 8);
  view.setItemCount(0);
  view.layoutNow();
  EXPECT_EQ(view.liveRowCount(), 0u);
}

TEST_F(ListViewTest, AFarItemIsCentredOnceMeasured) {
  view.setItemCount(50'000);
  view.layoutNow();
  view.centreOnItem(50'000);  // past the end: nothing moves
  EXPECT_EQ(view.pixels(), 0);
  view.centreOnItem(40'000);
  QWidget* row = view.rowOf(40'000);
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->geometry().center().y() + 0.5, 300, 1);
}

TEST_F(ListViewTest, ACallersControllerCentresAnItemOnTheNextLayout) {
  ListController controller;
  view.setListController(&controller);
  view.setItemCount(50'000);
  view.layoutNow();
  ASSERT_TRUE(controller.isAttached());
  controller.centreOnItem(30'000, view.sliverViewport());
  test::settle();
  QWidget* row = view.rowOf(30'000);
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->geometry().center().y() + 0.5, 300, 1);
}

// Rows of 40, 50 and 60 in turn: 150 pixels every three items.
TEST_F(ListViewTest, PaddingScrollsWithTheItemsAndNarrowsTheRows) {
  view.setItemCount(30);
  view.setPadding(QMarginsF(16, 24, 8, 32));
  view.layoutNow();
  const int width = view.viewport()->width() - 24;
  EXPECT_EQ(view.rowOf(0)->geometry(), QRect(16, 24, width, 40));
  EXPECT_EQ(view.itemPlacement(3), std::pair(24.0 + 150, 40.0));
  expectStacked();
  // Every row is measured on the way to the end.
  for (int i = 0; i < 4; ++i) view.scrollTo(1e9);
  EXPECT_DOUBLE_EQ(view.maxScrollExtent(), 24 + 1500 + 32 - 600);
  EXPECT_EQ(view.rowOf(29)->geometry().bottom() + 1, 600 - 32) << "the end padding stays below the last row";
  view.centreOnItem(15);
  EXPECT_DOUBLE_EQ(view.pixels(), 24 + 750 + 20 - 300);
  EXPECT_EQ(view.rowOf(15)->geometry().center().y() + 1, 300);
  view.ensureVisible(0);
  EXPECT_EQ(view.rowOf(0)->geometry().top(), 0) << "the item shows whole; its padding may stay out";
  view.setPadding({});
  view.scrollTo(0);
  EXPECT_EQ(view.rowOf(0)->geometry(), QRect(0, 0, view.viewport()->width(), 40));
  EXPECT_DOUBLE_EQ(view.maxScrollExtent(), 1500 - 600);
}

TEST_F(ListViewTest, AHeldControllerReadsJumpsAndRevealsAndOutlivesItsView) {
  view.setItemCount(1000);
  view.layoutNow();
  ListScrollController controller(200);
  EXPECT_FALSE(controller.hasClients());
  controller.attach(view);
  EXPECT_TRUE(controller.hasClients());
  EXPECT_DOUBLE_EQ(view.pixels(), 200) << "the view starts at the initial offset";
  controller.jumpTo(1500);
  EXPECT_DOUBLE_EQ(controller.offset(), 1500);
  EXPECT_DOUBLE_EQ(view.pixels(), 1500);
  controller.centreOnItem(600);
  EXPECT_NEAR(view.rowOf(600)->geometry().center().y() + 0.5, 300, 1);
  controller.ensureVisible(0);
  EXPECT_DOUBLE_EQ(controller.offset(), 0);
  controller.jumpTo(900);
  {
    BriselListView other;
    other.setRowFactory([](QWidget* parent) { return new BriselListRow(parent); });
    other.setItemCount(1000);
    test::showOffscreen(other, QSize(300, 600));
    other.layoutNow();
    controller.attach(other);
    EXPECT_DOUBLE_EQ(other.pixels(), 900) << "the next view starts where the last one was left";
    EXPECT_DOUBLE_EQ(view.pixels(), 900);
  }
  EXPECT_FALSE(controller.hasClients());
  controller.jumpTo(300);
  controller.centreOnItem(5);
  EXPECT_DOUBLE_EQ(controller.offset(), 300) << "detached, the jump waits for the next view";
}

TEST_F(ListViewTest, AShrinkingListSettlesAtItsNewEnd) {
  view.setItemCount(1000);
  view.layoutNow();
  view.scrollTo(30'000);
  view.setItemCount(20);
  view.layoutNow();
  EXPECT_NEAR(view.pixels(), view.maxScrollExtent(), 1e-6);
  expectStacked();
  EXPECT_EQ(view.liveItems()->second, 19u);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(ListViewTest, AFollowingListStaysAtItsEndAsItemsArrive) {
  for (bool follow : {true, false}) {
    view.setFollowEnd([follow] { return follow; });
    view.setItemCount(100);
    view.layoutNow();
    view.scrollTo(view.maxScrollExtent());
    view.scrollTo(view.maxScrollExtent());
    const double before = view.pixels();
    view.setItemCount(150);
    view.layoutNow();
    if (follow) {
      EXPECT_NEAR(view.pixels(), view.maxScrollExtent(), 1e-6);
      EXPECT_EQ(view.rowOf(149)->geometry().bottom() + 1, 600);
    } else {
      EXPECT_EQ(view.pixels(), before);
    }
    view.setItemCount(0);
    view.layoutNow();
  }
}

TEST_F(ListViewTest, ScrollingAwayAndBackReportsLeavingAndReachingTheEnd) {
  int left = 0;
  int reached = 0;
  view.setItemCount(200);
  view.layoutNow();
  view.setScrollToEnd(false, [&] { ++left; }, [&] { ++reached; });
  view.userScrollTo(1000);
  EXPECT_EQ(reached, 0);
  for (int i = 0; i < 4 && !view.sliverViewport().atEnd(); ++i) view.userScrollTo(view.maxScrollExtent());
  EXPECT_GE(reached, 1);
  // Following starts: the list jumps to its end after the frame.
  view.scrollTo(0);
  view.setScrollToEnd(true, [&] { ++left; }, [&] { ++reached; });
  view.layoutNow();
  EXPECT_TRUE(view.sliverViewport().atEnd());
  const int leftBefore = left;
  QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(0, 120), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_GT(left, leftBefore);
  EXPECT_LT(view.pixels(), view.maxScrollExtent());
}

TEST_F(ListViewTest, DraggingTheThumbScrollsAndShowsTheScrubPill) {
  std::vector<std::optional<double>> speeds;
  view.setItemCount(1000);
  view.setScrubLabel([](double fraction) { return QStringLiteral("%1%").arg(int(fraction * 100)); });
  view.setOnScrub([&](std::optional<double> speed) { speeds.push_back(speed); });
  // A thumb at rest is hidden and lets presses through; this one stays shown.
  view.setThumbVisibility(true);
  view.layoutNow();
  QWidget* thumb = view.viewport()->childAt(view.viewport()->width() - 4, 10);
  ASSERT_TRUE(thumb);
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 300));
  EXPECT_NEAR(view.pixels(), view.maxScrollExtent() / 2, view.maxScrollExtent() * 0.01);
  // On desktop a sideways move never slows the drag down.
  QMouseEvent move(QEvent::MouseMove, QPointF(-92, 400), thumb->mapToGlobal(QPointF(-92, 400)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(thumb, &move);
  EXPECT_GT(view.pixels(), view.maxScrollExtent() * 0.6);
  EXPECT_TRUE(view.scrubPillVisible());
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 400));
  EXPECT_EQ(speeds, (std::vector<std::optional<double>>{1.0, std::nullopt}));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(ListViewTest, GroupedRowsKnowTheirPlace) {
  view.setRowFactory([](QWidget* parent) {
    auto* row = new BriselListRow(parent);
    new QWidget(row);  // what reads the position
    return row;
  });
  view.setGrouped(true);
  auto positionOf = [&](std::size_t index) {
    QWidget* reader = view.rowOf(index)->findChild<QWidget*>();
    const ItemPositionProvider* provider = ScopeBase::nearest<ItemPositionProvider>(reader);
    return provider ? std::optional(provider->value()) : std::nullopt;
  };
  view.setItemCount(1);
  view.layoutNow();
  EXPECT_EQ(positionOf(0), ItemPosition::startAndEnd);
  view.setItemCount(3);
  view.layoutNow();
  EXPECT_EQ(positionOf(0), ItemPosition::start);
  EXPECT_EQ(positionOf(1), ItemPosition::middle);
  EXPECT_EQ(positionOf(2), ItemPosition::end);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(ListViewTest, AHiddenBarBehaviourDrawsNoThumb) {
  view.setItemCount(1000);
  view.layoutNow();
  EXPECT_TRUE(view.showsScrollbar());
  view.setScrollBehavior(ScrollBehaviorKind::hiddenBar);
  view.layoutNow();
  EXPECT_FALSE(view.showsScrollbar());
  EXPECT_EQ(view.viewport()->childAt(view.viewport()->width() - 4, 10), view.rowOf(0));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(ListViewTest, KeyedRowsFollowTheirItemsAndRowsOfGoneItemsAreFreed) {
  std::vector<int> keys(100);
  for (int i = 0; i < 100; ++i) keys[std::size_t(i)] = i;
  view.setItemKeys([&keys](std::size_t i) { return QVariant(keys[i]); },
                   [&keys](const QVariant& key) -> std::optional<std::size_t> {
                     const auto it = std::find(keys.begin(), keys.end(), key.toInt());
                     if (it == keys.end()) return std::nullopt;
                     return std::size_t(it - keys.begin());
                   });
  view.setRowBinder([&keys](QWidget* row, std::size_t i) {
    static_cast<BriselListRow*>(row)->index = std::size_t(keys[i]);
  });
  view.setItemCount(keys.size());
  view.layoutNow();
  QWidget* rowOf3 = view.rowOf(3);
  QWidget* rowOf1 = view.rowOf(1);
  view.setCurrentIndex(3);
  // Item 3 moves to the front and item 1 goes away.
  keys.erase(keys.begin() + 3);
  keys.insert(keys.begin(), 3);
  keys.erase(std::find(keys.begin(), keys.end(), 1));
  view.setItemCount(keys.size());
  view.itemsChanged();
  view.layoutNow();
  EXPECT_EQ(view.rowOf(0), rowOf3) << "the row went with its key";
  EXPECT_EQ(view.currentIndex(), 0u) << "and the keyboard's row too";
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(view.rowOf(i), rowOf1) << i;
  EXPECT_NE(static_cast<BriselListRow*>(rowOf1)->index, 1u) << "the row of the gone item went back to the pool";
  expectStackedBy([&keys](std::size_t i) { return std::size_t(keys[i]); });
}

// A feed held away from its newest end: new items arrive at the start and the oldest leave at
// the end while the rows in view stay put. The rows are laid out where the view now stands,
// not first at its old offset: no row is dropped there only to be built again.
TEST_F(ListViewTest, ItemsArrivingBeforeAHeldViewBindEachRowOnce) {
  std::vector<int> keys(400);
  for (int i = 0; i < 400; ++i) keys[std::size_t(i)] = 1000 - i;
  const auto indexOf = [&keys](int key) -> std::optional<std::size_t> {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return std::nullopt;
    return std::size_t(it - keys.begin());
  };
  view.setEndAtStart(true);
  view.setItemKeys([&keys](std::size_t i) { return QVariant(keys[i]); },
                   [&indexOf](const QVariant& key) { return indexOf(key.toInt()); });
  std::vector<int> bound;
  view.setRowBinder([&keys, &bound](QWidget* row, std::size_t i) {
    static_cast<BriselListRow*>(row)->index = std::size_t(keys[i]);
    bound.push_back(keys[i]);
  });
  view.setItemCount(keys.size());
  view.layoutNow();
  view.scrollTo(4000);
  // The cache area around the new offset fills on the next frames.
  QTest::qWait(100);
  view.layoutNow();
  int next = 1001;
  for (int round = 0; round < 4; ++round) {
    const auto live = view.liveItems();
    ASSERT_TRUE(live);
    const int anchorKey = keys[(live->first + live->second) / 2];
    const int anchorTop = view.rowOf(*indexOf(anchorKey))->geometry().top();
    bound.clear();
    for (int i = 0; i < 3; ++i) {
      keys.insert(keys.begin(), next++);
      keys.pop_back();
    }
    view.itemsChanged();
    view.layoutNow();
    std::map<int, int> times;
    for (const int key : bound) ++times[key];
    for (const auto& [key, count] : times) EXPECT_EQ(count, 1) << "round " << round << ": the row of " << key;
    EXPECT_EQ(view.rowOf(*indexOf(anchorKey))->geometry().top(), anchorTop) << "round " << round;
  }
  expectStackedBy([&keys](std::size_t i) { return std::size_t(keys[i]); });
}

// A row that takes its final height on the turn after it is made, as rows whose look comes
// from their scopes do.
class LateRow : public QWidget {
 public:
  explicit LateRow(QWidget* parent) : QWidget(parent) {
    QTimer::singleShot(0, this, [this] { settled = true; });
  }
  bool settled = false;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return settled ? 70 : 40; }
};

TEST(ListViewLateRows, RowsThatSettleAfterBindingAreMeasuredAgain) {
  BriselListView view;
  view.setRowFactory([](QWidget* parent) { return new LateRow(parent); });
  test::showOffscreen(view, QSize(300, 600));
  view.setItemCount(100);
  view.layoutNow();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(view.rowOf(0) && view.rowOf(1));
  EXPECT_EQ(view.rowOf(0)->height(), 70);
  EXPECT_EQ(view.rowOf(1)->geometry().top(), 70);
}

// A row painted in one flat colour.
class FilledRow : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {100, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// Grabbing a list before it is first shown, as a route does for its opening picture, can make
// its rows while Qt holds the viewport's updates off for its pending resize; they still paint.
TEST(ListViewFirstPicture, RowsMadeWhileTheListIsGrabbedHiddenPaintOnceShown) {
  QWidget window;
  test::showOffscreen(window, QSize(300, 600));
  auto* page = new QWidget();
  page->setParent(&window);
  page->setGeometry(0, 0, 300, 600);
  auto* view = new BriselListView(page);
  view->setRowFactory([](QWidget* parent) { return new FilledRow(parent); });
  view->setGeometry(0, 0, 300, 600);
  page->grab();
  view->setItemCount(10);
  // Only the viewport's size changes, as with new viewport margins.
  view->viewport()->resize(300, 500);
  page->grab();
  ASSERT_NE(view->rowOf(0), nullptr);
  page->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->rowOf(0)->updatesEnabled());
  QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  window.render(&picture);
  EXPECT_EQ(picture.pixelColor(view->rowOf(0)->geometry().center()), QColor(Qt::red));
}

TEST_F(ListViewTest, MovingAnItemTakesItsRowAlong) {
  view.setItemCount(50);
  view.layoutNow();
  QWidget* second = view.rowOf(1);
  QWidget* fourth = view.rowOf(3);
  view.moveItem(1, 3);
  view.layoutNow();
  EXPECT_EQ(view.rowOf(3), second);
  EXPECT_EQ(view.rowOf(2), fourth);
  expectStacked();
}

// A list inside a snap sheet shares the wheel with the sheet and shows its bar only while the
// sheet is expanded.
class SheetListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = new BriselListView;
    list->setRowFactory([](QWidget* parent) { return new BriselListRow(parent); });
    list->setRowBinder([](QWidget* row, std::size_t index) { static_cast<BriselListRow*>(row)->index = index; });
    list->setItemCount(500);
    // The page holds the list so that the list can leave it.
    page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    sheet = new SnapSheetRoute(page, {}, &window, &frames.frames);
    sheet->setGeometry(0, 0, 400, 800);
    test::showOffscreen(window, {400, 800});
    sheet->open();
    frames.clock.advance(1s);
    test::settle();
    list->layoutNow();
  }
  void wheel(int dy) {
    QWheelEvent event(QPointF(100, 100), list->viewport()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &event);
  }
  QWidget* thumb() const { return list->viewport()->childAt(list->viewport()->width() - 4, 10); }

  test::ManualFrames frames;
  QWidget window;
  QWidget* page = nullptr;
  BriselListView* list = nullptr;
  SnapSheetRoute* sheet = nullptr;
};

TEST_F(SheetListTest, TheBarHidesUntilTheSheetIsExpandedAndTheWheelGrowsTheSheetFirst) {
  ASSERT_FALSE(sheet->model().expanded().value());
  EXPECT_DOUBLE_EQ(list->sheetPresence(), 0) << "hidden at once when it binds";
  wheel(-120);  // towards the end, at the list's start: the sheet grows instead
  EXPECT_DOUBLE_EQ(list->pixels(), 0);
  for (int i = 0; i < 100 && !sheet->model().expanded().value(); ++i) frames.clock.advance(16ms);
  ASSERT_TRUE(sheet->model().expanded().value());
  EXPECT_DOUBLE_EQ(list->sheetPresence(), 0);
  frames.clock.advance(16ms);
  frames.clock.advance(112ms);
  EXPECT_GT(list->sheetPresence(), 0);
  EXPECT_LT(list->sheetPresence(), 1) << "fades in over 250 ms";
  frames.clock.advance(160ms);
  EXPECT_DOUBLE_EQ(list->sheetPresence(), 1);
  wheel(-120);
  EXPECT_GT(list->pixels(), 0) << "expanded: the list scrolls";
  wheel(120);
  wheel(120);
  EXPECT_DOUBLE_EQ(list->pixels(), 0);
  wheel(120);  // towards the start, at the start: the sheet steps down
  frames.clock.advance(1s);
  EXPECT_FALSE(sheet->model().expanded().value());
}

TEST_F(SheetListTest, AHiddenThumbTakesNoPressAndAHeldOneKeepsTheWheelForTheList) {
  // Shown whenever the sheet allows it.
  list->setThumbVisibility(true);
  QWidget* bar = thumb();
  ASSERT_TRUE(bar);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
  EXPECT_FALSE(list->heldByScrollbar()) << "the bar is hidden while the sheet is collapsed";
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));

  wheel(-120);
  frames.clock.advance(1s);
  ASSERT_TRUE(sheet->model().expanded().value());
  bar = thumb();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
  EXPECT_TRUE(list->heldByScrollbar());
  wheel(120);  // towards the start at the start: the sheet would step down, but the thumb is held
  frames.clock.advance(1s);
  EXPECT_TRUE(sheet->model().expanded().value());
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
  EXPECT_FALSE(list->heldByScrollbar());
  EXPECT_DOUBLE_EQ(list->sheetPresence(), 1);
  wheel(120);  // released: the sheet takes the wheel at the list's start again
  frames.clock.advance(1s);
  EXPECT_FALSE(sheet->model().expanded().value());
}

TEST_F(SheetListTest, AListTakenOutOfItsSheetLetsGoOfIt) {
  ASSERT_DOUBLE_EQ(list->sheetPresence(), 0);
  list->setParent(&window);
  list->setGeometry(0, 0, 400, 800);
  list->show();
  test::settle();
  EXPECT_DOUBLE_EQ(list->sheetPresence(), 1) << "no sheet hides the bar";
  wheel(-120);
  EXPECT_GT(list->pixels(), 0) << "the wheel scrolls the list alone";
  frames.clock.advance(1s);
  EXPECT_FALSE(sheet->model().expanded().value());
}

TEST(ListViewInsets, AFloatingBarPushesTheTrackDown) {
  QWidget page;
  new FloatingBarScope(&page, 68);
  auto* view = new BriselListView(&page);
  view->setRowFactory([](QWidget* parent) { return new BriselListRow(parent); });
  view->setItemCount(1000);
  test::showOffscreen(page, QSize(300, 600));
  view->resize(300, 600);
  view->layoutNow();
  QWidget* thumb = view->viewport()->childAt(view->viewport()->width() - 4, 70);
  ASSERT_TRUE(thumb);
  // The thumb starts below the bar: a press just under it grabs the thumb and does not jump.
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 70));
  EXPECT_EQ(view->pixels(), 0);
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 70));
  // A press above the track's start also leaves the list at its top.
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
  EXPECT_EQ(view->pixels(), 0);
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST(ListViewArrival, TheCacheAreaWaitsUntilTheRouteHasArrived) {
  test::ManualFrames frames;
  QWidget page;
  auto* moving = new RouteMotionScope(&page, true);
  auto* view = new BriselListView(&page);
  view->setRowFactory([](QWidget* parent) { return new BriselListRow(parent); });
  view->setRowBinder([](QWidget* row, std::size_t index) { static_cast<BriselListRow*>(row)->index = index; });
  view->setWaitsForArrival(true);
  view->setItemCount(1000);
  test::showOffscreen(page, QSize(300, 600));
  view->resize(300, 600);
  view->layoutNow();
  EXPECT_FALSE(view->hasArrived());
  const std::size_t visibleOnly = view->liveRowCount();
  EXPECT_EQ(view->liveItems()->second, visibleOnly - 1);
  EXPECT_LE(visibleOnly, 13u);  // 600 pixels of rows 40 to 60 tall
  moving->setValue(false);
  test::settle();
  // Whatever still animates holds the cache area back half a second at most.
  frames.clock.advance(std::chrono::milliseconds(520));
  EXPECT_TRUE(view->hasArrived());
  view->layoutNow();
  EXPECT_GT(view->liveRowCount(), visibleOnly + 3);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// A row inside a context-menu region is as tall in the list as the row alone: the region
// answers the row's height for the list's width, not the height of the row's natural width.
TEST_F(ListViewTest, ARowInsideAContextMenuRegionKeepsItsHeightForTheListsWidth) {
  view.setRowFactory([](QWidget* parent) {
    auto* region = new ContextMenuRegion(parent);
    auto* item = new DecorationListItem(QString());
    item->row().setTitleText(QStringLiteral("Rename groups"));
    item->setSubtitle(QStringLiteral("Local"));
    item->setTrailing(new QLabel(QStringLiteral("5m ago")));
    region->setChild(item);
    return region;
  });
  view.setRowBinder([](QWidget*, std::size_t) {});
  view.setItemCount(3);
  view.layoutNow();
  QWidget* region = view.rowOf(0);
  ASSERT_NE(region, nullptr);
  auto* item = region->findChild<DecorationListItem*>();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(region->hasHeightForWidth());
  EXPECT_EQ(region->height(), item->heightForWidth(region->width()));
  EXPECT_EQ(region->heightForWidth(120), item->heightForWidth(120));
}

}  // namespace
}  // namespace brisel
