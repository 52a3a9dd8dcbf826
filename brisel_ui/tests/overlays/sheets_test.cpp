#include "brisel_ui/overlays/sheets.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/gallery/sheets_page.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/overlays/snap_sheet_model.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class SheetsTest : public ::testing::Test {
 protected:
  test::ManualFrames frames;
  QWidget window;

  SheetsTest() { test::showOffscreen(window, {1200, 900}); }

  void run(std::chrono::milliseconds span) {
    frames.clock.advance(0ms);
    for (auto t = 0ms; t < span; t += 16ms) frames.clock.advance(16ms);
  }
  void tap(QWidget* w, QPointF at) {
    test::sendMouse(w, QEvent::MouseButtonPress, at);
    test::sendMouse(w, QEvent::MouseButtonRelease, at);
  }
};

// Content that reads what its sheet hands down.
class SheetContent : public QWidget {
 public:
  SheetContent() : watcher(new ScopeWatcher(this, [this] { read(); })) {}
  void read() {
    type = SheetProvider::typeOf(*watcher);
    if (auto* slot = SheetDismissScope::maybeOf(*watcher)) dismissSlot = *slot;
  }
  QSize sizeHint() const override { return {200, 300}; }

  ScopeWatcher* watcher;
  std::optional<SheetType> type;
  std::shared_ptr<SheetDismissNotifier> dismissSlot;
};

TEST_F(SheetsTest, SideSheetSlidesInFromTheRightAndCoversItsWidth) {
  struct Case {
    int width;
    QRectF panel;
  };
  for (const Case& c : {Case{1000, {600, 0, 400, 700}}, Case{300, {0, 0, 300, 700}}}) {
    SideSheet sheet(&window);
    sheet.resize(c.width, 700);
    sheet.show();
    EXPECT_FALSE(sheet.panel()->isVisibleTo(&sheet)) << "closed: off the right edge";
    sheet.open();
    run(100ms);
    EXPECT_GT(sheet.panelRect().left(), c.panel.left());
    run(120ms);
    EXPECT_EQ(sheet.value(), 1);
    EXPECT_EQ(sheet.panelRect(), c.panel) << c.width;
    EXPECT_EQ(sheet.occupiedInsets(), QMarginsF(0, 0, c.panel.width(), 0));
    EXPECT_EQ(sheet.accessibleName(), QStringLiteral("Close")) << "the barrier";
    EXPECT_EQ(sheet.panel()->accessibleName(), QStringLiteral("Dialog"));
  }
}

TEST_F(SheetsTest, TheSideSheetFollowsADragBackLinearlyAndClosesOrReturnsByTheProjectedOffset) {
  struct Case {
    double to;            // where the finger stops, from the panel's left edge (panel 400 wide)
    double lastStep;      // the last move's length in 16 ms: the release velocity
    bool closes;
  };
  // 40 % at rest returns; 20 % flung at 1250 px/s closes (80 + 437.5 ≥ 186.6).
  for (const Case& c : {Case{160, 0, false}, Case{80, 20, true}}) {
    SideSheet sheet(&window);
    sheet.resize(1000, 700);
    sheet.show();
    bool closed = false;
    sheet.setOnClosed([&] { closed = true; });
    sheet.open();
    run(300ms);
    QWidget* panel = sheet.panel();
    const auto at = [&](double x) { return panel->mapFromGlobal(sheet.mapToGlobal(QPointF(x, 300))); };
    test::sendMouse(panel, QEvent::MouseButtonPress, at(620));
    double x = 620;
    for (; x < 600 + c.to - c.lastStep; x += 10) {
      frames.clock.advance(16ms);
      test::sendMouse(panel, QEvent::MouseMove, at(x));
    }
    frames.clock.advance(16ms);
    test::sendMouse(panel, QEvent::MouseMove, at(600 + c.to - c.lastStep));
    if (c.lastStep == 0) run(300ms);  // the follower catches up and the finger rests
    frames.clock.advance(16ms);
    test::sendMouse(panel, QEvent::MouseMove, at(600 + c.to));
    if (c.lastStep == 0) run(300ms);
    EXPECT_TRUE(sheet.gestureActive());
    // Linear while dragged: the panel stands where the route value puts it.
    EXPECT_NEAR(sheet.panelRect().left(), 1000 - 400 * sheet.value(), 1) << c.to;
    test::sendMouse(panel, QEvent::MouseButtonRelease, at(600 + c.to));
    run(800ms);
    EXPECT_EQ(closed, c.closes) << c.to;
    EXPECT_FALSE(sheet.gestureActive());
    if (!c.closes) {
      EXPECT_EQ(sheet.panelRect(), QRectF(600, 0, 400, 700));
    }
  }
}

TEST_F(SheetsTest, ABarrierTapClosesTheSheetUnlessThePageHandlesTheDismissal) {
  for (const bool handled : {false, true}) {
    SideSheet side(&window);
    FormSheetRoute form(&window);
    for (QWidget* sheet : std::vector<QWidget*>{&side, &form}) {
      sheet->resize(1000, 800);
      sheet->show();
      auto* content = new SheetContent;
      int closed = 0;
      int handlerRuns = 0;
      if (auto* s = dynamic_cast<SideSheet*>(sheet)) {
        s->setContent(content);
        s->setOnClosed([&] { ++closed; });
        s->open();
      } else {
        auto* f = static_cast<FormSheetRoute*>(sheet);
        f->setContent(content);
        f->setOnClosed([&] { ++closed; });
        f->open();
      }
      test::settle();
      content->read();
      ASSERT_TRUE(content->dismissSlot);
      EXPECT_EQ(content->type, sheet == &side ? SheetType::sideSheet : SheetType::formSheet);
      if (handled) content->dismissSlot->setValue(SheetDismissHandler([&]() -> QCoro::Task<> {
          ++handlerRuns;
          co_return;
        }));
      run(500ms);
      // A tap on the panel or card itself dismisses nothing.
      tap(sheet, content->mapTo(sheet, QPoint(10, 10)));
      tap(sheet, QPointF(5, 5));
      run(500ms);
      EXPECT_EQ(closed, handled ? 0 : 1) << handled;
      EXPECT_EQ(handlerRuns, handled ? 1 : 0) << handled;
    }
  }
}

TEST_F(SheetsTest, FormSheetCardFitsItsContentWithinTheBoundsAndTakesTheElevatedPageLevelColour) {
  FormSheetRoute sheet(&window);
  sheet.resize(1200, 900);
  sheet.show();
  auto* content = new SheetContent;
  sheet.setContent(content);
  sheet.open();
  run(500ms);
  EXPECT_EQ(sheet.cardRect(), QRectF(380, 300, 440, 300));
  sheet.resize(400, 300);
  EXPECT_EQ(sheet.cardRect(), QRectF(40, 40, 320, 220));
  sheet.setBottomInset(100);
  EXPECT_EQ(sheet.cardRect(), QRectF(40, 40, 320, 120)) << "the keyboard lifts the bottom margin";

  sheet.setBottomInset(0);
  sheet.resize(1200, 900);
  const QImage picture = sheet.grab().toImage();
  const Color expected =
      ThemeData::elevated(ThemeData::fallback())->colorScheme().surfaceForLevel(SurfaceLevel::page);
  EXPECT_EQ(picture.pixelColor(600, 450).rgb(), expected.toQColor().rgb());
}

TEST_F(SheetsTest, TheFormCardScalesInFromItsPictureAndClosingKeepsTheScaleItHad) {
  FormSheetRoute sheet(&window);
  sheet.resize(1200, 900);
  sheet.show();
  sheet.setContent(new SheetContent);
  sheet.open();
  run(0ms);
  EXPECT_NEAR(sheet.cardScale(), 1.2, 0.05);
  EXPECT_FALSE(sheet.card()->isVisible()) << "its picture moves, not the live card";
  run(100ms);
  const double midway = sheet.cardScale();
  EXPECT_GT(midway, 1.0);
  EXPECT_LT(midway, 1.2);
  sheet.close();
  run(100ms);
  EXPECT_DOUBLE_EQ(sheet.cardScale(), midway) << "a closing card only fades";
  sheet.open();
  run(600ms);
  EXPECT_DOUBLE_EQ(sheet.cardScale(), 1.0);
  EXPECT_TRUE(sheet.card()->isVisible()) << "at rest the live card is back";
}

TEST_F(SheetsTest, TheOverhangLiftFollowsTheSheetsOverhangAndStaysPutOutsideASheet) {
  QWidget outside(&window);
  auto* still = new SheetOverhangLift(&outside);
  still->setGeometry(0, 0, 200, 50);
  auto* stillBar = new QWidget;
  still->setChild(stillBar);
  test::settle();
  EXPECT_EQ(still->lift(), 0);
  EXPECT_EQ(stillBar->geometry(), QRect(0, 0, 200, 50));

  QWidget sheet(&window);
  auto first = std::make_shared<OverhangNotifier>(0.0);
  auto* scope = new SheetOverhangScope(&sheet, SheetOverhang{first, false});
  auto* lift = new SheetOverhangLift(&sheet);
  lift->setGeometry(0, 100, 200, 50);
  auto* bar = new QWidget;
  lift->setChild(bar);
  sheet.show();
  test::settle();
  first->setValue(12);
  EXPECT_EQ(bar->geometry(), QRect(0, -12, 200, 50)) << "lifted, and input follows the widget";
  EXPECT_EQ(lift->lift(), 12);

  // A new notifier takes over; the old one no longer moves the bar.
  auto second = std::make_shared<OverhangNotifier>(5.0);
  scope->setValue(SheetOverhang{second, false});
  test::settle();
  EXPECT_EQ(lift->lift(), 5);
  first->setValue(30);
  EXPECT_EQ(lift->lift(), 5);
}

TEST_F(SheetsTest, AHandleBodyPutsTheHandleOrAGapAboveTheContent) {
  for (const bool handle : {true, false}) {
    auto* content = new SheetContent;
    SheetHandleBody body(content, handle, &window);
    body.resize(300, 400);
    body.show();
    EXPECT_EQ(body.hasHandle(), handle);
    // 6 above a 4 px handle, or the plain 10 px gap: the content starts 10 down either way.
    const int top = 10;
    EXPECT_EQ(content->geometry(), QRect(0, top, 300, 400 - top - 10)) << handle;
    EXPECT_EQ(body.sizeHint(), QSize(200, top + 300 + 10)) << handle;
  }
}

TEST_F(SheetsTest, OpenersCoverTheWindowAndEscapeClosesAndRemovesTheSheet) {
  QWidget* inner = new QWidget(&window);
  int closed = 0;
  auto* form = dynamic_cast<FormSheetRoute*>(showSheet(inner, new SheetContent, [&] { ++closed; }));
  QPointer<FormSheetRoute> watched(form);
  EXPECT_EQ(form->parentWidget(), &window);
  EXPECT_EQ(form->geometry(), window.rect());
  run(500ms);
  window.resize(1000, 700);
  test::settle();
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1000, 700)) << "it follows the window";

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(form, &escape);
  run(500ms);
  EXPECT_EQ(closed, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());

  auto* side = dynamic_cast<SideSheet*>(showSideSheet(inner, new SheetContent));
  run(500ms);
  EXPECT_EQ(side->panelRect(), QRectF(600, 0, 400, 700));
}

// A window may hold the kit root among widgets of its own (a header, a frame): a sheet stands
// inside the root, under its theme, rather than on the bare window in the fallback look.
TEST_F(SheetsTest, SheetsOpenInsideTheKitRootAndReadItsTheme) {
  auto* root = new BriselApp(ThemeData::create({.brightness = Brightness::dark}), nullptr, &window);
  root->setGeometry(0, 40, 1200, 860);
  root->show();
  auto* page = new QWidget(root);
  for (const bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "snap sheet" : "form sheet");
    auto* view = mobile ? new ViewScope(root, ViewFacts{.size = {1200, 860}, .isMobile = true}) : nullptr;
    auto* content = new SheetContent;
    QWidget* sheet = showSheet(page, content);
    run(500ms);
    test::settle();
    EXPECT_EQ(sheet->parentWidget(), root);
    EXPECT_EQ(sheet->geometry(), root->rect());
    EXPECT_TRUE(Theme::dataOf(*content->watcher)->colorScheme().isDark());
    delete sheet;
    delete view;
  }
}

TEST_F(SheetsTest, OnAMobileViewTheSheetIsASnapSheetAndALayoutChangeMovesThePageToTheOtherKind) {
  auto* view = new ViewScope(&window, ViewFacts{.size = {1200, 900}, .isMobile = true});
  int closed = 0;
  QPointer<SheetContent> content = new SheetContent;
  auto* page = new QWidget(&window);
  auto* snap = dynamic_cast<SnapSheetRoute*>(showSheet(page, content, [&] { ++closed; }, {.detents = {0.5, 0.8}}));
  ASSERT_TRUE(snap);
  run(1000ms);
  test::settle();
  EXPECT_EQ(content->type, SheetType::bottomSheet);
  // Fitted: 300 of content is below the first detent (450), so both detents stand at 450.
  EXPECT_EQ(snap->model().extents(), (std::vector<double>{450, 450}));

  QPointer<SnapSheetRoute> old(snap);
  view->setFacts(ViewFacts{.size = {1200, 900}, .isMobile = false});
  test::settle();
  run(100ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  ASSERT_TRUE(content);
  auto* form = dynamic_cast<FormSheetRoute*>(content->parentWidget()->parentWidget()->parentWidget());
  ASSERT_TRUE(form) << "the same page, now on a form card";
  test::settle();
  EXPECT_EQ(content->type, SheetType::formSheet);
  EXPECT_EQ(closed, 0);
  form->close();
  run(600ms);
  EXPECT_EQ(closed, 1);
}

// The gallery's sheets page in a dark scheme: each sheet stands open over a page of its own.
class GallerySheetsTest : public SheetsTest {
 protected:
  GallerySheetsTest() {
    new Theme(&window, ThemeData::create({.brightness = Brightness::dark}));
    page = new gallery::SheetsPage(&window);
    page->setGeometry(window.rect());
    page->show();
    test::settle();
    side = childOfType<SideSheet>(page);
    form = childOfType<FormSheetRoute>(page);
  }
  // A click where the window would send it: to the widget under the point.
  void click(QPoint at) {
    QWidget* target = window.childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  }
  // Where a point of `sheet` is on the window's picture.
  QPoint onWindow(ModalSheet* sheet, QPointF at) { return sheet->mapTo(&window, at.toPoint()); }

  gallery::SheetsPage* page;
  SideSheet* side;
  FormSheetRoute* form;
};

TEST_F(GallerySheetsTest, ASheetClosedByItsBarrierOpensAgainFromItsPage) {
  for (ModalSheet* sheet : std::vector<ModalSheet*>{side, form}) {
    const QPoint barrier = sheet->mapTo(&window, QPoint(10, sheet->height() - 10));
    click(barrier);
    run(1s);
    EXPECT_FALSE(sheet->isVisible()) << "closed";
    click(barrier);
    run(1s);
    EXPECT_TRUE(sheet->isVisible()) << "open again";
    EXPECT_EQ(sheet->value(), 1);
  }
}

TEST_F(GallerySheetsTest, TheDarkFormCardIsRoundFromItsFirstFrameAndHasAnEdge) {
  const QPoint barrier = form->mapTo(&window, QPoint(10, form->height() - 10));
  click(barrier);
  run(1s);
  click(barrier);
  run(96ms);
  // The card comes in scaled up about its centre: its corner lies that much further out.
  const QRectF card = form->cardRect();
  const QPointF corner = card.center() + (card.topLeft() - card.center()) * form->cardScale() + QPointF(4, 4);
  QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixel(onWindow(form, corner)), shot.pixel(onWindow(form, QPointF(4, 4))))
      << "the corner of the moving card shows the veil, not the card";

  run(1s);
  shot = window.grab().toImage();
  const double y = card.center().y();
  const int edge = qGray(shot.pixel(onWindow(form, QPointF(card.left(), y))));
  EXPECT_GT(edge, qGray(shot.pixel(onWindow(form, QPointF(card.left() + 6, y)))) + 8) << "against the card";
  EXPECT_GT(edge, qGray(shot.pixel(onWindow(form, QPointF(card.left() - 6, y)))) + 8) << "against the dimmed page";
}

TEST_F(SheetsTest, ANestedPagedSheetWalksBackThroughItsPagesBeforeClosingTheSheet) {
  int closed = 0;
  auto* nested = new NestedPagedSheet(new QWidget);
  auto* form = dynamic_cast<FormSheetRoute*>(showSheet(&window, nested, [&] { ++closed; }));
  test::settle();
  run(500ms);
  nested->navigator()->push(new QWidget);
  run(600ms);
  ASSERT_EQ(nested->navigator()->depth(), 2);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(nested, &escape);
  run(600ms);
  EXPECT_EQ(nested->navigator()->depth(), 1);
  EXPECT_EQ(closed, 0);
  EXPECT_GT(form->value(), 0);
  QCoreApplication::sendEvent(nested, &escape);
  run(600ms);
  EXPECT_EQ(closed, 1);
}

TEST_F(SheetsTest, ABarrierTapAsksTheDismissHookWhetherTheInnerPagesCanGoBack) {
  auto* nested = new NestedPagedSheet(new QWidget);
  std::vector<bool> hooked;
  nested->setDismissHook([&hooked](bool canGoBack) -> QCoro::Task<> {
    hooked.push_back(canGoBack);
    co_return;
  });
  auto* side = dynamic_cast<SideSheet*>(showSideSheet(&window, nested));
  test::settle();
  run(500ms);
  tap(side, QPointF(5, 5));
  nested->navigator()->push(new QWidget);
  run(600ms);
  tap(side, QPointF(5, 5));
  EXPECT_EQ(hooked, (std::vector<bool>{false, true}));
  EXPECT_EQ(side->value(), 1) << "the hook decides; the sheet stays";
}

class BackLayers : public ::testing::Test {
 protected:
  test::ManualFrames frames;
  QWidget* home = new QWidget;
  Navigator navigator{home};
  std::vector<std::string> exits;

  BackLayers() { test::showOffscreen(navigator); }

  std::unique_ptr<BackLayerScope> layer(QWidget* host, std::string name) {
    return std::make_unique<BackLayerScope>(host, [this, name] { exits.push_back(name); });
  }
  void finish() {
    frames.clock.advance(0ms);
    navigator.finishTransition();
    test::settle();
  }
};

TEST_F(BackLayers, BackClosesTheInnermostLayerFirstThenReachesTheGuard) {
  auto* page = new QWidget;
  auto* field = new QWidget(page);
  int asked = 0;
  new PopGuard(page, [&](std::function<void(bool)> answer) {
    ++asked;
    answer(true);
  });
  navigator.push(page);
  finish();
  auto search = layer(page, "search");
  test::settle();
  auto edit = layer(field, "edit");
  EXPECT_FALSE(edit->holds()) << "a layer takes hold on the next turn";
  test::settle();
  ASSERT_TRUE(edit->holds());

  EXPECT_TRUE(navigator.maybePop());
  EXPECT_EQ(exits, (std::vector<std::string>{"edit"}));
  EXPECT_EQ(navigator.depth(), 2);
  EXPECT_TRUE(navigator.maybePop());
  EXPECT_EQ(exits, (std::vector<std::string>{"edit", "search"}));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(navigator.maybePop());
  EXPECT_EQ(asked, 1);
  finish();
  EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(BackLayers, TheHomePageLayerClosesAndARemovedLayerNeverExits) {
  auto search = layer(home, "search");
  test::settle();
  EXPECT_TRUE(navigator.maybePop());
  EXPECT_EQ(exits, (std::vector<std::string>{"search"}));
  EXPECT_FALSE(navigator.maybePop());

  auto edit = layer(home, "edit");
  test::settle();
  edit.reset();
  EXPECT_FALSE(navigator.maybePop());
  EXPECT_EQ(exits.size(), 1u);
}

TEST_F(BackLayers, AnInactivePageClosesItsLayerAfterTheTurn) {
  auto* activity = new PageActivityScope(&navigator, true);
  auto search = layer(home, "search");
  test::settle();
  ASSERT_TRUE(search->holds());
  activity->setValue(false);
  test::settle();
  EXPECT_EQ(exits, (std::vector<std::string>{"search"}));
  EXPECT_FALSE(search->holds());
}

}  // namespace
}  // namespace brisel
