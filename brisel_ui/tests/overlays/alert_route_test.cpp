#include "brisel_ui/overlays/alert_route.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cstdlib>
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

// A content spanning the window that paints a card in it, and a mark outside the card that the
// area it tells leaves out.
class CardContent : public QWidget {
 public:
  static constexpr QRect kCard{100, 80, 120, 90};
  static constexpr QRect kArea = kCard.adjusted(-2, -2, 2, 2);
  static constexpr QRect kMark{10, 10, 20, 20};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xE0, 0x30, 0x30));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(kCard).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillRect(kMark, QColor(0x20, 0x40, 0xF0));
  }
};

// The route's own frame on a clear image, without the window's background a grab adds.
QImage frameOf(AlertRoute* route) {
  QImage image(route->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  route->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.convertToFormat(QImage::Format_ARGB32);
}

struct PictureDifference {
  int largest = 0;
  int pixels = 0;  // that differ by more than rounding
};
PictureDifference differenceOf(const QImage& a, const QImage& b, QRect within) {
  PictureDifference d;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      const int most = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                 std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
      d.largest = std::max(d.largest, most);
      d.pixels += most > 2;
    }
  return d;
}

// The entrance and the close draw the card the same from a picture of the area alone as from one
// of the whole content, scaled or not; what lies outside the area is not drawn, and what the
// content leaves unpainted lets the page show through the veil.
TEST(AlertRoutePaintedArea, TheMotionShowsTheAreaAsTheWholePictureDid) {
  struct Moment {
    const char* name;
    std::chrono::milliseconds closeAfter;  // none: the entrance itself
    std::chrono::milliseconds lookAfter;
  };
  const Moment moments[] = {{"entering", 0ms, 48ms}, {"closing while entering", 48ms, 32ms}, {"closing from rest", 1s, 48ms}};
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    test::ManualFrames frames;
    QWidget whole, area;
    for (QWidget* window : {&whole, &area}) test::showOffscreen(*window, {400, 300});
    AlertRoute* wholeRoute = showAlertDialog(&whole, new CardContent, true, &frames.frames);
    AlertRoute* areaRoute = showAlertDialog(&area, new CardContent, true, &frames.frames, [] { return CardContent::kArea; });
    if (moment.closeAfter > 0ms) {
      frames.clock.advance(moment.closeAfter);
      wholeRoute->close();
      areaRoute->close();
    }
    frames.clock.advance(moment.lookAfter);
    ASSERT_GT(areaRoute->value(), 0.05);
    ASSERT_LT(areaRoute->value(), 0.95);
    const QImage fromWhole = frameOf(wholeRoute);
    const QImage fromArea = frameOf(areaRoute);
    // Scaled by at most 1.2 about the centre, the card stays inside this box.
    const QRect around = QRect(CardContent::kCard).adjusted(-20, -20, 20, 20);
    // Scaled, the filtering of a few faint corner pixels rounds another way.
    const PictureDifference difference = differenceOf(fromWhole, fromArea, around);
    EXPECT_LE(difference.largest, 12);
    EXPECT_LE(difference.pixels, 16);
    EXPECT_GT(fromArea.pixelColor(CardContent::kCard.center()).red(), 0x80) << "the card is drawn";
    // Outside the card's box there is the veil alone, but for the mark in the whole picture.
    const QRgb veil = fromArea.pixel(390, 290);
    EXPECT_LT(qAlpha(veil), 0x40) << "the page shows through the veil";
    const auto marked = [&](const QImage& image) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += !around.contains(x, y) && image.pixel(x, y) != veil;
      return count;
    };
    EXPECT_EQ(marked(fromArea), 0);
    EXPECT_GT(marked(fromWhole), 0) << "the whole picture has the mark";
  }
}

}  // namespace
}  // namespace brisel
