#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/service_probe.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/providers/tests/route_fixture.h"

namespace korvel::providers::testing {
namespace {

using models::IpInfo;
using models::ProbePhase;
using models::ServiceProbeStatus;
using models::ServiceTarget;

// ---- the outbound address ----

std::string outboundResult(const std::string& url, const std::string& body, const std::vector<std::string>& chains,
                           const Json& extra = Json::object()) {
  Json json{{"url", url},
            {"body", body},
            {"chains", chains},
            {"core-epoch", 1},
            {"route-version", 1},
            {"hits", Json::array({{{"host", "h"}, {"proxy", "p"}, {"exit", "e"}}})},
            {"node-hits", Json::array({{{"host", "h"}, {"proxy", "N"}, {"exit", "e"}}})}};
  json.update(extra);
  return json.dump();
}

class OutboundIpTest : public RouteFixture {
 protected:
  OutboundIpProbe& probe() { return *container.read(outboundIpProbeProvider.notifier()); }
  ProbeEntry<IpInfo> entry(const std::string& key) { return container.read(outboundIpProbeProvider).entryFor(key); }
};

TEST(OutboundIpProbe, TheAnswerBecomesTheEntriesOfTheKeyAndOfItsNode) {
  const std::string trace(common::ipInfoSources[0].url);
  const std::string ipSb(common::ipInfoSources[1].url);
  const IpInfo nl{.ip = "203.0.113.7", .countryCode = "NL"};
  struct Case {
    const char* name;
    std::string key;
    std::string result;
    ProbePhase keyPhase;
    bool nodeEntry;
  };
  for (const auto& c : std::vector<Case>{
           {"a node behind the route", "", outboundResult(trace, "ip=203.0.113.7\nloc=NL\n", {"N", "G"}),
            ProbePhase::fresh, true},
           {"no chain", "", outboundResult(trace, "ip=203.0.113.7\nloc=NL\n", {}), ProbePhase::fresh, false},
           {"the key is the node", "N", outboundResult(trace, "ip=203.0.113.7\nloc=NL\n", {"N"}), ProbePhase::fresh,
            false},
           {"a trace without loc", "", outboundResult(trace, "ip=203.0.113.7\n", {"N"}), ProbePhase::failed, false},
           {"an address that is a number", "", outboundResult(ipSb, R"({"ip":5,"country_code":"NL"})", {"N"}),
            ProbePhase::failed, false},
           {"not JSON", "", outboundResult(ipSb, "<html>", {"N"}), ProbePhase::failed, false},
           {"an unknown service", "", outboundResult("https://elsewhere.test/", "ip=1\nloc=NL\n", {"N"}),
            ProbePhase::failed, false},
           {"a failure the core reports", "",
            outboundResult(trace, "ip=203.0.113.7\nloc=NL\n", {"N"}, {{"error", "cannot carry"}}), ProbePhase::failed,
            false}}) {
    SCOPED_TRACE(c.name);
    common::testing::LogCapture log;
    RouteHarness h;
    h.connect(1, 1);
    h.core->answer(CoreMethod::probeOutboundIp, c.result.c_str());
    h.container.read(outboundIpProbeProvider.notifier())->hold(c.key);
    h.settle();
    const auto state = h.container.read(outboundIpProbeProvider);
    EXPECT_EQ(state.entryFor(c.key).phase, c.keyPhase);
    if (c.keyPhase == ProbePhase::fresh) {
      EXPECT_EQ(state.entryFor(c.key).value, nl);
    }
    EXPECT_EQ(state.entries.contains("N") && c.key != "N", c.nodeEntry);
    if (c.nodeEntry) {
      EXPECT_EQ(state.entryFor("N").stamp->hits[0].proxy, "N");
    }
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("probe failed"), std::string::npos) << line.text;
  }
}

TEST_F(OutboundIpTest, TheCurrentRouteIsProbedDirectlyUntilTheProxyRuns) {
  connect(1, 1);
  core->answer(CoreMethod::probeOutboundIp, outboundResult(std::string(common::ipInfoSources[0].url),
                                                           "ip=192.0.2.1\nloc=DE\n", {"DIRECT"})
                                                .c_str());
  probe().hold("");
  settle();
  ASSERT_EQ(core->count(CoreMethod::probeOutboundIp), 1u);
  const Json& sent = core->last(CoreMethod::probeOutboundIp)->arguments;
  EXPECT_EQ(sent["proxy-name"], "DIRECT");
  EXPECT_EQ(sent["urls"].size(), 8u);
  EXPECT_EQ(sent["urls"][0], common::ipInfoSources[0].url);
  EXPECT_EQ(sent["timeout"], 6000);
  EXPECT_EQ(entry("").phase, ProbePhase::fresh);

  // The proxy starts: the route changes and 300 ms later the current route is probed.
  container.read(runTimeProvider.notifier())->setValue(1000);
  settle();
  EXPECT_TRUE(route().proxied);
  EXPECT_EQ(entry("").phase, ProbePhase::probing);
  advance(300ms);
  ASSERT_EQ(core->count(CoreMethod::probeOutboundIp), 2u);
  EXPECT_EQ(core->last(CoreMethod::probeOutboundIp)->arguments["proxy-name"], "");
}

TEST_F(OutboundIpTest, ARefreshWhileTheKeyIsProbedIsIgnored) {
  connect(1, 1);
  core->hold(CoreMethod::probeOutboundIp);
  probe().hold("");
  settle();
  probe().refresh({""});
  settle();
  core->release(CoreMethod::probeOutboundIp);
  settle();
  EXPECT_EQ(core->count(CoreMethod::probeOutboundIp), 1u);
  // The core's null answer fails the call: the probe logs it and the entry fails.
  EXPECT_EQ(entry("").phase, ProbePhase::failed);
}

// ---- the service checks ----

models::ServiceCheckItem item(std::string name, std::string status) {
  return models::ServiceCheckItem{.name = std::move(name),
                                  .status = std::move(status),
                                  .region = "JP",
                                  .delay = 120,
                                  .chains = List<std::string>{"node", "group"},
                                  .checkedAt = 1700000000000,
                                  .coreEpoch = 1,
                                  .routeVersion = 1};
}

TEST(ServiceCheck, ReadsTheCoresItem) {
  const ServiceCheck check = ServiceCheck::fromItem(item("netflix", "originals-only"));
  EXPECT_EQ(check.status, ServiceProbeStatus::originalsOnly);
  EXPECT_EQ(check.delay, 120);
  EXPECT_EQ(check.node(), "node");
  EXPECT_EQ(check.checkedAt, DateTime::fromMillisecondsSinceEpoch(1700000000000));
  EXPECT_EQ(check.toString(), "ServiceCheck(originals-only, delay: 120, node: node, region: JP)");

  models::ServiceCheckItem blank = item("netflix", "later");
  blank.delay = 0;
  blank.checkedAt = 0;
  blank.region = "";
  blank.chains = {};
  const ServiceCheck empty = ServiceCheck::fromItem(blank);
  EXPECT_EQ(empty.status, ServiceProbeStatus::failed);
  EXPECT_EQ(empty.delay, std::nullopt);
  EXPECT_EQ(empty.checkedAt, std::nullopt);
  EXPECT_EQ(empty.region, std::nullopt);
  EXPECT_EQ(empty.toString(), "ServiceCheck(failed, delay: null, node: null, region: null)");
}

TEST(ServiceStatus, AMeasurementIsFreshNoMeasurementFails) {
  struct Case {
    const char* status;
    ProbePhase phase;
  };
  for (const auto& c : std::vector<Case>{{"coming-soon", ProbePhase::fresh},
                                         {"unsupported-region", ProbePhase::fresh},
                                         {"timeout", ProbePhase::failed},
                                         {"failed", ProbePhase::failed},
                                         {"unheard-of", ProbePhase::failed}}) {
    SCOPED_TRACE(c.status);
    RouteHarness h;
    h.connect(1, 1);
    const Json answer = Json::array({item("github", "available").toJson(), item("netflix", c.status).toJson(),
                                     item("elsewhere", "available").toJson()});
    h.core->answer(CoreMethod::probeServices, answer.dump().c_str());
    h.container.read(serviceStatusProvider.notifier())->hold(ServiceTarget::netflix);
    h.settle();
    const auto state = h.container.read(serviceStatusProvider);
    EXPECT_EQ(state.entryFor(ServiceTarget::netflix).phase, c.phase);
    ASSERT_TRUE(state.entryFor(ServiceTarget::netflix).value);
    // Only the probed service's item counts.
    EXPECT_FALSE(state.entries.contains(ServiceTarget::github));
    EXPECT_EQ(h.core->last(CoreMethod::probeServices)->arguments,
              Json::parse(R"({"proxy-name":"DIRECT","names":["netflix"],"timeout":10000})"));
  }
}

using ServiceStatusTest = RouteFixture;

TEST_F(ServiceStatusTest, ChecksGoThroughTheCurrentRouteWhileTheProxyRuns) {
  container.read(runTimeProvider.notifier())->setValue(1000);
  connect(1, 1);
  core->answer(CoreMethod::probeServices, "[]");
  container.read(serviceStatusProvider.notifier())->hold(ServiceTarget::claude);
  settle();
  EXPECT_EQ(core->last(CoreMethod::probeServices)->arguments["proxy-name"], "");
  EXPECT_EQ(container.read(serviceStatusProvider).entryFor(ServiceTarget::claude).phase, ProbePhase::failed);
}

class ServiceTargetsTest : public RouteFixture {
 protected:
  void setSettings(List<std::string> order, List<std::string> disabled) {
    container.read(appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
      settings.serviceOrder = order;
      settings.disabledServices = disabled;
      return settings;
    });
  }
  List<ServiceTarget> targets() { return container.read(serviceTargetsProvider); }
  List<ServiceTarget> enabled() { return container.read(enabledServiceTargetsProvider); }
};

TEST_F(ServiceTargetsTest, EveryServiceIsListedOnceTheStoredOrderFirst) {
  setSettings({"netflix", "nowhere", "github", "netflix"}, {});
  const auto all = targets();
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all[0], ServiceTarget::netflix);
  EXPECT_EQ(all[1], ServiceTarget::github);
  EXPECT_EQ(all[2], ServiceTarget::google);
  EXPECT_EQ(all[3], ServiceTarget::youtube);
  EXPECT_EQ(all[12], ServiceTarget::bilibili);

  setSettings({"netflix", "github"}, {"github", "google"});
  const auto on = enabled();
  ASSERT_EQ(on.size(), 11u);
  EXPECT_EQ(on[0], ServiceTarget::netflix);
  EXPECT_EQ(on[1], ServiceTarget::youtube);

  std::vector<std::string> everything;
  for (ServiceTarget target : records::enumValues<ServiceTarget>()) everything.emplace_back(records::enumWireName(target));
  setSettings({}, everything);
  EXPECT_EQ(enabled(), targets());
}

TEST_F(ServiceTargetsTest, ManagingServicesKeepsOneSwitchedOn) {
  const List<ServiceTarget> three{ServiceTarget::google, ServiceTarget::github, ServiceTarget::youtube};
  const auto items = serviceManageItems(three, {ServiceTarget::github, ServiceTarget::youtube}, 1);
  EXPECT_EQ(items[0], (ServiceManageItem{.target = ServiceTarget::google,
                                         .position = ServiceItemPosition::first,
                                         .enabled = false,
                                         .shown = false,
                                         .switchable = true}));
  EXPECT_EQ(items[1].position, ServiceItemPosition::middle);
  EXPECT_TRUE(items[1].shown);
  EXPECT_TRUE(items[1].switchable);
  EXPECT_EQ(items[2].position, ServiceItemPosition::last);
  EXPECT_FALSE(items[2].shown);
  const auto alone = serviceManageItems(three, {ServiceTarget::youtube}, 2);
  EXPECT_FALSE(alone[2].switchable);
  EXPECT_EQ(serviceManageItems({ServiceTarget::google}, {ServiceTarget::google}, 2)[0].position,
            ServiceItemPosition::only);

  models::AppSettingProps settings;
  settings = withServiceEnabled(settings, ServiceTarget::github, false);
  settings = withServiceEnabled(settings, ServiceTarget::github, false);
  settings = withServiceEnabled(settings, ServiceTarget::google, false);
  EXPECT_EQ(settings.disabledServices, (List<std::string>{"github", "google"}));
  settings = withServiceEnabled(settings, ServiceTarget::github, true);
  EXPECT_EQ(settings.disabledServices, (List<std::string>{"google"}));

  settings = withServiceMoved(settings, three, 0, 2);
  EXPECT_EQ(settings.serviceOrder, (List<std::string>{"github", "youtube", "google"}));
  settings = withServiceMoved(settings, three, 2, 0);
  EXPECT_EQ(settings.serviceOrder, (List<std::string>{"youtube", "google", "github"}));
}

}  // namespace
}  // namespace korvel::providers::testing
