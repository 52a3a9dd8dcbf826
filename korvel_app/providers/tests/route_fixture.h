#pragma once

// A container whose core is a fake and whose time moves by hand, for the route tracker and
// the probes that follow it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/route_state.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers::testing {

using namespace std::chrono_literals;
using core::CoreMethod;

// Usable alone, for tables of cases that each need a fresh container.
class RouteHarness {
 public:
  RouteHarness()
      : container({coreHandlerProvider.overrideWithBuild(
                      [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })},
                  nullptr, &clock) {}

  // The application is initialised and the core connected; route watching answers `epoch`
  // and `version` from now on.
  void connect(std::int64_t epoch = 1, std::int64_t version = 1) {
    answerWatch(epoch, version);
    container.read(initProvider.notifier())->setValue(true);
    container.read(coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
    settle();
  }
  void answerWatch(std::int64_t epoch, std::int64_t version) {
    const std::string json =
        R"({"core-epoch":)" + std::to_string(epoch) + R"(,"route-version":)" + std::to_string(version) + "}";
    core->answer(CoreMethod::routeWatch, json.c_str());
  }
  void failWatch() {
    core->fail(CoreMethod::routeWatch,
               std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "gone")));
  }
  void setVisible(bool visible) {
    container.read(appVisibleProvider.notifier())->setValue(visible);
    settle();
  }
  void setCoreStatus(models::CoreStatus status) {
    container.read(coreStatusProvider.notifier())->setValue(status);
    settle();
  }
  // A route-changed event of the core.
  void routeChanged(std::int64_t epoch, std::int64_t version) {
    tracker().applySnapshot(models::RouteSnapshot{.coreEpoch = epoch, .routeVersion = version});
    settle();
  }

  RouteTracker& tracker() { return *container.read(routeTrackerProvider.notifier()); }
  RouteState route() { return container.read(routeTrackerProvider); }
  std::size_t watchCalls() const { return core->count(CoreMethod::routeWatch); }
  void settle() { async::drainMicrotasks(); }
  void advance(korvel::async::Clock::Duration by) { clock.advance(by); }

  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container;
};

class RouteFixture : public ::testing::Test, public RouteHarness {};

}  // namespace korvel::providers::testing
