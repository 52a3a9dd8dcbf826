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
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace outbound_mode_standin_test {

using namespace std::chrono_literals;
using core::CoreMethod;

// Every call the container makes, passed on to the stand-in core.
class ForwardingRecorder : public core::CoreHandlerInterface {
 public:
  explicit ForwardingRecorder(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    calls.emplace_back(method, arguments.json());
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  std::vector<std::pair<CoreMethod, Json>> calls;

 private:
  core::CoreHandlerInterface& _inner;
};

struct StandInLogLines : core::CoreEventListener {
  void onLog(const models::Log& log) override { lines.push_back(log.payload); }
  bool has(const std::string& start) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  std::vector<std::string> lines;
};

class OutboundModeStandInTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    standIn.open();
    standIn.events.addListener(&logs);
    standIn.start();
    if (HasFatalFailure()) return;
    standIn.init();
    korvel::testing::runUntilComplete(standIn.handler.startLog());

    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
    // The core logs what it takes at the level the update carries.
    models::Config config = models::defaultConfig();
    config.patchClashConfig.logLevel = models::LogLevel::info;
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), config,
        {providers::coreHandlerProvider.overrideWithBuild(
             [handler = recorder](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; })},
        &clock));
    roads = std::make_unique<providers::CoreConfigRoads>(state.container(), debouncer,
                                                          providers::CoreConfigRoads::setupActions(state.container()));
  }
  void TearDown() override {
    delete card;
    roads.reset();
    standIn.events.removeListener(&logs);
    standIn.close();
    KitRootTest::TearDown();
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  core::testing::StandInCore standIn;
  StandInLogLines logs;
  std::shared_ptr<ForwardingRecorder> recorder = std::make_shared<ForwardingRecorder>(standIn.handler);
  std::vector<std::string> banners;
  providers::GlobalState state;
  std::unique_ptr<providers::CoreConfigRoads> roads;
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
