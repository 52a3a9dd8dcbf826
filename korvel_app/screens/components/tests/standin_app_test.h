#pragma once

// A kit root over the application's container whose core is the stand-in core process, with
// the live settings road that sends "config.update": for tests that follow a change from a
// screen all the way to the core. Every call the container makes is recorded, and the
// stand-in's log lines are kept. Needs KORVEL_CORE_EXECUTABLE and the KorvelCore target.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {

// Every call the container makes, passed on to the stand-in core.
class StandInCallRecorder : public core::CoreHandlerInterface {
 public:
  explicit StandInCallRecorder(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    calls.emplace_back(method, arguments.json());
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  std::vector<std::pair<core::CoreMethod, Json>> calls;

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

class StandInAppTest : public KitRootTest {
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
  // Tests delete the views they made over the container first.
  void TearDown() override {
    roads.reset();
    standIn.events.removeListener(&logs);
    standIn.close();
    KitRootTest::TearDown();
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  core::testing::StandInCore standIn;
  StandInLogLines logs;
  std::shared_ptr<StandInCallRecorder> recorder = std::make_shared<StandInCallRecorder>(standIn.handler);
  std::vector<std::string> banners;
  providers::GlobalState state;
  std::unique_ptr<providers::CoreConfigRoads> roads;
};

}  // namespace korvel::screens
