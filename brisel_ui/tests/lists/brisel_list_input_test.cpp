#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A row painted in one colour, 48 or 64 tall by its item, that counts the presses it gets.
class SolidRow : public QWidget {
 public:
  using QWidget::QWidget;
  static constexpr QRgb kColour = 0xff3366cc;
  std::size_t index = 0;
  int presses = 0;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return index % 3 == 2 ? 64 : 48; }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(kColour)); }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

void useSolidRows(BriselListView& list) {
  list.setRowFactory([](QWidget* parent) { return new SolidRow(parent); });
  list.setRowBinder([](QWidget* row, std::size_t index) { static_cast<SolidRow*>(row)->index = index; });
}

// A wheel step at `at` in the list's viewport.
void wheelOver(BriselListView& list, QPoint at, int dy) {
  QWheelEvent event(at, list.viewport()->mapToGlobal(QPointF(at)), {}, QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list.viewport(), &event);
  test::settle();
}

// Every item that reaches into the viewport has a live, shown row at its place, and the
// picture of the viewport shows the row there.
void expectEveryRowInViewShown(BriselListView& list) {
  list.layoutNow();
  const QImage picture = list.viewport()->grab().toImage();
  const double top = list.pixels();
  const double bottom = top + list.viewport()->height();
  const auto live = list.liveItems();
  ASSERT_TRUE(live);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < list.itemCount(); ++i) {
    const auto [offset, extent] = list.itemPlacement(i);
    if (offset + extent <= top) continue;
    if (offset >= bottom) break;
    QWidget* row = list.rowOf(i);
    ASSERT_TRUE(row) << "item " << i << " at " << offset;
    EXPECT_TRUE(row->isVisible()) << "item " << i;
    const int y = int(std::clamp((std::max(offset, top) + std::min(offset + extent, bottom)) / 2 - top, 0.0,
                                 double(picture.height() - 1)));
    EXPECT_EQ(picture.pixel(picture.width() / 2, y), SolidRow::kColour) << "item " << i << " is not painted";
    ++checked;
  }
  EXPECT_GT(checked, 8u);
}

TEST(ListViewBuiltHidden, ShownAndScrolledItShowsEveryRow) {
  // Pages that lie one over another; the list's page waits hidden while the list is built.
  QWidget window;
  auto* first = new QWidget(&window);
  auto* page = new QWidget(&window);
  page->hide();
  auto* list = new BriselListView(page);
  useSolidRows(*list);
  list->setEstimatedItemExtent(50);
  list->setItemCount(50'000);
  test::showOffscreen(window, {400, 700});
  first->setGeometry(window.rect());
  test::settle();

  first->hide();
  page->show();
  page->setGeometry(window.rect());
  list->setGeometry(0, 60, 400, 640);
  test::settle();
  expectEveryRowInViewShown(*list);
  for (int step = 0; step < 12; ++step) {
    wheelOver(*list, {200, 300}, -120);
    expectEveryRowInViewShown(*list);
  }
  for (int step = 0; step < 12; ++step) {
    wheelOver(*list, {200, 300}, 120);
    expectEveryRowInViewShown(*list);
  }
}

// A list of 1,000 solid rows alone in a window, on the manual clock.
struct ThumbFixture {
  test::ManualFrames manual;
  QWidget window;
  BriselListView* list = new BriselListView(&window);

  ThumbFixture() {
    useSolidRows(*list);
    list->setItemCount(1000);
    list->setGeometry(0, 0, 300, 600);
    test::showOffscreen(window, {300, 600});
    list->layoutNow();
  }
  void frames(std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 16ms) manual.clock.advance(16ms);
    test::settle();
  }
  QWindow* handle() const { return window.windowHandle(); }
  // On the thumb's strip along the right edge, `y` down the viewport.
  QPoint strip(int y) const { return list->viewport()->mapTo(&window, QPoint(list->viewport()->width() - 5, y)); }
  SolidRow* row(std::size_t index) const { return static_cast<SolidRow*>(list->rowOf(index)); }
};

TEST(ListViewThumb, AHiddenThumbLetsAPressThroughToTheRowBeneath) {
  ThumbFixture f;
  // Item 2 spans 96 … 160.
  QTest::mouseClick(f.handle(), Qt::LeftButton, {}, f.strip(120));
  EXPECT_EQ(f.row(2)->presses, 1) << "the thumb has not shown yet";
  EXPECT_EQ(f.list->pixels(), 0);

  // A scroll shows the thumb: a press on the track then jumps there.
  wheelOver(*f.list, {100, 100}, -120);
  f.frames(300ms);
  const double scrolled = f.list->pixels();
  QTest::mousePress(f.handle(), Qt::LeftButton, {}, f.strip(300));
  EXPECT_GT(f.list->pixels(), scrolled + 1000);
  QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, f.strip(300));
  const double jumped = f.list->pixels();

  // At rest it fades after 1.2 s over 250 ms, and presses go through again.
  f.frames(1200ms);
  f.frames(300ms);
  const std::size_t under = *f.list->sliverList().extentManager().itemAtOffset(jumped + 120);
  const int before = f.row(under)->presses;
  QTest::mouseClick(f.handle(), Qt::LeftButton, {}, f.strip(120));
  EXPECT_EQ(f.row(under)->presses, before + 1);
  EXPECT_EQ(f.list->pixels(), jumped);

}

TEST(ListViewScrolling, AHeldThumbOrAStreamOfWheelStepsScrollsUntilAWholeFramePassesWithoutOne) {
  ThumbFixture f;
  FrameClock& clock = f.manual.frames;
  const auto oneFrame = [&] {
    const std::uint64_t before = clock.frameCount();
    clock.addPostFrameCallback([] {});
    f.manual.clock.advance(16ms);
    ASSERT_EQ(clock.frameCount(), before + 1);
  };
  EXPECT_FALSE(f.list->isScrolling());

  QTest::mouseMove(f.handle(), f.strip(30));
  f.frames(300ms);
  QTest::mousePress(f.handle(), Qt::LeftButton, {}, f.strip(24));
  QTest::mouseMove(f.handle(), f.strip(124));
  f.frames(300ms);
  EXPECT_TRUE(f.list->isScrolling()) << "a held thumb, however still";
  QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, f.strip(124));
  oneFrame();
  oneFrame();
  EXPECT_FALSE(f.list->isScrolling()) << "let go";

  for (int step = 0; step < 4; ++step) {
    wheelOver(*f.list, {100, 100}, -120);
    EXPECT_TRUE(f.list->isScrolling());
    oneFrame();
    EXPECT_TRUE(f.list->isScrolling()) << "the frame after a step, step " << step;
  }
  oneFrame();
  EXPECT_FALSE(f.list->isScrolling()) << "a whole frame without a step";
  QTest::keyClick(f.list, Qt::Key_PageDown);
  EXPECT_TRUE(f.list->isScrolling()) << "keys scroll too";
}

TEST(ListViewThumb, HoveringTheStripShowsTheThumbAndLeavingHidesItAfterTheDelay) {
  ThumbFixture f;
  // At rest the 6 px thumb runs 2 px in from the edge; hovered it widens to 10 px.
  const auto thumbAt = [&](int inFromEdge, int y) {
    return f.list->viewport()->grab().toImage().pixel(f.list->viewport()->width() - inFromEdge, y) !=
           SolidRow::kColour;
  };
  QTest::mouseMove(f.handle(), f.list->viewport()->mapTo(&f.window, QPoint(150, 300)));
  f.frames(300ms);
  EXPECT_FALSE(thumbAt(4, 24)) << "over the rows the thumb stays hidden";

  // Onto the strip beside a row: the thumb fades in, emphasised, and stays while hovered.
  QTest::mouseMove(f.handle(), f.strip(300));
  f.frames(300ms);
  EXPECT_TRUE(thumbAt(4, 24));
  EXPECT_TRUE(thumbAt(10, 24)) << "10 px thick while hovered";
  f.frames(2000ms);
  EXPECT_TRUE(thumbAt(4, 24)) << "no fade while the pointer rests on the strip";

  // Off the strip: it stays 1.2 s, then fades over 250 ms, and presses go through again.
  QTest::mouseMove(f.handle(), f.list->viewport()->mapTo(&f.window, QPoint(150, 300)));
  f.frames(1100ms);
  EXPECT_TRUE(thumbAt(4, 24)) << "kept until the delay has passed";
  EXPECT_FALSE(thumbAt(10, 24)) << "back to 6 px once the pointer left";
  f.frames(400ms);
  EXPECT_FALSE(thumbAt(4, 24)) << "faded out";
  QTest::mouseClick(f.handle(), Qt::LeftButton, {}, f.strip(24));
  EXPECT_EQ(f.row(0)->presses, 1);
  EXPECT_EQ(f.list->pixels(), 0);

  // Hovered again, a press on the thumb holds it and a drag scrolls the list.
  QTest::mouseMove(f.handle(), f.strip(30));
  f.frames(300ms);
  SolidRow* beneath = f.row(0);
  QTest::mousePress(f.handle(), Qt::LeftButton, {}, f.strip(24));
  EXPECT_EQ(beneath->presses, 1) << "the thumb took the press";
  QTest::mouseMove(f.handle(), f.strip(324));
  EXPECT_GT(f.list->pixels(), 1000) << "dragged 300 px down the track";
  QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, f.strip(324));
}

TEST(ListViewThumb, TheScrubPillFadesInAndOutOver150ms) {
  ThumbFixture f;
  f.list->setScrubLabel([](double fraction) { return QStringLiteral("%1%").arg(int(fraction * 100)); });
  wheelOver(*f.list, {100, 100}, -120);
  f.frames(300ms);
  QTest::mousePress(f.handle(), Qt::LeftButton, {}, f.strip(300));
  auto* pill = f.list->viewport()->findChild<ScrollbarHintPill*>(QStringLiteral("scrollbarHintPill"));
  ASSERT_TRUE(pill);
  EXPECT_TRUE(pill->isVisible());
  // The pill's body beside its text, over the rows: it shows them through while it fades.
  const QPoint body = pill->geometry().topLeft() + pill->pillRect().toRect().center() -
                      QPoint(pill->pillRect().toRect().width() / 2 - 4, 0);
  const auto seen = [&] { return f.list->viewport()->grab().toImage().pixel(body); };
  EXPECT_EQ(seen(), SolidRow::kColour) << "not drawn yet";
  f.frames(80ms);
  const QRgb midway = seen();
  f.frames(100ms);
  const QRgb full = seen();
  EXPECT_NE(midway, SolidRow::kColour);
  EXPECT_NE(midway, full);
  QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, f.strip(300));
  f.frames(480ms);
  EXPECT_EQ(seen(), full) << "kept 500 ms after the drag";
  f.frames(100ms);
  EXPECT_TRUE(f.list->scrubPillVisible());
  EXPECT_NE(seen(), full) << "then fading";
  f.frames(160ms);
  EXPECT_FALSE(f.list->scrubPillVisible());
}

// Items above the view come out taller than estimated: the reveal target counts the padding
// above the items.
TEST(ListViewReveal, TheRevealTargetCountsTheLeadingPadding) {
  QWidget window;
  auto* list = new BriselListView(&window);
  useSolidRows(*list);
  list->setItemCount(100);
  list->setPadding(QMarginsF(0, 200, 0, 0));
  list->setGeometry(0, 0, 300, 600);
  test::showOffscreen(window, {300, 600});
  list->layoutNow();
  // Item 2 lies at 200 + 96 … 200 + 160: centred, the list scrolls by 28.
  list->centreOnItem(2);
  EXPECT_DOUBLE_EQ(list->pixels(), 28);
  EXPECT_EQ(list->rowOf(2)->geometry().center().y() + 1, 300);
  // From there the keys reveal items as before.
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_DOUBLE_EQ(list->pixels(), 0);
}

}  // namespace
}  // namespace brisel
