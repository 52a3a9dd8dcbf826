#include "brisel_ui/core/ticker_provider.h"

#include <gtest/gtest.h>

#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(WidgetTickers, AHiddenPageMutesItsSpringsAndTheClockRests) {
  test::ManualFrames manual;
  QWidget window;
  auto* shown = new QWidget(&window);
  auto* hidden = new QWidget(&window);
  hidden->hide();
  test::showOffscreen(window);

  auto* tickers = new WidgetTickerProvider(hidden, WidgetTickerProvider::Kind::multiple, manual.frames);
  auto spring = std::make_unique<Spring>(*tickers);
  spring->animateTo(travelSpring(), 100);
  manual.clock.advance(milliseconds(200));
  EXPECT_EQ(spring->value(), 0);
  EXPECT_EQ(manual.clock.pendingTimerCount(), 0u) << "nothing visible runs, so no frames";

  // Switching pages: the spring catches up with the time that passed on its first frame.
  shown->hide();
  hidden->show();
  EXPECT_TRUE(tickers->tickerModeEnabled());
  manual.clock.advance(microseconds(0));
  manual.clock.advance(test::ManualFrames::kFrame);
  EXPECT_GT(spring->value(), 0);

  const double frozen = [&] {
    window.hide();
    return spring->value();
  }();
  EXPECT_FALSE(tickers->tickerModeEnabled()) << "hiding an ancestor hides the page too";
  manual.clock.advance(milliseconds(100));
  EXPECT_EQ(spring->value(), frozen);

  window.show();
  manual.clock.advance(milliseconds(5000));
  EXPECT_EQ(spring->value(), 100);
  EXPECT_FALSE(spring->isRunning());
  spring.reset();  // before the provider, as owners do
}

}  // namespace
}  // namespace brisel
