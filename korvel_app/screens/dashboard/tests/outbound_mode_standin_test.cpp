// The whole road of a mode tap: the card's segment clicked, the setup action, the live
// settings road and the socket to the stand-in core, which takes the mode as a live setting
// without any configuration being applied.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/controls/press_surface.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace outbound_mode_standin_test {

using namespace std::chrono_literals;
using core::CoreMethod;

class OutboundModeStandInTest : public StandInAppTest {
 protected:
  void TearDown() override {
    delete card;
    StandInAppTest::TearDown();
  }

  OutboundModeCard* card = nullptr;
};

TEST_F(OutboundModeStandInTest, AGlobalTapReachesTheCoreAsConfigUpdateOnly) {
  card = new OutboundModeCard(state.container(), root.home());
  card->setGeometry(20, 20, 420, 140);
  card->show();
  korvel::testing::processEventsUntil([] { return false; }, 20ms);

  brisel::PressSurface* global = card->segment(models::Mode::global)->surface();
  QTest::mouseClick(global, Qt::LeftButton, {}, global->rect().center());
  // The live settings road waits 600 ms after the last change.
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        clock.advance(100ms);
        return logs.has("settings updated: mode global");
      },
      20s))
      << "the stand-in core never took the mode; it logged " << logs.lines.size() << " lines, first \""
      << (logs.lines.empty() ? "" : logs.lines.front()) << "\"; calls " << recorder->calls.size()
      << (banners.empty() ? "" : ", banner: " + banners.front());
  // Long enough for a re-apply, had the tap scheduled one.
  clock.advance(10s);
  korvel::testing::processEventsUntil([] { return false; }, 50ms);

  EXPECT_TRUE(banners.empty()) << banners.front();
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, CoreMethod::configUpdate);
  EXPECT_EQ(recorder->calls[0].second.at("mode"), "global");
  EXPECT_TRUE(card->segment(models::Mode::global)->isSelected());
}

}  // namespace outbound_mode_standin_test
}  // namespace korvel::screens
