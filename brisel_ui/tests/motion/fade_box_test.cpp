#include <gtest/gtest.h>

#include <QLabel>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/status/loading.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class FadeBoxTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  QWidget window;
  void SetUp() override { test::showOffscreen(window, {300, 200}); }
  void advance(milliseconds span) {
    for (milliseconds t{0}; t < span; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
    test::settle();
  }
  // A child that reads the presence around it.
  static test::Reader* presenceReader(AnimationController** seen) {
    return new test::Reader(nullptr, [seen](ScopeWatcher& w) { *seen = ActivityPresence::animationOf(w); });
  }
};

TEST_F(FadeBoxTest, ANewChildFadesInUnderThePresenceOfItsWayIn) {
  AnimationController* firstPresence = nullptr;
  auto* box = new FadeBox(presenceReader(&firstPresence), Qt::AlignCenter, &window);
  box->setGeometry(0, 0, 200, 100);
  box->show();
  test::settle();
  ASSERT_NE(firstPresence, nullptr);
  EXPECT_EQ(firstPresence->value(), 1) << "the first child shows at once";
  EXPECT_FALSE(box->isTransitioning());

  AnimationController* secondPresence = nullptr;
  QWidget* second = presenceReader(&secondPresence);
  box->setChild(second, QStringLiteral("next"));
  test::settle();
  ASSERT_NE(secondPresence, nullptr);
  EXPECT_NE(secondPresence, firstPresence);
  EXPECT_TRUE(box->isTransitioning());
  EXPECT_EQ(box->activeCount(), 2);
  advance(milliseconds(150));
  EXPECT_GT(secondPresence->value(), 0.3);
  EXPECT_LT(secondPresence->value(), 0.7);
  EXPECT_NEAR(firstPresence->value(), 1 - secondPresence->value(), 0.05) << "the old child's presence falls";
  advance(milliseconds(200));
  EXPECT_FALSE(box->isTransitioning());
  EXPECT_EQ(box->activeCount(), 1);
  EXPECT_EQ(box->currentChild(), second);
  // Centred at its own size.
  EXPECT_EQ(second->geometry().center(), QRect(0, 0, 200, 100).center());
}

// The relay rises with the box's fade rather than showing as it was when the fade began.
TEST_F(FadeBoxTest, ARelayIndicatorEnteringThroughTheBoxGrowsWhileItFades) {
  auto* box = new FadeBox(new QWidget, Qt::AlignCenter, &window);
  box->setGeometry(0, 0, 120, 80);
  box->show();
  test::settle();
  box->setChild(new ActivityIndicator({.relay = true}), QStringLiteral("loading"));
  test::settle();
  advance(milliseconds(160));
  ASSERT_TRUE(box->isTransitioning());
  QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  box->render(&image, {}, {}, QWidget::DrawChildren);
  int painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
  EXPECT_GT(painted, 20);
}

TEST_F(FadeBoxTest, UnderReducedMotionASwitchHappensAtOnce) {
  auto* box = new FadeBox(new QLabel(QStringLiteral("a")), Qt::AlignCenter, &window);
  box->show();
  manual.frames.setReducedMotion(true);
  auto* next = new QLabel(QStringLiteral("b"));
  box->setChild(next, QStringLiteral("b"));
  advance(milliseconds(16));
  EXPECT_FALSE(box->isTransitioning());
  EXPECT_EQ(box->activeCount(), 1);
  EXPECT_EQ(box->currentChild(), next);
  manual.frames.setReducedMotion(false);
}

TEST_F(FadeBoxTest, AChildOfTheSameTypeAndKeyReplacesTheCurrentOneWithoutAFade) {
  auto* box = new FadeBox(new QLabel(QStringLiteral("1")), Qt::AlignCenter, &window);
  box->show();
  struct Case {
    QWidget* child;
    QString key;
    bool fades;
  };
  const Case cases[] = {
      {new QLabel(QStringLiteral("2")), {}, false},
      {new QLabel(QStringLiteral("3")), QStringLiteral("other"), true},
      {new QWidget, QStringLiteral("other"), true},
  };
  for (const Case& c : cases) {
    box->setChild(c.child, c.key);
    test::settle();
    EXPECT_EQ(box->isTransitioning(), c.fades) << c.key.toStdString();
    EXPECT_EQ(box->currentChild(), c.child);
    advance(milliseconds(320));
    EXPECT_EQ(box->activeCount(), 1);
  }
}

}  // namespace
}  // namespace brisel
