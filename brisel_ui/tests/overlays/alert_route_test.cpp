#include "brisel_ui/overlays/alert_route.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/alert_dialog.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

TEST(AlertCurveTest, ShrinksInFromLargerWithoutOvershootAndFreezesWhenClosing) {
  EXPECT_DOUBLE_EQ(alertCurve().transform(0), 0);
  EXPECT_DOUBLE_EQ(alertCurve().transform(1), 1);
  double last = 0;
  for (int i = 1; i <= 20; ++i) {
    const double v = alertCurve().transform(i / 20.0);
    EXPECT_GE(v, last);
    EXPECT_LE(v, 1 + 1e-9);
    last = v;
  }
  EXPECT_DOUBLE_EQ(alertScale(0, std::nullopt), 1.2);
  EXPECT_DOUBLE_EQ(alertScale(1, std::nullopt), 1);
  EXPECT_DOUBLE_EQ(alertScale(0.2, 1.13), 1.13);
}

class AlertRouteTest : public ::testing::Test {
 protected:
  AlertRoute* show(bool dismissible) {
    auto* dialog = new AlertDialog;
    dialog->setTitle(QStringLiteral("Delete profile?"));
    dialog->setMessage(QStringLiteral("Its rules go with it."));
    AlertRoute* route = showAlertDialog(&window, dialog, dismissible, &frames.frames);
    route->onClosed([this](std::optional<int> r) {
      closedWith = r;
      closed = true;
    });
    return route;
  }

  test::ManualFrames frames;
  QWidget window;
  bool closed = false;
  std::optional<int> closedWith;
};

TEST_F(AlertRouteTest, ClosingKeepsTheScaleOfThatMomentAndReportsTheResult) {
  test::showOffscreen(window);
  QPointer<AlertRoute> route = show(true);
  frames.clock.advance(48ms);
  const double midway = route->scale();
  EXPECT_GT(midway, 1);
  EXPECT_LT(midway, 1.2);
  route->close(1);
  frames.clock.advance(16ms);
  EXPECT_DOUBLE_EQ(route->scale(), midway);
  frames.clock.advance(1s);
  EXPECT_TRUE(closed);
  EXPECT_EQ(closedWith, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(route.isNull());
}

// A veil of the caller's colour replaces the scheme's scrim; without one the scrim stays.
TEST_F(AlertRouteTest, AVeilColourReplacesTheScrim) {
  test::showOffscreen(window, {400, 300});
  AlertRoute* route = show(true);
  frames.clock.advance(1s);
  const QColor scrim = route->grab().toImage().pixelColor(2, 2);
  route->setVeil(Color(0x8A000000));
  const QImage veiled = route->grab().toImage();
  EXPECT_NE(veiled.pixelColor(2, 2), scrim);
  // Black at 54 % over the window's background: each channel keeps 46 % of it.
  const QColor under = window.palette().color(QPalette::Window);
  EXPECT_NEAR(veiled.pixelColor(2, 2).red(), under.red() * (255 - 0x8A) / 255, 2);
  EXPECT_NEAR(veiled.pixelColor(2, 2).blue(), under.blue() * (255 - 0x8A) / 255, 2);
}

TEST_F(AlertRouteTest, TheVeilClosesOnlyADismissibleAlert) {
  test::showOffscreen(window);
  AlertRoute* fixed = show(false);
  frames.clock.advance(1s);
  QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(2, 2));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(fixed, &escape);
  EXPECT_FALSE(fixed->isClosing());
  fixed->close();
  frames.clock.advance(1s);

  closed = false;
  AlertRoute* open = show(true);
  frames.clock.advance(1s);
  EXPECT_DOUBLE_EQ(open->scale(), 1);
  QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(open->isClosing());
  frames.clock.advance(1s);
  EXPECT_TRUE(closed);
  EXPECT_EQ(closedWith, std::nullopt);
}

TEST_F(AlertRouteTest, ADismissGuardKeepsTheAlertWhileItSaysNo) {
  test::showOffscreen(window);
  bool mayDismiss = false;
  AlertRoute* route = show(true);
  route->setDismissGuard([&mayDismiss] { return mayDismiss; });
  frames.clock.advance(1s);
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(route, &escape);
  EXPECT_FALSE(route->isClosing());
  mayDismiss = true;
  QCoreApplication::sendEvent(route, &escape);
  EXPECT_TRUE(route->isClosing());
  frames.clock.advance(1s);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace brisel
