#include "brisel_ui/text/text_loupe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "brisel_ui/tests/widget_test_support.h"

namespace text_loupe_test {

using namespace brisel;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Red above the caret's line, blue on it: what the lens shows tells where it looks.
class TwoBands final : public QWidget {
 public:
  using QWidget::QWidget;
  static constexpr int kLineTop = 300;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(0, 0, width(), kLineTop, Qt::red);
    painter.fillRect(0, kLineTop, width(), height() - kLineTop, Qt::blue);
  }
};

class TextLoupeTest : public ::testing::Test {
 protected:
  TextLoupeTest() : source(new TwoBands(&window)) {
    source->setGeometry(window.rect());
    test::showOffscreen(window);
    source->setGeometry(window.rect());
    info.setValue(at(300));
  }

  // The finger at `x` of the window over a caret at (200, 300), 2 × 20.
  MagnifierInfo at(double x) const {
    const QPointF origin = window.mapToGlobal(QPointF());
    const QRectF caret(origin + QPointF(200, TwoBands::kLineTop), QSizeF(2, 20));
    return {origin + QPointF(x, 310), caret.adjusted(-200, 0, 600, 0), caret, QRectF(origin, QSizeF(window.size()))};
  }

  void show() {
    controller.show(source, [this](QWidget* overlay) { return loupe = new TextLoupe(controller, info, source, overlay); });
    frames.clock.advance(microseconds(0));
  }
  void step(milliseconds by) {
    for (milliseconds t(0); t < by; t += milliseconds(16)) frames.clock.advance(milliseconds(16));
  }
  static void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  test::ManualFrames frames;
  QWidget window;
  QWidget* source;
  MagnifierController controller;
  MagnifierInfoNotifier info;
  TextLoupe* loupe = nullptr;
};

TEST_F(TextLoupeTest, FirstInformationPlacesTheLoupeAndLaterMovesGlide) {
  show();
  EXPECT_EQ(loupe->x().value(), 300);
  EXPECT_FALSE(loupe->x().isAnimating());
  info.setValue(at(500));
  step(milliseconds(48));
  const double gliding = loupe->x().value();
  EXPECT_GT(gliding, 300);
  EXPECT_LT(gliding, 500);
  // Three frames: the first is the run's start.
  EXPECT_NEAR(gliding, SpringSimulation({1, 506, 37.8}, 300, 500, 0).x(0.032), 1e-6);
  step(milliseconds(1000));
  EXPECT_NEAR(loupe->x().value(), 500, 1e-2);

  // The target stays 65.5 from the window's sides.
  for (const auto& [finger, target] : {std::pair(10.0, 65.5), std::pair(799.0, 800 - 65.5)}) {
    info.setValue(at(finger));
    step(milliseconds(1000));
    EXPECT_NEAR(loupe->x().value(), target, 1e-2) << finger;
  }
  // A window narrower than 131 keeps the target at 65.5.
  window.resize(120, 600);
  step(milliseconds(1000));
  EXPECT_NEAR(loupe->x().value(), 65.5, 1e-2);
}

TEST_F(TextLoupeTest, GrowsOutOfTheCaretOvershootsAndIsOpaqueFromHalfGrowth) {
  show();
  EXPECT_EQ(loupe->lens().lens.size(), QSizeF(2, 20));
  EXPECT_EQ(loupe->lens().opacity, 0);
  double most = 0;
  double widest = 0;
  for (int frame = 0; frame < 120; ++frame) {
    step(milliseconds(16));
    const double g = loupe->grow().value();
    most = std::max(most, g);
    widest = std::max(widest, loupe->lens().lens.width());
    if (g >= 0.5) {
      EXPECT_EQ(loupe->lens().opacity, 1) << g;
    } else {
      EXPECT_LT(loupe->lens().opacity, 1) << g;
    }
  }
  EXPECT_GT(most, 1.02);
  EXPECT_LT(most, 1.2);
  EXPECT_GT(widest, 115);
  EXPECT_DOUBLE_EQ(loupe->grow().value(), 1);
  // Grown: 115 × 85, 75 above the caret's centre, at the finger.
  const QRectF lens = loupe->lens().lens;
  EXPECT_EQ(lens.size(), QSizeF(115, 85));
  EXPECT_DOUBLE_EQ(lens.center().y(), 310 - 75);
  EXPECT_DOUBLE_EQ(lens.center().x(), 300);
}

TEST_F(TextLoupeTest, TheLensShowsTheTextAroundTheCaret) {
  show();
  step(milliseconds(2000));
  const QRectF lens = loupe->lens().lens;
  ASSERT_LT(lens.bottom(), TwoBands::kLineTop) << "the lens floats over the red band";
  const QImage picture = window.grab().toImage();
  const QColor middle = picture.pixelColor(lens.center().toPoint());
  EXPECT_GT(middle.blue(), 200) << "it shows the caret's blue line";
  EXPECT_LT(middle.red(), 60);
  // Outside the lens the window shows as it is.
  EXPECT_GT(picture.pixelColor(QPoint(40, 40)).red(), 200);
}

TEST_F(TextLoupeTest, HidingRunsTheGrowthBackwardsAndNewInformationBringsItBack) {
  show();
  step(milliseconds(2000));
  controller.hide();
  EXPECT_FALSE(controller.shown());
  step(milliseconds(160));
  EXPECT_GT(loupe->grow().value(), 0);
  ASSERT_NE(controller.overlayEntry(), nullptr);

  // The finger moves again before the loupe is gone: it grows back and stays.
  info.setValue(at(420));
  EXPECT_TRUE(controller.shown());
  const double low = loupe->grow().value();
  step(milliseconds(2000));
  dropDeleted();
  ASSERT_NE(controller.overlayEntry(), nullptr);
  EXPECT_GT(loupe->grow().value(), low);
  EXPECT_DOUBLE_EQ(loupe->grow().value(), 1);

  controller.hide();
  step(milliseconds(276));
  EXPECT_EQ(loupe->grow().value(), 0);
  EXPECT_EQ(controller.overlayEntry(), nullptr);
  dropDeleted();
  EXPECT_EQ(controller.animationController(), nullptr) << "the loupe took its animation with it";
}

TEST_F(TextLoupeTest, ALoupeLeavesAnAnimationThatReplacedItsOwn) {
  show();
  AnimationController other(frames.frames, milliseconds(100));
  controller.setAnimationController(&other);
  controller.removeFromOverlay();
  dropDeleted();
  EXPECT_EQ(controller.animationController(), &other);
  controller.setAnimationController(nullptr);
}

}  // namespace text_loupe_test
