// The floating scrollbar over a widget that scrolls by its own slider: the thumb drives the
// slider, the pill beside it shows the label while scrubbing and fades after, it stays inside
// the area, and hovering the strip widens the thumb.

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A page 10,000 tall in one colour, with its own slider along the right edge as the model.
class ScrolledPage final : public QWidget {
 public:
  static constexpr QRgb kColour = 0xff3366cc;
  explicit ScrolledPage(QWidget* parent = nullptr) : QWidget(parent), bar(new QScrollBar(Qt::Vertical, this)) {
    bar->setRange(0, 10'000 - 600);
    bar->setPageStep(600);
  }
  QScrollBar* bar;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(kColour)); }
  void resizeEvent(QResizeEvent*) override { bar->setGeometry(width() - 16, 0, 16, height()); }
};

struct FloatingFixture {
  test::ManualFrames manual;
  QWidget window;
  BottomInsetScope* inset = new BottomInsetScope(&window, 0);
  ScrolledPage* page = new ScrolledPage;
  FloatingScrollbar* scrollbar = new FloatingScrollbar(
      page, page->bar, [](double fraction) { return QStringLiteral("%1%").arg(int(std::lround(fraction * 100))); },
      false, &window);

  FloatingFixture() {
    scrollbar->setGeometry(0, 0, 300, 600);
    test::showOffscreen(window, {300, 600});
    test::settle();
  }
  void frames(std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 16ms) manual.clock.advance(16ms);
    test::settle();
  }
  QWindow* handle() const { return window.windowHandle(); }
  QPoint strip(int y) const { return QPoint(scrollbar->width() - 5, y); }
  // Over the strip the thumb shows and then takes presses. From the content first: a move to
  // where the pointer already is brings no event.
  void hover(int y) {
    QTest::mouseMove(handle(), QPoint(100, y));
    QTest::mouseMove(handle(), strip(y));
    frames(300ms);
  }
  void press(int y) { QTest::mousePress(handle(), Qt::LeftButton, {}, strip(y)); }
  void drag(int y) { QTest::mouseMove(handle(), strip(y)); }
  void release(int y) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, strip(y)); }
  ScrollbarHintPill* pill() const { return scrollbar->pill(); }
  // The pill's body beside its text, as drawn over the page.
  QRgb pillBody() {
    const QRect body = pill()->pillRect().toRect().translated(pill()->pos());
    return window.grab().toImage().pixel(body.left() + 4, body.center().y());
  }
};

TEST(FloatingScrollbar, HidesTheChildsBarAndDraggingTheThumbScrollsItWithThePillBeside) {
  FloatingFixture f;
  EXPECT_FALSE(f.page->bar->isVisible()) << "the slider is the model only";
  f.page->bar->show();
  EXPECT_FALSE(f.page->bar->isVisible()) << "and stays hidden";
  EXPECT_EQ(f.page->geometry(), f.scrollbar->rect()) << "the child fills the area";

  f.hover(24);
  f.press(24);
  EXPECT_EQ(f.page->bar->value(), 0) << "a press on the thumb holds it where it is";
  EXPECT_TRUE(f.scrollbar->pillShown());
  f.drag(324);
  const int dragged = f.page->bar->value();
  EXPECT_GT(dragged, 4000) << "300 px down the track";
  f.frames(200ms);
  const int percent = int(std::lround(100.0 * dragged / f.page->bar->maximum()));
  EXPECT_EQ(f.pill()->label(), QStringLiteral("%1%").arg(percent)) << "labelled for where the slider stands";
  // Beside the thumb, its right edge 20 in from the area's (on desktop).
  EXPECT_EQ(f.pill()->geometry().right() + 1, f.scrollbar->width() - 20);
  EXPECT_NE(f.pillBody(), ScrolledPage::kColour) << "drawn";

  // Scrolled by the slider from elsewhere, the thumb and the pill follow.
  f.page->bar->setValue(0);
  EXPECT_LT(f.pill()->geometry().center().y(), 100);
  f.release(324);
}

TEST(FloatingScrollbar, ThePillFadesAfterTheDragUnlessANewOneStartsWithinTheDelay) {
  FloatingFixture f;
  f.hover(300);
  f.press(300);
  f.frames(200ms);
  const QRgb full = f.pillBody();
  f.release(300);
  f.frames(300ms);
  // A new drag within 500 ms keeps the pill up.
  f.press(300);
  f.frames(400ms);
  EXPECT_EQ(f.pillBody(), full);
  f.release(300);
  f.frames(480ms);
  EXPECT_EQ(f.pillBody(), full) << "kept 500 ms after the drag";
  f.frames(100ms);
  EXPECT_TRUE(f.scrollbar->pillShown());
  EXPECT_NE(f.pillBody(), full) << "then fading over 150 ms";
  f.frames(160ms);
  EXPECT_FALSE(f.scrollbar->pillShown());
}

// Dragged past either end, the pill stays inside the area, and 8 above the inset at the bottom.
TEST(FloatingScrollbar, ThePillNeverLeavesTheArea) {
  for (const double inset : {0.0, 120.0}) {
    FloatingFixture f;
    f.inset->setValue(inset);
    test::settle();
    f.hover(300);
    f.press(300);
    f.drag(0);
    EXPECT_EQ(f.page->bar->value(), 0);
    EXPECT_GE(f.pill()->geometry().top(), 0) << "inset " << inset;
    f.drag(599);
    EXPECT_EQ(f.page->bar->value(), f.page->bar->maximum());
    EXPECT_LE(f.pill()->geometry().bottom() + 1, 600 - inset - 8) << "inset " << inset;
    EXPECT_GE(f.pill()->geometry().bottom() + 1, 600 - inset - 8 - 1) << "inset " << inset;
    f.release(599);
  }
}

TEST(FloatingScrollbar, HoveringTheStripWidensTheThumb) {
  FloatingFixture f;
  const auto thumbAt = [&](int inFromEdge) {
    return f.window.grab().toImage().pixel(f.scrollbar->width() - inFromEdge, 24) != ScrolledPage::kColour;
  };
  f.page->bar->setValue(1);
  f.page->bar->setValue(0);
  f.frames(300ms);
  EXPECT_TRUE(thumbAt(4)) << "a scroll shows the 6 px thumb";
  EXPECT_FALSE(thumbAt(10));
  f.hover(300);
  EXPECT_TRUE(thumbAt(10)) << "10 px thick while hovered";
  QTest::mouseMove(f.handle(), QPoint(150, 300));
  f.frames(300ms);
  EXPECT_FALSE(thumbAt(10));
  f.frames(1500ms);
  EXPECT_FALSE(thumbAt(4)) << "faded once the content rests";
}

}  // namespace
}  // namespace brisel
