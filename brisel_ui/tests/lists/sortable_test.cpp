#include "brisel_ui/lists/sortable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/ui_localizations.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(SortableSlot, ProgressEnteringAndLeavingSortMode) {
  struct Case {
    const char* name;
    double v;
    bool sorting;
    SortableSlotProgress want;
  };
  const Case cases[] = {
      {"rest", 0, false, {1, 0, 0}},
      {"trailing gone after 130 of 650 ms", 0.2, true, {0, -1, -1}},
      {"handle width reached at 325 ms", 0.5, true, {0, -1, 1}},
      {"sort mode", 1, true, {0, 1, 1}},
      {"leaving: handle gone after 189 of 420 ms", 0.55, false, {-1, 0, -1}},
      {"leaving: keeps the handle's width for 84 ms", 0.8, false, {0, -1, 1}},
      {"leaving: trailing width at 336 ms", 0.2, false, {-1, -1, 0}},
  };
  for (const Case& c : cases) {
    const SortableSlotProgress p = sortableSlotProgress(c.v, c.sorting);
    if (c.want.trailingScale >= 0) {
      EXPECT_NEAR(p.trailingScale, c.want.trailingScale, 1e-9) << c.name;
    }
    if (c.want.handleProgress >= 0) {
      EXPECT_NEAR(p.handleProgress, c.want.handleProgress, 1e-9) << c.name;
    }
    if (c.want.widthBlend >= 0) {
      EXPECT_NEAR(p.widthBlend, c.want.widthBlend, 1e-9) << c.name;
    }
  }
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, sortableSlotProgress(i / 100.0, true).handleProgress);
  EXPECT_NEAR(peak, 1.205, 0.02) << "the handle overshoots";
  double back = 0;
  for (int i = 0; i <= 100; ++i) back = std::max(back, sortableSlotProgress(i / 100.0, false).trailingScale);
  EXPECT_NEAR(back, 1.087, 0.01) << "the trailing overshoots too";
}

// Three decorated rows, each with a trailing label, in a sortable list under a sort-mode scope.
struct SortableFixture {
  test::ManualFrames manual;
  QWidget window;
  SortModeScope* mode = new SortModeScope(&window, false);
  Localizations* texts = new Localizations(&window, std::make_shared<EnglishUiLocalizations>());
  SortableList* list = new SortableList;
  std::vector<std::pair<int, int>> reorders;

  SortableFixture() {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(list);
    column->addStretch();
    std::vector<QWidget*> rows;
    for (const char* name : {"A", "B", "C"}) {
      auto* item = new DecorationListItem(name);
      item->setTrailing(new QLabel("x"));
      rows.push_back(item);
    }
    list->setRows(rows);
    list->setOnReorder([this](int from, int to) { reorders.emplace_back(from, to); });
    test::showOffscreen(window, {360, 400});
  }
  DecorationListItem* item(int i) const { return static_cast<DecorationListItem*>(list->rows().at(std::size_t(i))); }
  SortableTrailing* slot(int i) const { return static_cast<SortableTrailing*>(item(i)->row().trailing()); }
  void enterSortMode() {
    mode->setValue(true);
    test::settle();
    manual.clock.advance(milliseconds(0));
    manual.clock.advance(milliseconds(700));
    test::settle();
  }
};

TEST(SortableList, SortModeSwapsTheTrailingControlsForAHandle) {
  SortableFixture f;
  ASSERT_NE(f.slot(0), nullptr);
  EXPECT_EQ(f.slot(0)->handle(), nullptr);
  f.enterSortMode();
  EXPECT_TRUE(f.slot(0)->sorting());
  EXPECT_DOUBLE_EQ(f.slot(0)->value(), 1);
  ASSERT_NE(f.slot(0)->handle(), nullptr);
  EXPECT_EQ(f.slot(0)->width(), 48) << "the slot takes the handle's width";

  f.mode->setValue(false);
  test::settle();
  f.manual.clock.advance(milliseconds(0));
  f.manual.clock.advance(milliseconds(100));
  EXPECT_NE(f.slot(0)->handle(), nullptr) << "the handle stays while it leaves";
  f.manual.clock.advance(milliseconds(400));
  test::settle();
  EXPECT_EQ(f.slot(0)->handle(), nullptr);
}

TEST(SortableList, KeyboardReorderOnAHandle) {
  SortableFixture f;
  f.enterSortMode();
  QWidget* first = f.slot(0)->handle();
  QWidget* rowA = f.item(0);
  first->setFocus();
  test::settle();

  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_TRUE(f.reorders.empty()) << "arrows pass on until the row is lifted";
  QTest::keyClick(first, Qt::Key_Space);
  EXPECT_TRUE(static_cast<SortHandle*>(first)->lifted());
  QTest::keyClick(first, Qt::Key_Up);
  EXPECT_TRUE(f.reorders.empty()) << "index 0 goes nowhere up";
  QTest::keyClick(first, Qt::Key_Down);
  QTest::keyClick(first, Qt::Key_Down);
  test::settle();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
  EXPECT_EQ(f.item(2), rowA) << "the carried row went to the end";
  EXPECT_TRUE(static_cast<SortHandle*>(first)->lifted()) << "still carried";
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(f.reorders.size(), 2u) << "the last index goes nowhere down";
  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_FALSE(static_cast<SortHandle*>(first)->lifted());
}

TEST(SortableList, DraggingAHandleDropsTheRowWhereItsMiddleLies) {
  SortableFixture f;
  f.enterSortMode();
  QWidget* handle = f.slot(0)->handle();
  QWidget* rowA = f.item(0);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(f.list->draggedIndex(), 0);
  const int rowHeight = rowA->height();
  QMouseEvent move(QEvent::MouseMove, QPointF(10, rowHeight * 1.8), f.list->mapToGlobal(QPointF(10, rowHeight * 1.8)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(f.list, &move);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, rowHeight * 1.8),
                 f.list->mapToGlobal(QPointF(10, rowHeight * 1.8)), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(f.list, &up);
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(f.item(1), rowA);

  // Pressed again before the loop turns (a slow machine's queued input), the handle carries its
  // row from where it is now, not the row that stood there before.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(f.list->draggedIndex(), 1);
  QMouseEvent again(QEvent::MouseButtonRelease, QPointF(10, rowHeight * 1.5),
                    f.list->mapToGlobal(QPointF(10, rowHeight * 1.5)), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(f.list, &again);
  EXPECT_EQ(f.item(1), rowA) << "put down where it was lifted";
}

TEST(SortableList, InSortModeAPressAnywhereOnARowStartsItsDrag) {
  SortableFixture f;
  QWidget* rowB = f.item(1);
  const QPoint inRow = rowB->mapTo(&f.window, QPoint(30, rowB->height() / 2));
  QTest::mousePress(f.window.childAt(inRow), Qt::LeftButton, {}, f.window.childAt(inRow)->mapFrom(&f.window, inRow));
  EXPECT_FALSE(f.list->draggedIndex()) << "not outside sort mode";
  QTest::mouseRelease(f.window.childAt(inRow), Qt::LeftButton, {}, f.window.childAt(inRow)->mapFrom(&f.window, inRow));

  f.enterSortMode();
  QWidget* target = f.window.childAt(inRow);
  QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&f.window, inRow));
  EXPECT_EQ(f.list->draggedIndex(), 1);
}

TEST(SortableList, TheHandleCircleFadesBetweenItsLooks) {
  SortableFixture f;
  f.enterSortMode();
  auto* handle = static_cast<SortHandle*>(f.slot(0)->handle());
  handle->setFocus();
  test::settle();
  f.manual.clock.advance(milliseconds(0));
  f.manual.clock.advance(milliseconds(250));
  EXPECT_NEAR(handle->fillAlpha(), 0.12, 1e-9);
  QTest::keyClick(handle, Qt::Key_Space);
  f.manual.clock.advance(milliseconds(0));
  f.manual.clock.advance(milliseconds(100));
  EXPECT_GT(handle->fillAlpha(), 0.12);
  EXPECT_LT(handle->fillAlpha(), 0.16);
  f.manual.clock.advance(milliseconds(200));
  EXPECT_NEAR(handle->fillAlpha(), 0.16, 1e-9);
}

// A sorting list of `count` rows in a scroll area 200 pixels high, on the manual clock.
struct ScrolledSortFixture {
  test::ManualFrames manual;
  QWidget window;
  QScrollArea* area = new QScrollArea(&window);
  SortableList* list = new SortableList;
  std::vector<QWidget*> rows;

  explicit ScrolledSortFixture(int count) {
    new SortModeScope(&window, true);
    new Localizations(&window, std::make_shared<EnglishUiLocalizations>());
    area->setWidgetResizable(true);
    for (int i = 0; i < count; ++i) rows.push_back(new DecorationListItem(QString("Row %1").arg(i)));
    list->setRows(rows);
    area->setWidget(list);
    area->setGeometry(0, 0, 360, 200);
    test::showOffscreen(window, {360, 200});
    manual.clock.advance(milliseconds(700));
    test::settle();
  }
};

TEST(SortableList, InAScrollAreaTheCarriedRowIsScrolledIntoViewOnTheFrameClock) {
  ScrolledSortFixture f(8);
  test::ManualFrames& manual = f.manual;
  QScrollArea* area = f.area;
  std::vector<QWidget*>& rows = f.rows;
  auto* handle = static_cast<SortHandle*>(
      static_cast<SortableTrailing*>(static_cast<DecorationListItem*>(rows[1])->row().trailing())->handle());
  ASSERT_NE(handle, nullptr);
  handle->setFocus();
  QTest::keyClick(handle, Qt::Key_Space);
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(handle, Qt::Key_Down);
    test::settle();
  }
  EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "not at once";
  manual.clock.advance(milliseconds(16));
  manual.clock.advance(milliseconds(100));
  const int midway = area->verticalScrollBar()->value();
  EXPECT_GT(midway, 0);
  manual.clock.advance(milliseconds(200));
  EXPECT_GT(area->verticalScrollBar()->value(), midway);
  const QRect shown(handle->mapTo(area->viewport(), QPoint()), handle->size());
  EXPECT_EQ(shown.bottom() + 1, area->viewport()->height()) << "kept visible at the end edge";
}

TEST(SortableList, ARowDraggedAgainstTheScrollAreasEdgeScrollsItFasterTheFurtherItOverhangs) {
  ScrolledSortFixture f(60);
  test::ManualFrames& manual = f.manual;
  QScrollArea* area = f.area;
  SortableList* list = f.list;
  std::vector<QWidget*>& rows = f.rows;
  QScrollBar* bar = area->verticalScrollBar();
  const auto moveTo = [&](double viewportY) {
    const QPointF global = area->viewport()->mapToGlobal(QPointF(30, viewportY));
    QMouseEvent move(QEvent::MouseMove, list->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(list, &move);
  };
  const auto scrolledAfter = [&](milliseconds span) {
    const int before = bar->value();
    for (auto t = milliseconds(0); t < span; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
    return bar->value() - before;
  };
  const int rowHeight = rows[0]->height();
  const double edge = area->viewport()->height();
  // Grabbed at its middle, so the row's bottom lies half a row below the pointer.
  list->startItemDrag(0, area->viewport()->mapToGlobal(QPointF(30, rowHeight / 2.0)));
  moveTo(edge / 2);
  manual.clock.advance(milliseconds(0));
  EXPECT_EQ(scrolledAfter(milliseconds(160)), 0) << "a row inside the view scrolls nothing";
  // A quarter of a row out of the bottom, then half a row out: twice the speed.
  moveTo(edge - rowHeight / 4.0);
  manual.clock.advance(milliseconds(0));
  const int slow = scrolledAfter(milliseconds(320));
  moveTo(edge);
  manual.clock.advance(milliseconds(0));
  const int fast = scrolledAfter(milliseconds(320));
  EXPECT_NEAR(slow, rowHeight / 4.0 * 50 * 0.32, rowHeight / 4.0 * 50 * 0.05);
  EXPECT_NEAR(fast, 2.0 * slow, slow * 0.15);
  // The carried row (its holder) stays under the pointer while the content moves.
  const QWidget* carried = rows[0]->parentWidget();
  const double pointerInList = list->mapFromGlobal(area->viewport()->mapToGlobal(QPointF(30, edge))).y();
  EXPECT_NEAR(carried->y(), pointerInList - rowHeight / 2.0, 1.5);
  // Dropped: the scrolling stops.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(30, carried->y()), QPointF(), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(list, &up);
  EXPECT_EQ(scrolledAfter(milliseconds(160)), 0);
}

}  // namespace
}  // namespace brisel
