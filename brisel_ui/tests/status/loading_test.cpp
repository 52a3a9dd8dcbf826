#include "brisel_ui/status/loading.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <functional>
#include <map>
#include <vector>

#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class LoadingWidgets : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  QWidget window;
  void SetUp() override { test::showOffscreen(window, {600, 600}); }
  void advance(milliseconds ms) { manual.clock.advance(ms); }
};

// Indicators made at different times show the same phase at the same moment.
TEST_F(LoadingWidgets, IndicatorsMadeAtDifferentTimesStayInPhase) {
  for (const bool relay : {false, true}) {
    auto* first = new ActivityIndicator({.relay = relay}, &window);
    first->show();
    advance(milliseconds(777));
    auto* second = new ActivityIndicator({.relay = relay}, &window);
    second->show();
    for (int i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ(first->progress(), second->progress()) << relay;
      advance(milliseconds(130));
    }
    delete first;
    delete second;
  }
  auto* a = new SkeletonPill(80, 12, &window);
  a->show();
  advance(milliseconds(800));
  auto* b = new SkeletonPill(40, 12, &window);
  b->show();
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(a->opacity(), b->opacity());
    advance(milliseconds(170));
  }
}

// Every paint that reaches a widget of a window: how often each widget paints, and the
// region painted, in the window's coordinates.
class PaintLog final : public QObject {
 public:
  explicit PaintLog(QWidget& window) {
    window.installEventFilter(this);
    for (QWidget* w : window.findChildren<QWidget*>()) w->installEventFilter(this);
  }
  std::map<QObject*, int> paints;
  // Update requests, posted or sent, that reached a window: each is a sync of its backing store.
  int windowUpdates = 0;
  QRegion region;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
      ++windowUpdates;
    if (event->type() != QEvent::Paint) return false;
    auto* w = static_cast<QWidget*>(watched);
    ++paints[w];
    region += static_cast<QPaintEvent*>(event)->region().translated(w->mapTo(w->window(), QPoint()));
    return false;
  }
};

// At rest, a repeating indicator or a pulsing skeleton costs one paint of its own rectangle a
// frame and nothing more: its parents, and the fade box around it as on the gallery's cards
// page, paint only what lies under it, and the window takes one update request a frame.
TEST_F(LoadingWidgets, ARepeatingIndicatorRepaintsOnlyItsRectangleOnceAFrame) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
  };
  const std::vector<Case> cases = {
      {"arc", [] { return new ActivityIndicator({.relay = false}); }},
      {"relay", [] { return new ActivityIndicator({.relay = true}); }},
      {"skeleton pill", [] { return new SkeletonPill(72, 24); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = new FadeBox(nullptr, Qt::AlignCenter, &window);
    box->setGeometry(120, 120, 160, 160);
    QWidget* indicator = c.make();
    box->setChild(indicator);
    box->show();
    for (int i = 0; i < 30; ++i) {
      advance(milliseconds(16));
      test::settle();
    }
    PaintLog log(window);
    constexpr int kFrames = 10;
    for (int i = 0; i < kFrames; ++i) {
      advance(milliseconds(16));
      test::settle();
    }
    EXPECT_EQ(log.paints[indicator], kFrames);
    EXPECT_EQ(log.windowUpdates, kFrames);
    const QRect own(indicator->mapTo(&window, QPoint()), indicator->size());
    EXPECT_TRUE(QRegion(own).contains(log.region.boundingRect())) << "painted " << log.region.boundingRect().x() << ","
                                                                 << log.region.boundingRect().y() << " "
                                                                 << log.region.boundingRect().width() << "x"
                                                                 << log.region.boundingRect().height();
    delete box;
  }
}

TEST_F(LoadingWidgets, TheArcRepeatsEvery3200MsAndTheRelayEvery1200) {
  ActivityIndicator arc({}, &window);
  ActivityIndicator relay({.relay = true}, &window);
  const double arcAt = arc.progress();
  const double relayAt = relay.progress();
  advance(milliseconds(1200));
  EXPECT_NEAR(relay.progress(), relayAt, 1e-9);
  EXPECT_NEAR(arc.progress(), std::fmod(arcAt + 1200.0 / 3200, 1.0), 1e-9);
  advance(milliseconds(2000));
  EXPECT_NEAR(arc.progress(), arcAt, 1e-9);
}

TEST_F(LoadingWidgets, ANewIndicatorRisesOver240Ms) {
  ActivityIndicator relay({.relay = true}, &window);
  EXPECT_EQ(relay.rise(), 0);
  advance(milliseconds(120));
  EXPECT_GT(relay.rise(), 0);
  EXPECT_LT(relay.rise(), 1);
  advance(milliseconds(120));
  EXPECT_EQ(relay.rise(), 1);
  manual.frames.setReducedMotion(true);
  ActivityIndicator still({.relay = true}, &window);
  EXPECT_EQ(still.rise(), 1) << "reduced motion shows it at once";
  manual.frames.setReducedMotion(false);
}

TEST_F(LoadingWidgets, SizesOfTheTwoForms) {
  EXPECT_EQ(ActivityIndicator(&window).sizeHint(), QSize(24, 24));
  EXPECT_EQ(ActivityIndicator({.size = 16}, &window).sizeHint(), QSize(16, 16));
  EXPECT_EQ(ActivityIndicator({.relay = true}, &window).sizeHint(), QSize(128, 128));
  window.resize(600, 500);
  EXPECT_EQ(ActivityIndicator({.relay = true}, &window).sizeHint(), QSize(96, 96));
}

TEST_F(LoadingWidgets, ALoadingBarGrowsIn200MsAndShrinksAwayIn240) {
  auto* bar = new LoadingBar(false, &window);
  bar->show();
  EXPECT_FALSE(bar->isShowing());
  EXPECT_EQ(bar->sizeHint(), QSize(0, 0));
  bar->setActive(true);
  EXPECT_EQ(bar->sizeHint().height(), 3);
  advance(milliseconds(0));
  advance(milliseconds(208));
  EXPECT_EQ(bar->heightFactor(), 1);
  bar->setActive(false);
  advance(milliseconds(0));
  advance(milliseconds(112));
  EXPECT_TRUE(bar->isShowing());
  EXPECT_GT(bar->heightFactor(), 0);
  advance(milliseconds(144));
  EXPECT_FALSE(bar->isShowing());
  EXPECT_EQ(bar->sizeHint(), QSize(0, 0));
  EXPECT_EQ(manual.clock.pendingTimerCount(), 0u) << "a gone bar asks for no frames";
}

// Switched off while growing, the bar turns back from where it stands.
TEST_F(LoadingWidgets, ALoadingBarSwitchedOffWhileGrowingReversesFromItsValue) {
  auto* bar = new LoadingBar(false, &window);
  bar->show();
  bar->setActive(true);
  advance(milliseconds(0));
  advance(milliseconds(96));
  const double grown = bar->heightFactor();
  ASSERT_GT(grown, 0);
  ASSERT_LT(grown, 1);
  bar->setActive(false);
  advance(milliseconds(16));
  advance(milliseconds(16));
  EXPECT_LT(bar->heightFactor(), grown);
  advance(milliseconds(240));
  EXPECT_FALSE(bar->isShowing());
}

TEST_F(LoadingWidgets, LinearProgressSweepsOnlyWithoutAValue) {
  LinearProgressIndicator bar(std::nullopt, std::nullopt, &window);
  EXPECT_TRUE(bar.isSweeping());
  EXPECT_EQ(bar.semanticsValue(), QString());
  bar.setValue(0.5);
  EXPECT_FALSE(bar.isSweeping());
  EXPECT_EQ(bar.semanticsValue(), QStringLiteral("50%"));
  bar.setValue(std::nullopt);
  EXPECT_TRUE(bar.isSweeping());
  EXPECT_EQ(bar.minimumSizeHint().height(), 4);
}

// Under reduced motion the skeleton and the endless sweep stand still and ask for no frames;
// both move again once shown with motion back.
TEST_F(LoadingWidgets, UnderReducedMotionTheSkeletonAndTheSweepStandStill) {
  manual.frames.setReducedMotion(true);
  auto* pill = new SkeletonPill(80, 12, &window);
  pill->show();
  EXPECT_EQ(pill->opacity(), 1);
  EXPECT_FALSE(pill->isPulsing());
  auto* bar = new LinearProgressIndicator(std::nullopt, std::nullopt, &window);
  bar->show();
  EXPECT_FALSE(bar->isSweeping());
  EXPECT_EQ(manual.clock.pendingTimerCount(), 0u) << "still indicators ask for no frames";
  manual.frames.setReducedMotion(false);
  pill->hide();
  pill->show();
  EXPECT_TRUE(pill->isPulsing());
  bar->hide();
  bar->show();
  EXPECT_TRUE(bar->isSweeping());
}

TEST_F(LoadingWidgets, TheRelayFollowsThePresenceAroundIt) {
  auto* host = new QWidget(&window);
  WidgetTickerProvider tickers(host);
  AnimationController presence(tickers, milliseconds(300), 0);
  new ActivityPresence(host, &presence);
  auto* relay = new ActivityIndicator({.relay = true}, host);
  host->show();
  relay->resize(relay->sizeHint());
  test::settle();
  advance(milliseconds(300));
  const auto drawsAnything = [relay] {
    QImage image(relay->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    relay->render(&image, {}, {}, QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
  };
  EXPECT_FALSE(drawsAnything()) << "presence 0 hides it, however risen";
  presence.setValue(1);
  EXPECT_TRUE(drawsAnything());
  delete relay;
}

}  // namespace
}  // namespace brisel
