// A routed probe against the stand-in core, which checks the services at addresses of an HTTP
// server on loopback.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <memory>

#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/providers/tests/standin_container.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::ProbePhase;
using models::ServiceTarget;

class RoutedProbeStandInTest : public core::testing::StandInCoreFixture {
 protected:
  void SetUp() override {
    StandInCoreFixture::SetUp();
    server.route("/ok", [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent); });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    start({}, true,
          {{"KORVEL_CORE_SERVICE_URLS", "google=" + base + "/ok,github=" + base + "/gone,youtube=http://127.0.0.1:1/"},
           {"KORVEL_CORE_SERVICE_REGIONS", "google=NL,github=us-west,youtube=JP"}});
    if (HasFatalFailure()) return;
    init();
    writeFile("config.yaml", "proxies:\n  - {name: near, type: ss, server: 127.0.0.1, port: 1, cipher: "
                             "aes-128-gcm, password: x}\n");
    runUntilComplete(handler.setup(models::SetupParams{}));

    container = testing::containerOnStandIn(handler);
  }
  void TearDown() override {
    container.reset();
    StandInCoreFixture::TearDown();
  }

  ProbeEntry<ServiceCheck> entry(ServiceTarget target) {
    return container->read(serviceStatusProvider).entryFor(target);
  }

  QHttpServer server;
  std::unique_ptr<container::ProviderContainer> container;
};

TEST_F(RoutedProbeStandInTest, AServiceCheckRunsThroughTheCoreAndItsRouteStillHolds) {
  auto status = container->read(serviceStatusProvider.notifier());
  status->hold(ServiceTarget::google);
  status->hold(ServiceTarget::github);
  const auto settled = [&](ServiceTarget target) {
    const auto phase = entry(target).phase;
    return phase == ProbePhase::fresh || phase == ProbePhase::failed;
  };
  ASSERT_TRUE(processEventsUntil([&] { return settled(ServiceTarget::google) && settled(ServiceTarget::github); },
                                 kSafetyTimeout));

  const RouteState route = container->read(routeTrackerProvider);
  EXPECT_TRUE(route.live);
  EXPECT_EQ(route.hostEpoch, 1);
  const auto google = entry(ServiceTarget::google);
  EXPECT_EQ(google.phase, ProbePhase::fresh);
  EXPECT_EQ(google.value->status, models::ServiceProbeStatus::available);
  EXPECT_GE(google.value->delay.value_or(0), 1);
  EXPECT_EQ(google.stamp->coreEpoch, route.coreEpoch);
  EXPECT_EQ(google.stamp->routeVersion, route.routeVersion);
  EXPECT_EQ(google.stamp->hits,
            (List<models::RouteHit>{{.host = "127.0.0.1", .proxy = "DIRECT", .exit = "DIRECT"}}));
  // A page that is not there is a measurement too.
  EXPECT_EQ(entry(ServiceTarget::github).phase, ProbePhase::fresh);
  EXPECT_EQ(entry(ServiceTarget::github).value->status, models::ServiceProbeStatus::unavailable);

  // The core confirms the route the result was measured under.
  const models::RouteCheck check = runUntilComplete(status->checkRoutes({google.stamp->hits}));
  EXPECT_EQ(check.coreEpoch, route.coreEpoch);
  EXPECT_EQ(check.held, List<bool>{true});
}

// The region the core names for a service reaches the check as it was told; a service that
// did not answer has no region, and an empty one reads as none.
TEST_F(RoutedProbeStandInTest, ServiceChecksCarryTheRegionTheCoreReports) {
  auto status = container->read(serviceStatusProvider.notifier());
  for (ServiceTarget target : {ServiceTarget::google, ServiceTarget::github, ServiceTarget::youtube, ServiceTarget::claude})
    status->hold(target);
  const auto settled = [&](ServiceTarget target) {
    const auto phase = entry(target).phase;
    return phase == ProbePhase::fresh || phase == ProbePhase::failed;
  };
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return settled(ServiceTarget::google) && settled(ServiceTarget::github) && settled(ServiceTarget::youtube) &&
               settled(ServiceTarget::claude);
      },
      kSafetyTimeout));
  EXPECT_EQ(entry(ServiceTarget::google).value->region, "NL");
  EXPECT_EQ(entry(ServiceTarget::github).value->region, "us-west");
  // Nothing listens there: no answer, no region.
  ASSERT_TRUE(entry(ServiceTarget::youtube).value);
  EXPECT_EQ(entry(ServiceTarget::youtube).phase, ProbePhase::failed);
  EXPECT_EQ(entry(ServiceTarget::youtube).value->region, std::nullopt);
  // A service without an address of this core is no measurement and names no region.
  EXPECT_EQ(entry(ServiceTarget::claude).phase, ProbePhase::failed);
  EXPECT_EQ(entry(ServiceTarget::claude).value->region, std::nullopt);
}

}  // namespace
}  // namespace korvel::providers
