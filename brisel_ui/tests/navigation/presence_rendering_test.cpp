#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/navigation/presence_rendering.h"

#include <gtest/gtest.h>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/navigation/bar_item_presence.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(PresenceLook, PulseEntryScaleAndSwap) {
  EXPECT_EQ(presencePulseScale(0), QPointF(1, 1));
  // 0.1 s in: only the rise has begun.
  const QPointF early = presencePulseScale(0.1 / 0.9);
  const double up = SpringSimulation(SpringDescription::fromDuration(0.292, 0.5), 0, 1, 0).x(0.1);
  EXPECT_NEAR(early.x(), 1 + 0.2 * up, 1e-12);
  EXPECT_NEAR(early.y(), 1 + 0.2 * up, 1e-12);
  const QPointF later = presencePulseScale(0.2 / 0.9);
  EXPECT_GT(later.x(), later.y()) << "the vertical return starts first";
  const QPointF end = presencePulseScale(1);
  EXPECT_NEAR(end.x(), 1, 0.02);
  EXPECT_NEAR(end.y(), 1, 0.02);
  EXPECT_DOUBLE_EQ(presenceEntryScale(0, true), 1.2);
  EXPECT_DOUBLE_EQ(presenceEntryScale(1, true), 1);
  EXPECT_DOUBLE_EQ(presenceEntryScale(0, false), 1);
  EXPECT_TRUE(presenceIsPresent(1, 0));
  EXPECT_TRUE(presenceIsPresent(1, 1));
  EXPECT_FALSE(presenceIsPresent(1, 0.5)) << "a pulse keeps the transform";
  EXPECT_FALSE(presenceIsPresent(0.99, 0));
  EXPECT_EQ(presenceAlpha(0.5), 128);
  EXPECT_EQ(presenceAlpha(-1), 0);
  EXPECT_DOUBLE_EQ(glyphBlurSigma(0), 10);
  EXPECT_DOUBLE_EQ(glyphBlurSigma(1), 0);
  EXPECT_DOUBLE_EQ(glyphSwapLook(0, false).scale, 0.2);
  EXPECT_DOUBLE_EQ(glyphSwapLook(1, false).scale, 1);
  EXPECT_DOUBLE_EQ(glyphSwapLook(0.5, false).opacity, 0.5);
  const QTransform m = presenceTransform(QRectF(0, 0, 100, 40), 0, 0, true);
  EXPECT_EQ(m.map(QPointF(50, 20)), QPointF(50, 20));
  EXPECT_NEAR(m.map(QPointF(100, 20)).x(), 110, 1e-9);
}

TEST(PresenceFrameTest, AbsentItemsDrawNothingAndPresentOnesDrawPlainly) {
  test::ManualFrames manual;
  QWidget window;
  BarItemPresenceState state(PresenceKind::item, manual.frames, manual.frames);
  const BarItems covered{.lifted = true, .moving = true, .shown = false};
  state.routeChanged(covered);
  auto* frame = new PresenceFrame(state, true, &window);
  auto* child = new QWidget;
  frame->setChild(child);
  frame->setGeometry(0, 0, 80, 40);
  test::showOffscreen(window, {200, 100});
  frame->grab();
  EXPECT_FALSE(frame->paintsChild());
  EXPECT_FALSE(child->isVisible());
  EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
  state.handleMotion(BarItems{});
  for (int i = 0; i < 6; ++i) manual.clock.advance(milliseconds(16));
  frame->grab();
  EXPECT_TRUE(frame->paintsChild()) << "part-way in it draws from a snapshot";
  EXPECT_FALSE(frame->isPresent());
  for (int i = 0; i < 120; ++i) manual.clock.advance(milliseconds(16));
  EXPECT_TRUE(frame->isPresent());
  EXPECT_TRUE(child->isVisible());
  EXPECT_FALSE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace brisel
