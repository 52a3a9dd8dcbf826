// The outbound-address probe through the stand-in core, whose requests for the public
// IP-information services go to stand-ins of them on a loopback HTTP server.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <memory>

#include "korvel_app/common/service_probe.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/providers/tests/standin_container.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::ProbePhase;
using Status = QHttpServerResponder::StatusCode;

class OutboundIpStandInTest : public core::testing::StandInCoreFixture {
 protected:
  // Starts the core with the services answered by `serve`; the first service the app names
  // (the trace) is always down, so that an answer comes from a later one.
  void startWith(bool ipSbAnswers) {
    server.route("/www.cloudflare.com/cdn-cgi/trace", [] { return QHttpServerResponse(Status::ServiceUnavailable); });
    server.route("/api.ip.sb/geoip", [ipSbAnswers] {
      if (!ipSbAnswers) return QHttpServerResponse(Status::BadGateway);
      return QHttpServerResponse("application/json", R"({"ip": "198.51.100.23", "country_code": "SE"})");
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    start({}, true, {{"KORVEL_CORE_IP_SERVICE_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port)}});
    if (HasFatalFailure()) return;
    init();
    writeFile("config.yaml", "proxies: []\n");
    runUntilComplete(handler.setup(models::SetupParams{}));
    container = testing::containerOnStandIn(handler);
  }
  void TearDown() override {
    container.reset();
    StandInCoreFixture::TearDown();
  }
  ProbeEntry<models::IpInfo> settledEntry() {
    container->read(outboundIpProbeProvider.notifier())->hold("");
    const auto phase = [&] { return container->read(outboundIpProbeProvider).entryFor("").phase; };
    EXPECT_TRUE(processEventsUntil([&] { return phase() == ProbePhase::fresh || phase() == ProbePhase::failed; },
                                   kSafetyTimeout));
    return container->read(outboundIpProbeProvider).entryFor("");
  }

  QHttpServer server;
  std::unique_ptr<container::ProviderContainer> container;
};

// The core asks every service; the one that answers is read with its own reader, and the
// result carries the route it was measured under.
TEST_F(OutboundIpStandInTest, TheAddressComesFromTheServiceThatAnswers) {
  startWith(true);
  if (HasFatalFailure()) return;
  const ProbeEntry<models::IpInfo> entry = settledEntry();
  ASSERT_EQ(entry.phase, ProbePhase::fresh);
  EXPECT_EQ(entry.value, (models::IpInfo{.ip = "198.51.100.23", .countryCode = "SE"}));
  ASSERT_TRUE(entry.stamp.has_value());
  EXPECT_EQ(entry.stamp->hits,
            (List<models::RouteHit>{{.host = "api.ip.sb", .proxy = "DIRECT", .exit = "DIRECT"}}));
}

// When no service answers, the entry fails and holds no address.
TEST_F(OutboundIpStandInTest, NoAnsweringServiceFailsWithoutAnAddress) {
  startWith(false);
  if (HasFatalFailure()) return;
  const ProbeEntry<models::IpInfo> entry = settledEntry();
  EXPECT_EQ(entry.phase, ProbePhase::failed);
  EXPECT_FALSE(entry.value.has_value());
}

}  // namespace
}  // namespace korvel::providers
