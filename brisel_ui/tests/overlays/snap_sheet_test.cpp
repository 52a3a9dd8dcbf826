#include "brisel_ui/overlays/snap_sheet.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "brisel_ui/overlays/snap_sheet_model.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class SnapSheetTest : public ::testing::Test {
 protected:
  SnapSheetRoute* make(QWidget* content = nullptr) {
    auto* sheet = new SnapSheetRoute(content ? content : new QWidget, {.dismissed = [this] { dismissed = true; }},
                                     &window, &frames.frames);
    sheet->setGeometry(0, 0, 400, 800);
    test::showOffscreen(window, {400, 800});
    sheet->open();
    frames.clock.advance(1s);
    return sheet;
  }
  void wheel(SnapSheetRoute* sheet, int dy) {
    QWheelEvent event(QPointF(200, 600), sheet->mapToGlobal(QPointF(200, 600)), {}, QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(sheet, &event);
  }

  test::ManualFrames frames;
  QWidget window;
  bool dismissed = false;
};

TEST_F(SnapSheetTest, OpensOnItsLowestDetentInsetAndStepsOncePerWheelGesture) {
  SnapSheetRoute* sheet = make();
  // 450 tall at 0.5625 of 800, drawn 8 narrower on each side while collapsed.
  EXPECT_NEAR(sheet->cardRect().top(), 350, 1e-6);
  EXPECT_NEAR(sheet->cardRect().left(), 8, 1e-6);

  wheel(sheet, -120);  // scrolling down grows the sheet
  wheel(sheet, -120);  // the same gesture: ignored
  frames.clock.advance(1s);
  EXPECT_NEAR(sheet->cardRect().top(), 800 - 720, 1e-6);
  EXPECT_NEAR(sheet->cardRect().left(), 0, 1e-6);
  EXPECT_TRUE(sheet->model().expanded().value());
}

TEST_F(SnapSheetTest, ADragDownAndReleaseDismissesAndTheVeilDismissesToo) {
  SnapSheetRoute* sheet = make();
  QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(200, 400));
  for (int y = 420; y <= 780; y += 40) {
    frames.clock.advance(16ms);
    QTest::mouseMove(sheet, QPoint(200, y));
  }
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(200, 780));
  frames.clock.advance(1s);
  EXPECT_TRUE(dismissed);

  dismissed = false;
  SnapSheetRoute* second = make();
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(200, 100));
  frames.clock.advance(1s);
  EXPECT_TRUE(dismissed);
}

// A page of a fixed natural height.
class Tall : public QWidget {
 public:
  explicit Tall(int height) : _height(height) {}
  QSize sizeHint() const override { return {100, _height}; }

 private:
  int _height;
};

TEST_F(SnapSheetTest, FittedContentLowersTheTopDetentButNeverBelowTheFirst) {
  struct Case {
    int content;
    double top;
  };
  // 800 tall: detents 450 and 720.
  for (const Case& c : {Case{300, 450}, Case{600, 600}, Case{2000, 720}}) {
    auto* sheet = new SnapSheetRoute(new Tall(c.content), {.fitsContent = true}, &window, &frames.frames);
    sheet->setGeometry(0, 0, 400, 800);
    test::showOffscreen(window, {400, 800});
    sheet->open();
    frames.clock.advance(1s);
    sheet->model().settleTo(1, 0);
    frames.clock.advance(1s);
    EXPECT_NEAR(sheet->model().currentExtent(), c.top, 1e-6) << c.content;
    EXPECT_NEAR(800 - sheet->cardRect().top(), c.top, 1e-6) << c.content;
    delete sheet;
  }
}

TEST_F(SnapSheetTest, TheBarrierReadsCloseAndATapRunsThePagesDismissHandlerInstead) {
  SnapSheetRoute* sheet = make();
  EXPECT_EQ(sheet->accessibleName(), QStringLiteral("Close"));
  EXPECT_EQ(sheet->content()->accessibleName(), QStringLiteral("Dialog"));
  test::Reader reader(sheet->content(), [](ScopeWatcher&) {});
  EXPECT_EQ(SheetProvider::typeOf(*reader.watcher), SheetType::bottomSheet);
  const auto* corners = SheetCornersScope::maybeOf(*reader.watcher);
  ASSERT_TRUE(corners);
  // Collapsed on a display without corner radii: 28 all round.
  EXPECT_EQ((*corners)->value(), (SheetCorners{28, 28, 28, 28}));
  const auto* slot = SheetDismissScope::maybeOf(*reader.watcher);
  ASSERT_TRUE(slot);
  int asked = 0;
  (*slot)->setValue(SheetDismissHandler([&asked]() -> QCoro::Task<> {
    ++asked;
    co_return;
  }));
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 100));
  frames.clock.advance(1s);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(dismissed) << "the handler did not pop the sheet";
  EXPECT_EQ(sheet->barrierColorNow(), Theme::colorSchemeOf(*reader.watcher).barrierColor());
}

TEST_F(SnapSheetTest, AReleaseThatDismissesAsksThePagesHandlerAndTheSheetSpringsBackUnlessItCloses) {
  SnapSheetRoute* sheet = make();
  test::Reader reader(sheet->content(), [](ScopeWatcher&) {});
  int asked = 0;
  (*SheetDismissScope::maybeOf(*reader.watcher))->setValue(SheetDismissHandler([&asked]() -> QCoro::Task<> {
    ++asked;
    co_return;
  }));
  QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(200, 400));
  for (int y = 420; y <= 780; y += 40) {
    frames.clock.advance(16ms);
    QTest::mouseMove(sheet, QPoint(200, y));
  }
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(200, 780));
  EXPECT_EQ(asked, 1);
  frames.clock.advance(1s);
  EXPECT_FALSE(dismissed);
  EXPECT_NEAR(sheet->cardRect().top(), 350, 1e-6) << "back on its lowest detent, fully shown";

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(sheet, &escape);
  frames.clock.advance(1s);
  EXPECT_TRUE(dismissed) << "Escape closes it";
}

TEST_F(SnapSheetTest, ASheetAboveCoversTheOneBelowAndItsBarrierIsLighter) {
  SnapSheetRoute* below = make();
  below->model().settleTo(1, 0);
  frames.clock.advance(1s);
  const QRectF alone = below->cardRect();
  auto* above = new SnapSheetRoute(new QWidget, {}, &window, &frames.frames);
  above->setGeometry(0, 0, 400, 800);
  above->setCoveredSheet(below);
  above->show();
  above->open();
  frames.clock.advance(1s);
  above->model().settleTo(1, 0);
  frames.clock.advance(1s);
  // Fully covered by an expanded sheet: 7.96 % smaller and 10 higher.
  EXPECT_NEAR(below->cardRect().width(), 400 * (1 - 0.0796), 1e-6);
  EXPECT_NEAR(below->cardRect().top(), alone.top() - 10, 1e-6);
  EXPECT_EQ(above->barrierColorNow().alpha(), int(std::lround(below->barrierColorNow().alpha() * 0.6)));

  above->dismiss();
  frames.clock.advance(1s);
  EXPECT_EQ(below->coverProgress(), 0);
  EXPECT_EQ(below->cardRect(), alone) << "it regains its full size";
}

// Counts how often a widget is resized or asks for its layout again.
class LayoutCount final : public QObject {
 public:
  explicit LayoutCount(QWidget* watched) { watched->installEventFilter(this); }
  int resizes = 0;
  int layouts = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) ++resizes;
    if (event->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }
};

TEST_F(SnapSheetTest, OpeningAndBeingCoveredMoveTheContentWithoutLayingItOutAgain) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  for (int i = 0; i < 4; ++i) column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
  auto* below = new SnapSheetRoute(content, {}, &window, &frames.frames);
  below->setGeometry(0, 0, 400, 800);
  test::showOffscreen(window, {400, 800});
  below->open();
  frames.clock.advance(16ms);
  test::settle();
  LayoutCount count(content);
  const auto step = [&](int frameCount) {
    for (int i = 0; i < frameCount; ++i) {
      frames.clock.advance(16ms);
      test::settle();
    }
  };
  const int startTop = content->y();
  const double startWidth = below->cardRect().width();
  step(40);
  EXPECT_LT(content->y(), startTop) << "the content rose with the sheet";
  EXPECT_LT(below->cardRect().width(), startWidth) << "the card drew in its sides while opening";
  EXPECT_EQ(count.resizes, 0) << "opening";
  EXPECT_EQ(count.layouts, 0) << "opening";

  auto* above = new SnapSheetRoute(new QWidget, {}, &window, &frames.frames);
  above->setGeometry(0, 0, 400, 800);
  above->setCoveredSheet(below);
  below->model().settleTo(1, 0);
  step(60);
  count.resizes = count.layouts = 0;
  above->show();
  above->open();
  step(20);
  above->model().settleTo(1, 0);
  step(60);
  EXPECT_NEAR(below->cardRect().width(), 400 * (1 - 0.0796), 1e-6) << "covered";
  EXPECT_EQ(count.resizes, 0) << "covered";
  EXPECT_EQ(count.layouts, 0) << "covered";
  // Only the card shows the content: its rounded corners and the edges it drew in clip it.
  const QRectF card = below->cardRect().translated(0, -content->y());
  EXPECT_TRUE(content->mask().contains(card.center().toPoint()));
  EXPECT_FALSE(content->mask().contains(card.topLeft().toPoint() + QPoint(1, 1))) << "a rounded corner";
  EXPECT_FALSE(content->mask().contains(QPoint(2, int(card.center().y())))) << "beside the narrowed card";
}

TEST_F(SnapSheetTest, TheOpenerCoversTheSheetAlreadyShownAndRemovesItsSheetOnceClosed) {
  test::showOffscreen(window, {400, 800});
  int closed = 0;
  SnapSheetRoute* first = showSnapSheet(&window, new QWidget, {}, [&] { ++closed; });
  frames.clock.advance(1s);
  QPointer<SnapSheetRoute> second = showSnapSheet(&window, new QWidget, {}, [&] { ++closed; });
  frames.clock.advance(1s);
  EXPECT_EQ(second->coveredSheet(), first);
  EXPECT_EQ(second->geometry(), window.rect());
  second->model().rest(1);
  EXPECT_EQ(first->coverProgress(), 1);
  second->dismiss();
  frames.clock.advance(1s);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(first->coverProgress(), 0);
}

// A plain scroll area of 40 rows, 50 each, inside the sheet.
QScrollArea* scrollingPage(SnapSheetRoute* sheet) {
  auto* area = qobject_cast<QScrollArea*>(sheet->content());
  auto* rows = new QWidget;
  rows->setFixedSize(380, 2000);
  area->setWidget(rows);
  test::Reader reader(area, [](ScopeWatcher&) {});
  const CreateSheetScrollController* create = SheetScrollScope::maybeOf(*reader.watcher);
  coupleScrollArea(area, (*create)(0));
  return area;
}

TEST_F(SnapSheetTest, TheWheelOverABoundScrollAreaStepsTheSheetUntilExpandedThenScrolls) {
  SnapSheetRoute* sheet = make(new QScrollArea);
  QScrollArea* area = scrollingPage(sheet);
  const auto wheel = [&](int dy) {
    QWheelEvent event(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &event);
    frames.clock.advance(1s);
  };
  auto controller = sheet->createScrollController();
  std::vector<bool> heard;
  const korvel::Subscription expansion = controller->addExpandedListener([&](bool e) { heard.push_back(e); });
  EXPECT_FALSE(controller->expanded());
  wheel(-120);  // down at the top of a collapsed sheet: the sheet rises, the list stays
  EXPECT_TRUE(sheet->model().expanded().value());
  EXPECT_TRUE(controller->expanded());
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  wheel(-120);  // expanded: the list scrolls
  EXPECT_GT(area->verticalScrollBar()->value(), 0);
  wheel(120);   // up with room: the list scrolls back
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(sheet->model().expanded().value());
  wheel(120);   // up at the top of an expanded sheet: one detent down
  EXPECT_FALSE(sheet->model().expanded().value());
}

TEST_F(SnapSheetTest, ADragOnABoundScrollAreaRaisesTheSheetFirstAndAHeldScrollbarKeepsItStill) {
  SnapSheetRoute* sheet = make(new QScrollArea);
  QScrollArea* area = scrollingPage(sheet);
  QWidget* port = area->viewport();
  // The finger moves on the screen while the list under it moves with the sheet.
  const auto finger = [&](QEvent::Type type, double y) {
    test::sendMouse(port, type, port->mapFromGlobal(window.mapToGlobal(QPointF(50, y))));
  };
  finger(QEvent::MouseButtonPress, 700);
  // About 280 of the 360 up raise the collapsed (4 % narrower) sheet to its top detent; the
  // rest scrolls the list.
  for (int y = 690; y >= 330; y -= 10) finger(QEvent::MouseMove, y);
  finger(QEvent::MouseButtonRelease, 330);
  frames.clock.advance(1s);
  EXPECT_TRUE(sheet->model().expanded().value());
  EXPECT_GT(area->verticalScrollBar()->value(), 60);
  EXPECT_LT(area->verticalScrollBar()->value(), 90);

  // A downward drag that starts with the list scrolled never pulls the sheet down.
  finger(QEvent::MouseButtonPress, 300);
  for (int y = 310; y <= 600; y += 10) finger(QEvent::MouseMove, y);
  finger(QEvent::MouseButtonRelease, 600);
  frames.clock.advance(1s);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(sheet->model().expanded().value());

  // The thumb held: the wheel scrolls the list, even at its top.
  area->verticalScrollBar()->setValue(0);
  test::sendMouse(area->verticalScrollBar(), QEvent::MouseButtonPress, {2, 2});
  QWheelEvent up(QPointF(10, 10), port->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(port, &up);
  frames.clock.advance(1s);
  EXPECT_TRUE(sheet->model().expanded().value());
}

TEST(MenuLabelWidthTest, MeasuresTheUnwrappedWidthOnce) {
  QFont font(QStringLiteral("DejaVu Sans"), 12);
  const double one = measureMenuLabelWidth(QStringLiteral("A label long enough to wrap in a narrow menu"), font);
  EXPECT_GT(one, measureMenuLabelWidth(QStringLiteral("A label"), font));
  EXPECT_DOUBLE_EQ(measureMenuLabelWidth(QStringLiteral("A label long enough to wrap in a narrow menu"), font), one);
  EXPECT_GE(measureMenuLabelWidth(QStringLiteral("A label"), font, true), measureMenuLabelWidth(QStringLiteral("A label"), font));
}

}  // namespace
}  // namespace brisel
