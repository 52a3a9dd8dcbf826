// Panel sheets open as a dialog on wide windows and a bottom sheet on narrow ones; panel page
// pushes drop a second push too soon after the first.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWidget>

#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

TEST(ShowXbSheet, OpensADialogFrom600WideElseABottomSheet) {
  EXPECT_EQ(xbSheetKindFor(600), XbSheetKind::dialog);
  EXPECT_EQ(xbSheetKindFor(599.9), XbSheetKind::bottomSheet);
  for (const int width : {600, 599}) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::dark}));
    window.resize(width, 700);
    window.show();
    std::optional<QVariant> result;
    async::detach([](QWidget* at, std::optional<QVariant>& out) -> QCoro::Task<void> {
      out = co_await showXbSheet(at, [] { return new QLabel(QStringLiteral("内容")); });
    }(&window, result));
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&window);
    ASSERT_TRUE(open) << width;
    EXPECT_EQ(open->kind, width >= 600 ? XbSheetKind::dialog : XbSheetKind::bottomSheet) << width;
    // The content is drawn under the panel theme.
    auto* label = open->frame->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The theme follows the new parent once its scheduled refresh ran.
    QCoreApplication::processEvents();
    {
      brisel::ScopeWatcher watcher(label, [] {});
      EXPECT_NE(XbThemeScope::of(watcher), nullptr);
      EXPECT_EQ(&XbTokens::of(watcher), &XbTokens::dark);
    }
    // A bottom sheet's drag handle is drawn in the panel's border colour, not the kit's.
    // The handle has no meta-object of its own: findChild would match any widget.
    brisel::SheetDragHandle* handle = nullptr;
    for (QWidget* child : open->frame->findChildren<QWidget*>())
      if (auto* h = dynamic_cast<brisel::SheetDragHandle*>(child)) handle = h;
    EXPECT_EQ(handle != nullptr, width < 600) << width;
    if (handle) {
      const QImage picture = handle->grab().toImage();
      const QPoint middle = brisel::sheet::handleRect(handle->width()).center().toPoint();
      EXPECT_EQ(picture.pixelColor(middle).rgba(), XbTokens::dark.border.toQColor().rgba());
    }
    EXPECT_TRUE(closeXbSheet(label, 7));
    for (int i = 0; i < 20 && !result; ++i) {
      async::drainMicrotasks();
      QTest::qWait(5);
    }
    ASSERT_TRUE(result) << width;
    EXPECT_EQ(result->toInt(), 7);
  }
}

// A shown 700 × 600 window with a sheet of one label open over it: a dialog at that width.
struct OpenSheetWindow {
  OpenSheetWindow(xbtest::ManualFrames& frames, brisel::Brightness brightness) : frames(frames) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    window.resize(700, 600);
    window.show();
    async::detach([](QWidget* at) -> QCoro::Task<void> {
      co_await showXbSheet(at, [] { return new QLabel(QStringLiteral("内容")); });
    }(&window));
    frames.advance(std::chrono::milliseconds(600));
  }
  ~OpenSheetWindow() {
    closeXbSheet(window.findChild<QLabel*>());
    frames.advance(std::chrono::milliseconds(600));
  }
  xbtest::ManualFrames& frames;
  QWidget window;
};

// The sheet as dialog veils the window in black at 54 %, whatever the kit's scrim.
TEST(ShowXbSheet, TheDialogVeilIsBlackAt54Percent) {
  xbtest::ManualFrames frames;
  for (const auto brightness : {brisel::Brightness::light, brisel::Brightness::dark}) {
    OpenSheetWindow w(frames, brightness);
    brisel::AlertRoute* route = nullptr;
    // The route has no meta-object of its own: findChild would match any widget.
    for (QWidget* child : w.window.findChildren<QWidget*>())
      if (auto* r = dynamic_cast<brisel::AlertRoute*>(child)) route = r;
    ASSERT_NE(route, nullptr);
    // Over the window's own background: each channel keeps 46 % of it.
    const QColor under = w.window.palette().color(QPalette::Window);
    const QColor veil = route->grab().toImage().pixelColor(2, 2);
    EXPECT_NEAR(veil.red(), under.red() * (255 - 0x8A) / 255, 2);
    EXPECT_NEAR(veil.green(), under.green() * (255 - 0x8A) / 255, 2);
    EXPECT_NEAR(veil.blue(), under.blue() * (255 - 0x8A) / 255, 2);
  }
}

// What a window paints below an open sheet: the paints it got and the box they covered.
class PaintProbe : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;
  QRect painted;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    painted = painted.united(event->rect());
  }
};

// Sheet content of a height set by the test.
class SizedContent : public QWidget {
 public:
  QSize sizeHint() const override { return {320, height}; }
  int height = 120;
};

// A sheet whose content changes state without changing its size repaints nothing of the window
// below it (the frame spans the window and lets it show through); content that grows gets a
// taller card, and only the boxes of the old and the new card are repainted.
TEST(ShowXbSheet, AContentChangeRepaintsOnlyTheCardsBoxes) {
  xbtest::ManualFrames frames;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  window.resize(700, 600);
  auto* below = new PaintProbe(&window);
  below->setGeometry(window.rect());
  window.show();
  auto* content = new SizedContent;
  async::detach([](QWidget* at, QWidget* shown) -> QCoro::Task<void> {
    auto showing = showXbSheet(at, [shown] { return shown; });
    co_await std::move(showing);
  }(&window, content));
  frames.advance(std::chrono::milliseconds(600));
  const auto repaint = [&] {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  };
  repaint();
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(&window);
  ASSERT_TRUE(open);
  const QRectF before = open->card;

  below->paints = 0;
  below->painted = {};
  xbSheetContentChanged(content);
  repaint();
  EXPECT_EQ(below->paints, 0) << "a card that stays repaints nothing below";
  EXPECT_EQ(xbOpenSheetIn(&window)->card, before);

  content->height = 220;
  content->updateGeometry();
  xbSheetContentChanged(content);
  repaint();
  const QRectF after = xbOpenSheetIn(&window)->card;
  EXPECT_NEAR(after.height() - before.height(), 100, 1);
  EXPECT_GT(below->paints, 0) << "the card's new box is repainted";
  const QRect cards = before.toAlignedRect().united(after.toAlignedRect()).adjusted(-1, -1, 1, 1);
  EXPECT_TRUE(cards.contains(below->painted)) << "painted beyond the cards";
  EXPECT_LT(below->painted.width(), window.width());
  EXPECT_TRUE(closeXbSheet(content));
  frames.advance(std::chrono::milliseconds(600));
}

// The sheet as dialog moves clear of the on-screen keyboard over 100 ms, and back.
TEST(ShowXbSheet, TheDialogMovesAboveTheKeyboard) {
  xbtest::ManualFrames frames;
  OpenSheetWindow w(frames, brisel::Brightness::light);
  QWidget& window = w.window;
  std::optional<XbOpenSheet> open = xbOpenSheetIn(&window);
  ASSERT_TRUE(open);
  EXPECT_NEAR(open->card.center().y(), 300, 1);
  XbKeyboardWatch* keyboard = nullptr;
  // The watch has no meta-object of its own: findChild would match any object.
  for (QObject* child : open->frame->children())
    if (auto* k = dynamic_cast<XbKeyboardWatch*>(child)) keyboard = k;
  ASSERT_NE(keyboard, nullptr);
  keyboard->keyboardChanged(QRectF(0, 400, 700, 200));
  frames.advance(std::chrono::milliseconds(48));
  const double midway = xbOpenSheetIn(&window)->card.center().y();
  EXPECT_LT(midway, 300);
  EXPECT_GT(midway, 200);
  frames.advance(std::chrono::milliseconds(100));
  EXPECT_NEAR(xbOpenSheetIn(&window)->card.center().y(), 200, 1) << "centred in the room above the keyboard";
  keyboard->keyboardChanged(QRectF());
  frames.advance(std::chrono::milliseconds(150));
  EXPECT_NEAR(xbOpenSheetIn(&window)->card.center().y(), 300, 1);
}

TEST(XbPushRecord, DropsAPushWithin500MsOfTheLastOnTheSameNavigator) {
  testing::ManualClock clock;
  XbPushRecord record(clock);
  QObject navigator;
  QObject other;
  EXPECT_TRUE(record.admit(&navigator, false));
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(record.admit(&navigator, false));
  // Another navigator keeps its own record.
  EXPECT_TRUE(record.admit(&other, false));
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(record.admit(&navigator, false));
  // A replacing push 10 ms later passes and is not recorded.
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_TRUE(record.admit(&navigator, true));
  clock.advance(std::chrono::milliseconds(495));
  EXPECT_TRUE(record.admit(&navigator, false));
  {
    QObject gone;
    record.admit(&gone, false);
    EXPECT_TRUE(record.holds(&gone));
    EXPECT_EQ(record.size(), 3);
  }
  EXPECT_EQ(record.size(), 2);
}

TEST(PushXbPage, ADroppedPushCompletesAtOnceWithNoValue) {
  testing::ManualClock clock;
  XbPushRecord record(clock);
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* navigator = new brisel::Navigator(new QWidget, &window);
  window.resize(500, 400);
  navigator->setGeometry(window.rect());
  window.show();
  // The probes keep the outcomes, so a push that ends after this test's frame lands safely.
  testing::TaskProbe<QVariant> first(pushXbPage(navigator->currentPage(), new QWidget, kXbDefaultBrand, false, record));
  clock.advance(std::chrono::milliseconds(300));
  testing::TaskProbe<QVariant> second(pushXbPage(navigator->currentPage(), new QWidget, kXbDefaultBrand, false, record));
  async::drainMicrotasks();
  EXPECT_FALSE(first.done());
  ASSERT_TRUE(second.done());
  EXPECT_FALSE(second.get().isValid());
  EXPECT_EQ(navigator->depth(), 2);
  // The pushed page goes with its navigator: its push ends with no value.
  delete navigator;
  async::drainMicrotasks();
  ASSERT_TRUE(first.done());
  EXPECT_FALSE(first.get().isValid());
}

// The panel page comes in over 280 ms and leaves over 200 ms by its own motion: still hidden at
// 30 % of the way, and at once when motion is reduced.
TEST(PushXbPage, RunsThePanelPageMotionAndNoneWhenMotionIsReduced) {
  xbtest::ManualFrames frames;
  testing::ManualClock clock;
  XbPushRecord record(clock);
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  auto* navigator = new brisel::Navigator(new QWidget, &window);
  window.resize(500, 400);
  navigator->setGeometry(window.rect());
  window.show();
  testing::TaskProbe<QVariant> pushed(pushXbPage(navigator->currentPage(), new QWidget, kXbDefaultBrand, false, record));
  ASSERT_TRUE(navigator->isMoving());
  frames.advance(std::chrono::milliseconds(16));
  const double first = navigator->transitionValue();
  frames.advance(std::chrono::milliseconds(16));
  // One frame's worth of 280 ms.
  const double frame = std::chrono::duration<double, std::milli>(frames.frames.frameInterval()).count();
  EXPECT_NEAR(navigator->transitionValue() - first, frame / 280, 1e-6);
  frames.advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(navigator->isMoving());
  ASSERT_TRUE(navigator->pop());
  frames.advance(std::chrono::milliseconds(16));
  const double leaving = navigator->transitionValue();
  frames.advance(std::chrono::milliseconds(16));
  EXPECT_NEAR(leaving - navigator->transitionValue(), frame / 200, 1e-6);
  frames.advance(std::chrono::milliseconds(220));
  EXPECT_EQ(navigator->depth(), 1);

  frames.frames.setReducedMotion(true);
  clock.advance(std::chrono::seconds(1));
  auto* page = new QWidget;
  testing::TaskProbe<QVariant> still(pushXbPage(navigator->currentPage(), page, kXbDefaultBrand, false, record));
  EXPECT_FALSE(navigator->isMoving());
  EXPECT_TRUE(page->isVisible()) << "shown at once, with no fade or slide";
  frames.frames.setReducedMotion(false);
}

TEST(XbPageMotion, FadesLateAndSlidesAShortWayUnlessMotionIsReduced) {
  EXPECT_EQ(xbPageMotion(0.3, false, false).opacity, 0);
  EXPECT_DOUBLE_EQ(xbPageMotion(0, false, false).offset, 0.018);
  EXPECT_EQ(xbPageMotion(1, false, false).opacity, 1);
  EXPECT_EQ(xbPageMotion(1, false, false).offset, 0);
  EXPECT_GT(xbPageMotion(0.65, false, false).opacity, xbPageMotion(0.65, true, false).opacity);
  for (double t : {0.0, 0.5}) {
    EXPECT_EQ(xbPageMotion(t, false, true).opacity, 1);
    EXPECT_EQ(xbPageMotion(t, false, true).offset, 0);
  }
}

}  // namespace
}  // namespace korvel::xboard
