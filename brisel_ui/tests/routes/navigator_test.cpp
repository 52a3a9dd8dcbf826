#include "brisel_ui/routes/navigator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "brisel_ui/routes/route_motion_hold.h"
#include "brisel_ui/navigation/bar_item_presence.h"
#include "brisel_ui/routes/open_container.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "platform/async/microtask.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

struct NavigatorFixture : ::testing::Test {
  test::ManualFrames frames;
  QWidget window;
  Navigator* navigator = new Navigator(new QWidget, &window);
  NavigatorFixture() {
    navigator->setGeometry(0, 0, 600, 400);
    test::showOffscreen(window, {600, 400});
  }
  void runFrames(std::chrono::milliseconds span = 1500ms) {
    for (auto t = 0ms; t < span; t += 16ms) frames.clock.advance(16ms);
  }
  QWidget* pushPage(RouteKind kind = RouteKind::card) {
    auto* page = new QWidget;
    navigator->push(page, kind);
    runFrames();
    return page;
  }
};

TEST_F(NavigatorFixture, PushAndPopRunTheirSpringsAndLeaveOnePageShown) {
  QWidget* home = navigator->currentPage();
  QPointer<QWidget> page = new QWidget;
  navigator->push(page, RouteKind::card);
  EXPECT_TRUE(navigator->isMoving());
  EXPECT_FALSE(page->isVisible()) << "a moving page is drawn from its picture";
  frames.clock.advance(16ms);
  const double early = navigator->transitionValue();
  EXPECT_GT(early, 0) << "the first frame already moves";
  EXPECT_LT(early, 1);
  runFrames();
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(home->isVisible());
  ASSERT_TRUE(navigator->pop());
  EXPECT_TRUE(navigator->transitionReverses());
  runFrames();
  test::settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_TRUE(page.isNull());
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(navigator->pop()) << "the home page stays";
}

TEST_F(NavigatorFixture, AClickEndsATransitionAtOnceWhereItWasGoing) {
  auto* page = new QWidget;
  navigator->push(page, RouteKind::container);
  frames.clock.advance(48ms);
  ASSERT_TRUE(navigator->isMoving());
  QTest::mouseClick(navigator, Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_EQ(navigator->currentPage(), page);
  EXPECT_TRUE(page->isVisible());
  // And while closing: the page is gone at once.
  navigator->pop();
  frames.clock.advance(32ms);
  QTest::keyClick(navigator, Qt::Key_A);
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorFixture, PoppingDuringTheEntranceKeepsItsVelocity) {
  navigator->push(new QWidget, RouteKind::card);
  frames.clock.advance(64ms);
  const double before = navigator->transitionValue();
  navigator->pop();
  frames.clock.advance(16ms);
  EXPECT_GT(navigator->transitionValue(), before) << "the entrance's velocity carries on for a moment";
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorFixture, DragBackPopsOrReturnsByTheProjectedOffset) {
  struct Case {
    double offset;
    double velocity;
    int depth;
  };
  for (const Case c : {Case{240, 0, 2}, Case{120, 1000, 1}, Case{400, 0, 1}, Case{-200, 0, 2}}) {
    pushPage();
    ASSERT_EQ(navigator->depth(), 2);
    ASSERT_TRUE(navigator->startDrag({100, 100}));
    EXPECT_TRUE(navigator->userGestureInProgress());
    navigator->updateDrag({c.offset, 0});
    runFrames(200ms);
    if (c.offset > 0) EXPECT_NEAR(navigator->transitionValue(), 1 - c.offset / 600, 0.01);
    else EXPECT_DOUBLE_EQ(navigator->transitionValue(), 0.999999) << "pulled the wrong way";
    navigator->endDrag({c.velocity, 0});
    runFrames();
    EXPECT_EQ(navigator->depth(), c.depth) << c.offset << " at " << c.velocity;
    EXPECT_FALSE(navigator->isMoving());
    EXPECT_FALSE(navigator->userGestureInProgress());
    while (navigator->depth() > 1) {
      navigator->pop();
      runFrames();
    }
  }
}

TEST_F(NavigatorFixture, RightToLeftTheMouseDragsThePageBackTowardsTheLeft) {
  navigator->setLayoutDirection(Qt::RightToLeft);
  QWidget* page = pushPage();
  // Towards the right is against the closing direction: no drag.
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseMove(page, QPoint(400, 200));
  EXPECT_FALSE(navigator->userGestureInProgress());
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(400, 200));
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(500, 200));
  for (int x = 480; x >= 100; x -= 20) QTest::mouseMove(page, QPoint(x, 200), 5);
  EXPECT_TRUE(navigator->userGestureInProgress());
  runFrames(200ms);
  EXPECT_LT(navigator->transitionValue(), 0.5);
  QTest::mouseRelease(navigator, Qt::LeftButton, {}, QPoint(100, 200));
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);
}

// A rightward mouse drag on a pushed page: a control under the pointer keeps the drag, and
// only a drag on the page's empty area takes the page back.
struct DragOnPage {
  QWidget* target;   // what the pointer presses
  QPoint at;         // where, in the target
  std::function<bool()> moved;  // the control followed the drag
};
struct DragOnPageCase {
  const char* name;
  std::function<DragOnPage(QWidget* page)> place;
};

TEST_F(NavigatorFixture, AControlUnderThePointerKeepsItsDragAndTheEmptyAreaDragsThePage) {
  const DragOnPageCase cases[] = {
      {"slider",
       [](QWidget* page) {
         auto* slider = new Slider(page);
         slider->setGeometry(20, 40, 400, 48);
         slider->setValue(0.1);
         slider->setOnChanged([slider](double v) { slider->setValue(v); });
         return DragOnPage{slider, QPoint(40, 24), [slider] { return slider->value() > 0.3; }};
       }},
      {"text field",
       [](QWidget* page) {
         auto* field = new TextField(page);
         field->setGeometry(20, 120, 400, 56);
         field->setText(QStringLiteral("a line long enough to select across with the mouse"));
         QWidget* editor = field->editor();
         return DragOnPage{editor, QPoint(4, editor->height() / 2),
                           [field] { return !field->selectedText().isEmpty(); }};
       }},
      {"switch",
       [](QWidget* page) {
         auto* toggle = new Switch(page);
         toggle->setGeometry(20, 220, 52, 32);
         auto on = std::make_shared<bool>(false);
         toggle->setOnChanged([toggle, on](bool value) {
           *on = value;
           toggle->setValue(value);
         });
         return DragOnPage{toggle, QPoint(16, 16), [on] { return *on; }};
       }},
  };
  for (const DragOnPageCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* page = new QWidget;
    const DragOnPage drag = c.place(page);
    navigator->push(page, RouteKind::card);
    runFrames();
    ASSERT_TRUE(drag.target->isVisible());
    QTest::mousePress(drag.target, Qt::LeftButton, {}, drag.at);
    for (int dx = 10; dx <= 200; dx += 10) {
      QTest::mouseMove(drag.target, drag.at + QPoint(dx, 0), 5);
      runFrames(16ms);
    }
    EXPECT_FALSE(navigator->userGestureInProgress()) << "the control keeps the drag";
    EXPECT_EQ(navigator->transitionValue(), 1) << "the page stays where it is";
    QTest::mouseRelease(drag.target, Qt::LeftButton, {}, drag.at + QPoint(200, 0));
    runFrames();
    EXPECT_TRUE(drag.moved()) << "the control followed the drag";
    EXPECT_EQ(navigator->depth(), 2);
    // The same drag on the page's empty area takes the page back.
    const QPoint empty(300, 330);
    ASSERT_EQ(page->childAt(empty), nullptr);
    QTest::mousePress(page, Qt::LeftButton, {}, empty);
    for (int dx = 20; dx <= 300; dx += 20) QTest::mouseMove(page, empty + QPoint(dx, 0), 5);
    EXPECT_TRUE(navigator->userGestureInProgress());
    runFrames(200ms);
    EXPECT_LT(navigator->transitionValue(), 0.7);
    QTest::mouseRelease(page, Qt::LeftButton, {}, empty + QPoint(300, 0));
    runFrames();
    test::settle();
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(NavigatorFixture, OpenContainerClosesByADownwardDragPastItsDismissalDistance) {
  auto* card = new QWidget(navigator->currentPage());
  card->setGeometry(40, 100, 300, 60);
  card->show();
  for (const auto& [down, depth] : {std::pair{100.0, 2}, std::pair{200.0, 1}}) {
    navigator->openContainer(new QWidget, card, 12);
    runFrames();
    ASSERT_EQ(navigator->depth(), 2);
    ASSERT_TRUE(navigator->startDrag({300, 200}, DragAxis::vertical));
    EXPECT_LT(navigator->transitionValue(), 1);
    navigator->updateDrag({0, down});
    runFrames(300ms);
    navigator->endDrag({});
    runFrames(3000ms);
    EXPECT_EQ(navigator->depth(), depth) << down;
    EXPECT_FALSE(navigator->isMoving());
    if (navigator->depth() > 1) navigator->pop();
    runFrames();
  }
  // A card that is not on the current page opens a plain card page.
  navigator->push(new QWidget, RouteKind::card);
  runFrames();
  navigator->openContainer(new QWidget, card, 12);
  EXPECT_EQ(navigator->depth(), 3);
}

TEST_F(NavigatorFixture, AnOpenContainerGrowsItsCardIntoThePageAndHandsOnTheValueItClosedWith) {
  std::function<void()> openAction;
  OpenContainer::Close close;
  auto* container = new OpenContainer(
      [&](std::function<void()> open) {
        openAction = std::move(open);
        return new QWidget;
      },
      [&](OpenContainer::Close c) {
        close = std::move(c);
        return new QWidget;
      },
      navigator->currentPage());
  container->setClosedRadius(12);
  container->setGeometry(40, 100, 300, 60);
  container->show();
  std::vector<QVariant> results;
  container->setOnClosed([&](QVariant result) { results.push_back(result); });
  // The closed card: the content on a clear, flat surface of the card's shape.
  ASSERT_NE(container->closedChild(), nullptr);
  EXPECT_TRUE(container->closedSurface()->isAncestorOf(container->closedChild()));
  EXPECT_EQ(container->closedSurface()->color(), Color(0x00000000));

  const auto settleAll = [&] {
    runFrames();
    test::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  openAction();
  EXPECT_TRUE(container->isOpen());
  openAction();
  EXPECT_EQ(navigator->depth(), 2) << "an open container does not open twice";
  settleAll();
  close(QVariant(7));
  settleAll();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_FALSE(container->isOpen());
  EXPECT_EQ(results, std::vector<QVariant>{QVariant(7)});

  // Left another way, the page reports no value; the plain card push works the same.
  container->setTransition(OpenContainerTransition::push);
  container->open();
  settleAll();
  navigator->pop();
  settleAll();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1].isValid());
}

TEST_F(NavigatorFixture, APopGuardAsksBeforeThePageIsLeftAndBlocksDragBack) {
  QWidget* page = pushPage();
  std::function<void(bool)> answer;
  int after = 0;
  new PopGuard(page, [&](std::function<void(bool)> a) { answer = std::move(a); }, [&] { ++after; });
  EXPECT_FALSE(navigator->startDrag({100, 100})) << "a guarded page is not dragged away";
  EXPECT_TRUE(navigator->maybePop());
  ASSERT_TRUE(answer);
  answer(false);
  runFrames();
  EXPECT_EQ(navigator->depth(), 2);
  navigator->maybePop();
  answer(true);
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(after, 1);
  // A guard without a question never keeps a page.
  new PopGuard(pushPage());
  EXPECT_TRUE(navigator->maybePop());
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_FALSE(navigator->maybePop());
}

TEST_F(NavigatorFixture, OtherChildrenOfAPageAreNeitherGuardsNorHolds) {
  auto* page = new QWidget;
  new QObject(page);
  new QWidget(page);
  navigator->push(page, RouteKind::card);
  frames.clock.advance(16ms);
  EXPECT_GT(navigator->transitionValue(), 0) << "no hold keeps the entrance back";
  runFrames();
  ASSERT_TRUE(navigator->startDrag({100, 100})) << "no guard blocks dragging back";
  navigator->updateDrag({400, 0});
  navigator->endDrag({0, 0});
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorFixture, ListenersHearMotionAndSettledWaitersRunAtItsEnd) {
  int changes = 0;
  int settled = 0;
  const korvel::Subscription listening = navigator->addMotionListener([&] { ++changes; });
  navigator->whenSettled([&] { ++settled; });
  EXPECT_EQ(settled, 1) << "nothing moves: at once";
  navigator->push(new QWidget, RouteKind::fade);
  navigator->whenSettled([&] { ++settled; });
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(settled, 1);
  runFrames();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(settled, 2);
}

TEST_F(NavigatorFixture, WithoutAMobileViewAPlainPushFades) {
  navigator->push(new QWidget);
  frames.clock.advance(16ms);
  const double first = navigator->transitionValue();
  frames.clock.advance(16ms);
  EXPECT_NEAR(navigator->transitionValue() - first, 0.016 / 0.2, 1e-6) << "a linear 200 ms fade";
}

// A route with its own transition runs its value over its own durations and draws its page by
// its look; under reduced motion it comes and goes at once.
TEST_F(NavigatorFixture, ARouteWithItsOwnTransitionRunsAndDrawsByIt) {
  const auto look = [](double value, bool) { return PageTransition::Look{value, 0.5 * (1 - value)}; };
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  page->setPalette(palette);
  navigator->push(page, PageTransition{.forward = 400ms, .reverse = 100ms, .look = look});
  EXPECT_EQ(navigator->routeKindAt(1), RouteKind::fade);
  frames.clock.advance(16ms);
  const double first = navigator->transitionValue();
  frames.clock.advance(16ms);
  EXPECT_NEAR(navigator->transitionValue() - first, 0.016 / 0.4, 1e-6) << "linear over its own 400 ms";
  navigator->holdTransitionAt(0.5);
  QImage frame(navigator->size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  {
    QPainter painter(&frame);
    navigator->paintTransition(painter);
  }
  // Half faded, and a quarter of the height down: the top quarter shows no page at all.
  const int below = qBlue(frame.pixel(300, 5));
  EXPECT_EQ(qBlue(frame.pixel(300, 95)), below);
  EXPECT_NEAR(qBlue(frame.pixel(300, 105)), (below + 255) / 2, 4);
  navigator->finishTransition();
  ASSERT_TRUE(navigator->pop());
  frames.clock.advance(16ms);
  const double leaving = navigator->transitionValue();
  frames.clock.advance(16ms);
  EXPECT_NEAR(leaving - navigator->transitionValue(), 0.016 / 0.1, 1e-6) << "out over its own 100 ms";
  runFrames();
  EXPECT_EQ(navigator->depth(), 1);

  frames.frames.setReducedMotion(true);
  auto* still = new QWidget;
  navigator->push(still, PageTransition{.forward = 400ms, .reverse = 100ms, .look = look});
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_TRUE(still->isVisible()) << "shown at once";
  ASSERT_TRUE(navigator->pop());
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_EQ(navigator->depth(), 1);
  frames.frames.setReducedMotion(false);
}

// Inside a sheet a page comes in as a card on the wide layout too; a builder without a page
// pushes nothing.
TEST_F(NavigatorFixture, APagedSheetRouteIsACardOnEveryLayout) {
  auto* sheet = new SheetPagesNavigator(new QWidget, navigator->currentPage());
  sheet->setGeometry(0, 0, 400, 300);
  sheet->push(PagedSheetRoute([] { return nullptr; }));
  EXPECT_EQ(sheet->depth(), 1);
  auto* page = new QWidget;
  sheet->push(PagedSheetRoute([page] { return page; }));
  runFrames();
  EXPECT_EQ(sheet->depth(), 2);
  EXPECT_EQ(sheet->currentPage(), page);
  EXPECT_EQ(sheet->routeKindAt(1), RouteKind::card);
  EXPECT_EQ(navigator->depth(), 1);
}

// What a pushed sheet page ended with: nothing yet while the wait runs, then its result.
using SheetPageResult = std::shared_ptr<std::optional<QVariant>>;
QCoro::Task<> keepResult(QCoro::Task<QVariant> waiting, SheetPageResult into) { *into = co_await std::move(waiting); }

// A paged sheet route ends once its page is gone: with what the page closed with (the first
// close; a page on its way out keeps it), and with nothing when the page was dragged back, the
// sheet went, or no page was made.
TEST_F(NavigatorFixture, APagedSheetRouteEndsWithWhatItsPageClosedWith) {
  auto* sheet = new SheetPagesNavigator(new QWidget, navigator->currentPage());
  sheet->setGeometry(0, 0, 600, 400);
  sheet->show();
  const auto open = [&](SheetPageResult result) {
    QPointer<QPushButton> pick;
    keepResult(sheet->push(PagedSheetRoute([&pick](PageClose close) {
                 auto* page = new QWidget;
                 pick = new QPushButton(QStringLiteral("Pick"), page);
                 pick->setGeometry(20, 20, 120, 40);
                 QObject::connect(pick, &QPushButton::clicked, page, [close] {
                   close(QStringLiteral("picked"));
                   close(QStringLiteral("again"));
                 });
                 return page;
               })),
               result);
    runFrames();
    return pick;
  };
  const auto gone = [&] {
    runFrames();
    test::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    korvel::async::drainMicrotasks();
  };

  auto picked = std::make_shared<std::optional<QVariant>>();
  QPointer<QPushButton> pick = open(picked);
  ASSERT_TRUE(pick);
  ASSERT_EQ(sheet->depth(), 2);
  EXPECT_EQ(sheet->routeKindAt(1), RouteKind::card);
  QTest::mouseClick(pick, Qt::LeftButton);
  EXPECT_FALSE(picked->has_value()) << "the route ends once its page is gone";
  gone();
  EXPECT_EQ(sheet->depth(), 1);
  EXPECT_EQ(*picked, QVariant(QStringLiteral("picked")));

  auto dragged = std::make_shared<std::optional<QVariant>>();
  open(dragged);
  QWidget* page = sheet->currentPage();
  const QPoint empty(300, 330);
  ASSERT_EQ(page->childAt(empty), nullptr);
  QTest::mousePress(page, Qt::LeftButton, {}, empty);
  for (int dx = 20; dx <= 300; dx += 20) QTest::mouseMove(page, empty + QPoint(dx, 0), 5);
  runFrames(200ms);
  QTest::mouseRelease(page, Qt::LeftButton, {}, empty + QPoint(300, 0));
  gone();
  EXPECT_EQ(sheet->depth(), 1);
  EXPECT_EQ(*dragged, QVariant()) << "dragged back: no result";

  auto closedSheet = std::make_shared<std::optional<QVariant>>();
  open(closedSheet);
  delete sheet;
  korvel::async::drainMicrotasks();
  EXPECT_EQ(*closedSheet, QVariant()) << "the sheet went with the page";

  auto* another = new SheetPagesNavigator(new QWidget, navigator->currentPage());
  auto none = std::make_shared<std::optional<QVariant>>();
  keepResult(another->push(PagedSheetRoute([](PageClose) -> QWidget* { return nullptr; })), none);
  korvel::async::drainMicrotasks();
  EXPECT_EQ(*none, QVariant()) << "no page: over at once";
  EXPECT_EQ(another->depth(), 1);
}

// A page whose refresh replaces a part of itself, as a page does that rebuilds a row of chips:
// the new part is made before the old one goes, and waits for a refresh of its own.
class RebuildingPage final : public QWidget {
 public:
  RebuildingPage() : _watcher(new ScopeWatcher(this, [this] { rebuild(); })) { rebuild(); }
  ScopeWatcher* partWatcher() const { return _partWatcher; }
  int rebuilds() const { return _rebuilds; }

 private:
  void rebuild() {
    auto* part = new QWidget;
    auto* watcher = new ScopeWatcher(part, [] {});
    part->setParent(this);
    delete _part;
    _part = part;
    _partWatcher = watcher;
    ++_rebuilds;
  }
  ScopeWatcher* _watcher;
  QPointer<QWidget> _part;
  QPointer<ScopeWatcher> _partWatcher;
  int _rebuilds = 0;
};

TEST_F(NavigatorFixture, APageRebuiltWhileItTakesItsScopesComesInWithTheNewPartsTaken) {
  auto* page = new RebuildingPage;
  navigator->push(page, RouteKind::card);
  EXPECT_EQ(page->rebuilds(), 2) << "the move under the navigator refreshes the page once";
  ASSERT_NE(page->partWatcher(), nullptr);
  EXPECT_FALSE(page->partWatcher()->isRefreshScheduled()) << "the new part is taken before the picture";
  EXPECT_EQ(page->partWatcher()->refreshCount(), 1);
  runFrames();
  EXPECT_EQ(navigator->currentPage(), page);
}

TEST_F(NavigatorFixture, ArrivalHoldsKeepTheEntranceUntilReadyOrTwoHundredMilliseconds) {
  auto* page = new QWidget;
  auto* first = new ArrivalHold(page);
  auto* second = new ArrivalHold(page);
  new ArrivalHold(page, true);
  navigator->push(page, RouteKind::card);
  frames.clock.advance(48ms);
  EXPECT_DOUBLE_EQ(navigator->transitionValue(), 0);
  first->setReady(true);
  frames.clock.advance(16ms);
  EXPECT_DOUBLE_EQ(navigator->transitionValue(), 0) << "both holds are waited for";
  second->setReady(true);
  frames.clock.advance(16ms);
  EXPECT_GT(navigator->transitionValue(), 0);
  runFrames();
  // A page that never gets ready starts after 200 ms.
  auto* slow = new QWidget;
  new ArrivalHold(slow);
  navigator->push(slow, RouteKind::card);
  frames.clock.advance(192ms);
  EXPECT_DOUBLE_EQ(navigator->transitionValue(), 0);
  frames.clock.advance(32ms);
  EXPECT_GT(navigator->transitionValue(), 0);
}

TEST_F(NavigatorFixture, AMotionHoldRunsTheLastHeldUpdateAfterTheRouteSettles) {
  auto* view = new QWidget(navigator->currentPage());
  const std::unique_ptr<RouteMotionHold> hold = routeMotionHoldOf(view);
  std::vector<int> ran;
  hold->runOrHold([&] { ran.push_back(1); });
  navigator->push(new QWidget, RouteKind::card);
  hold->runOrHold([&] { ran.push_back(2); });
  hold->runOrHold([&] { ran.push_back(3); });
  frames.clock.advance(64ms);
  EXPECT_EQ(ran, std::vector<int>{1});
  runFrames();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(NavigatorFixture, AVisibleMotionHoldLetsAFirstBatchThroughBeforeTheEntranceStarts) {
  // The pushed page waits for its data, and the navigator around it already moves.
  auto* page = new QWidget;
  auto* view = new QWidget(page);
  auto* waiting = new ArrivalHold(page);
  navigator->push(page, RouteKind::card);
  const std::unique_ptr<RouteMotionHold> hold = routeMotionHoldOf(view);
  std::vector<int> ran;
  frames.clock.advance(32ms);
  ASSERT_DOUBLE_EQ(navigator->transitionValue(), 0);
  hold->runOrHold([&] { ran.push_back(1); });
  hold->runOrHoldVisible([&] { ran.push_back(2); });
  EXPECT_EQ(ran, std::vector<int>{2}) << "the held one is dropped for the newer one run";
  waiting->setReady(true);
  frames.clock.advance(16ms);
  ASSERT_GT(navigator->transitionValue(), 0);
  hold->runOrHoldVisible([&] { ran.push_back(3); });
  EXPECT_EQ(ran, std::vector<int>{2}) << "an entrance under way holds it";
  runFrames();
  EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST_F(NavigatorFixture, BarItemsFollowTheCardRuleAndTheDraggedContainer) {
  EXPECT_EQ(navigator->barItemsAt(0), BarItems{});
  navigator->push(new QWidget, RouteKind::card);
  EXPECT_FALSE(navigator->barItemsAt(1).shown) << "not in view before its first value above 0";
  frames.clock.advance(16ms);
  EXPECT_EQ(navigator->barItemsAt(1), (BarItems{false, true, true, std::nullopt}));
  EXPECT_EQ(navigator->barItemsAt(0), (BarItems{true, true, false, std::nullopt}));
  runFrames();
  EXPECT_EQ(navigator->barItemsAt(1), BarItems{});
  navigator->pop();
  frames.clock.advance(16ms);
  EXPECT_FALSE(navigator->barItemsAt(1).shown) << "a popping route stops counting at its first frame";
  EXPECT_TRUE(navigator->barItemsAt(0).shown);
  runFrames();
  // A fade route above never lifts the route below.
  navigator->push(new QWidget, RouteKind::fade);
  frames.clock.advance(16ms);
  EXPECT_FALSE(navigator->barItemsAt(0).lifted);
  runFrames();
  navigator->pop();
  runFrames();
  // A dragged container: its items fade out by 60 %, those below come in from 40 %.
  auto* card = new QWidget(navigator->currentPage());
  card->setGeometry(40, 100, 300, 60);
  card->show();
  navigator->openContainer(new QWidget, card, 12);
  runFrames();
  navigator->startDrag({300, 200}, DragAxis::vertical);
  navigator->updateDrag({0, 0.6 * 400 * 0.5});
  runFrames(500ms);
  const BarItems open = navigator->barItemsAt(1);
  EXPECT_TRUE(open.lifted && open.shown);
  ASSERT_TRUE(open.tracking);
  EXPECT_NEAR(*open.tracking, 1 - 0.5 / 0.6, 0.02);
  ASSERT_TRUE(navigator->barItemsAt(0).tracking);
  EXPECT_NEAR(*navigator->barItemsAt(0).tracking, (0.5 - 0.4) / 0.6, 0.02);
  navigator->endDrag({});
  runFrames();
}

TEST_F(NavigatorFixture, ReducedMotionEndsTransitionsOnTheFirstFrame) {
  frames.frames.setReducedMotion(true);
  navigator->push(new QWidget, RouteKind::fade);
  frames.clock.advance(16ms);
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_EQ(navigator->depth(), 2);
}

}  // namespace
}  // namespace brisel
