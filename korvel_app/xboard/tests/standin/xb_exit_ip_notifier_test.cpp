#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/models/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "outside/panel/ip_info.h"
#include "outside/panel/panel_server.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::outside::panel::Fault;
using korvel::outside::panel::PanelServer;

// The notifier over a stand-in IP-information service; its timers run on a manual clock, its
// requests on the event loop.
struct ExitIpNotifierTest : ::testing::Test {
  PanelServer server;
  korvel::testing::ManualClock clock;
  int probes = 0;
  container::ProviderContainer container{
      {xbExitIpProbeFactoryProvider.overrideWithBuild([this](container::Ref) -> XbExitIpProbeFactory {
        return [this] {
          ++probes;
          const XbExitIpSource source{server.url("/ip/1/").toString().toStdString(), "ip", "country_code"};
          return std::make_shared<XbExitIpProbe>(XbExitIpProbeOptions{.sources = std::vector{source}});
        };
      })},
      nullptr,
      &clock};
  Subscription watching;
  Subscription supportWatch;

  void SetUp() override {
    ASSERT_TRUE(server.start());
    watching = container.listen(xbExitIpProvider, [](const XbExitIpState&) {});
    supportWatch = container.listen(supportExitIpProvider, [](const std::optional<std::string>&) {});
    clock.advance(0ms);
  }

  XbExitIpState state() { return container.read(xbExitIpProvider); }
  std::shared_ptr<XbExitIpNotifier> notifier() { return container.read(xbExitIpProvider.notifier()); }
  void patchConfig(const std::function<void(models::PatchClashConfig&)>& change) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig c) {
      change(c);
      return c;
    });
  }
  void setVisible(bool visible) { container.read(providers::appVisibleProvider.notifier())->setValue(visible); }
  void waitUntilSettled() {
    ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return !state().loading; }, 10s));
  }
  // The first lookup, through to its answer.
  void firstLookup() {
    clock.advance(300ms);
    waitUntilSettled();
    ASSERT_EQ(state().result, (XbExitIpResult{outside::panel::kStandinExitIp, outside::panel::kStandinExitCountry}));
  }
};

const XbExitIpResult kStandinResult{outside::panel::kStandinExitIp, outside::panel::kStandinExitCountry};

TEST_F(ExitIpNotifierTest, TheFirstLookupStartsAfterTheDelay) {
  EXPECT_EQ(state(), (XbExitIpState{.loading = true, .failed = false, .result = std::nullopt}));
  clock.advance(299ms);
  EXPECT_EQ(probes, 0);
  clock.advance(1ms);
  EXPECT_EQ(probes, 1);
  waitUntilSettled();
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = false, .result = kStandinResult}));
  // Not a Chinese address: the support chat is told nothing.
  EXPECT_EQ(container.read(supportExitIpProvider), std::nullopt);
}

TEST_F(ExitIpNotifierTest, HidingDuringTheDelayCancelsAndShowingAgainKeepsTheOldResult) {
  firstLookup();
  server.addFaults("GET /ip/1/", {Fault::json(200, R"({"ip":"1.2.3.4","country_code":"cn"})")});
  // A newly verified route: looked up again, the result kept meanwhile.
  container.read(verifiedRouteEpochProvider.notifier())->bump();
  EXPECT_EQ(state(), (XbExitIpState{.loading = true, .failed = false, .result = kStandinResult}));
  clock.advance(100ms);
  setVisible(false);
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = false, .result = kStandinResult}));
  clock.advance(1s);
  EXPECT_EQ(probes, 1);

  setVisible(true);
  EXPECT_EQ(state(), (XbExitIpState{.loading = true, .failed = false, .result = kStandinResult}));
  clock.advance(300ms);
  EXPECT_EQ(probes, 2);
  waitUntilSettled();
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = false, .result = XbExitIpResult{"1.2.3.4", "CN"}}));
  EXPECT_EQ(container.read(supportExitIpProvider), std::optional<std::string>("1.2.3.4"));
}

TEST_F(ExitIpNotifierTest, ALookupWithoutAnswerKeepsTheLastResultAsFailed) {
  firstLookup();
  server.addFaults("GET /ip/1/", {Fault::serverStatus(502)});
  notifier()->refresh(true, true);
  EXPECT_EQ(probes, 2);
  waitUntilSettled();
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = true, .result = kStandinResult}));
  // Still stale: showing the application again looks it up anew.
  setVisible(false);
  setVisible(true);
  clock.advance(300ms);
  EXPECT_EQ(probes, 3);
}

TEST_F(ExitIpNotifierTest, ARefreshWhileHiddenWaitsUntilTheApplicationShows) {
  firstLookup();
  setVisible(false);
  notifier()->refresh();
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = false, .result = std::nullopt}));
  clock.advance(5s);
  EXPECT_EQ(probes, 1);
  setVisible(true);
  EXPECT_TRUE(state().loading);
  clock.advance(300ms);
  EXPECT_EQ(probes, 2);
  waitUntilSettled();
  EXPECT_EQ(state().result, kStandinResult);
}

TEST_F(ExitIpNotifierTest, AnotherWayOutLooksTheAddressUpAgain) {
  struct Trigger {
    const char* name;
    std::function<void()> change;
    bool keepsResult;
  };
  const Trigger triggers[] = {
      {"the proxy starts", [this] { container.read(providers::runTimeProvider.notifier())->setValue(1); }, false},
      {"another mode", [this] { patchConfig([](auto& c) { c.mode = models::Mode::global; }); }, false},
      {"another mixed port", [this] { patchConfig([](auto& c) { c.mixedPort = 17891; }); }, false},
      {"other proxy credentials",
       [this] {
         container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps n) {
           n.authentication.enable = true;
           n.authentication.username = "u";
           return n;
         });
       },
       false},
      {"a verified route", [this] { container.read(verifiedRouteEpochProvider.notifier())->bump(); }, true},
  };
  firstLookup();
  int lookups = probes;
  for (const Trigger& trigger : triggers) {
    if (!state().result || state().loading) {
      clock.advance(300ms);
      waitUntilSettled();
    }
    ASSERT_EQ(state().result, kStandinResult) << trigger.name;
    lookups = probes;
    trigger.change();
    // Derived providers tell their listeners after the current task.
    async::drainMicrotasks();
    EXPECT_TRUE(state().loading) << trigger.name;
    EXPECT_EQ(state().result.has_value(), trigger.keepsResult) << trigger.name;
    clock.advance(300ms);
    EXPECT_EQ(probes, lookups + 1) << trigger.name;
  }
  // A change that leaves the way out as it was looks nothing up.
  waitUntilSettled();
  lookups = probes;
  patchConfig([](auto& c) { c.mode = models::Mode::global; });
  clock.advance(1s);
  EXPECT_EQ(probes, lookups);
  EXPECT_FALSE(state().loading);
}

TEST_F(ExitIpNotifierTest, ARouteChangeKeepsTheResultUnlessTheRouteIsNew) {
  firstLookup();
  const auto tracker = container.read(providers::routeTrackerProvider.notifier());
  struct Step {
    const char* name;
    models::RouteSnapshot snapshot;
    bool looksUp;
    bool keepsResult;
  };
  const Step steps[] = {
      {"the first sync is the route already seen", {.coreEpoch = 4, .routeVersion = 1}, true, true},
      {"the same route again", {.coreEpoch = 4, .routeVersion = 1}, false, true},
      {"another route version", {.coreEpoch = 4, .routeVersion = 2}, true, true},
      {"another core", {.coreEpoch = 5, .routeVersion = 1}, true, false},
  };
  for (const Step& step : steps) {
    // Settled with a result before each step.
    if (!state().result || state().loading) {
      clock.advance(300ms);
      waitUntilSettled();
    }
    ASSERT_EQ(state().result, kStandinResult) << step.name;
    tracker->applySnapshot(step.snapshot);
    EXPECT_EQ(state().loading, step.looksUp) << step.name;
    EXPECT_EQ(state().result.has_value(), step.keepsResult) << step.name;
  }
}

TEST_F(ExitIpNotifierTest, ANewerRefreshVoidsTheLookupBeforeIt) {
  // The first lookup's answer would come late; the refresh's says another address.
  server.addFaults("GET /ip/1/",
                   {Fault::delayed(500ms), Fault::json(200, R"({"ip":"1.2.3.4","country_code":"CN"})")});
  clock.advance(300ms);
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return !server.requests().empty(); }, 5s));
  notifier()->refresh(true);
  waitUntilSettled();
  EXPECT_EQ(probes, 2);
  EXPECT_EQ(state().result, (XbExitIpResult{"1.2.3.4", "CN"}));
  // Nothing of the voided lookup lands later.
  korvel::testing::processEventsUntil([] { return false; }, 700ms);
  EXPECT_EQ(state(), (XbExitIpState{.loading = false, .failed = false, .result = XbExitIpResult{"1.2.3.4", "CN"}}));
  EXPECT_EQ(container.read(supportExitIpProvider), std::optional<std::string>("1.2.3.4"));
}

}  // namespace
}  // namespace korvel::xboard
