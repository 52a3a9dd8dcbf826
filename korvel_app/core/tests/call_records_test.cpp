// The records of the core calls as the core reads and writes them: argument records in the
// exact form sent, result records read leniently where allowed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/models/common.h"
#include "korvel_app/models/core.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

const CoreOptions kOptions{.testUrl = "https://t.example/204", .skipCertVerify = false, .delayTestTimeout = 5000};

TEST(CoreCallRecords, ArgumentsAreWrittenExactly) {
  struct Case {
    const char* name;
    Json written;
    const char* golden;
  };
  const Case cases[] = {
      {"InitParams", InitParams{.homeDir = "/home/u/.local/share/Korvel", .version = 14}.toJson(),
       R"({"home-dir":"/home/u/.local/share/Korvel","version":14})"},
      {"SetupParams without base",
       SetupParams{.selectedMap = Map<std::string, std::string>({{"Proxy", "HK 01"}}), .options = kOptions}.toJson(),
       R"({"selected-map":{"Proxy":"HK 01"},"options":{"test-url":"https://t.example/204","skip-cert-verify":false,"delay-test-timeout":5000,"mitm-capture":false}})"},
      {"SetupParams with base",
       SetupParams{.base = SetupBase{.path = "/p/1.yaml", .overlay = "mode: rule\n"}, .options = kOptions}.toJson(),
       R"({"base":{"path":"/p/1.yaml","overlay":"mode: rule\n"},"selected-map":{},"options":{"test-url":"https://t.example/204","skip-cert-verify":false,"delay-test-timeout":5000,"mitm-capture":false}})"},
      {"UpdateParams without overrides",
       UpdateParams{.tun = Tun{.enable = false, .device = "Vornix", .stack = TunStack::gvisor},
                    .mixedPort = 7890,
                    .allowLan = true,
                    .findProcessMode = FindProcessMode::always,
                    .mode = Mode::direct,
                    .logLevel = LogLevel::warning,
                    .externalController = ExternalControllerStatus::close,
                    .secret = std::string("s"),
                    .authentication = List<Secret<std::string>>({std::string("user:")}),
                    .geoAutoUpdate = true,
                    .geoUpdateInterval = 24,
                    .geoXUrl = Map<std::string, std::string>({{"mmdb", "m"}, {"geosite", "g"}}),
                    .options = kOptions}
           .toJson(),
       R"({"tun":{"enable":false,"device":"Vornix","stack":"gvisor","auto-route":true},"mixed-port":7890,)"
       R"("allow-lan":true,"find-process-mode":"always","mode":"direct","log-level":"warning","ipv6":null,)"
       R"("tcp-concurrent":null,"external-controller":"","secret":"s","unified-delay":null,)"
       R"("authentication":["user:"],"geo-auto-update":true,"geo-update-interval":24,)"
       R"("geox-url":{"mmdb":"m","geosite":"g"},"options":{"test-url":"https://t.example/204",)"
       R"("skip-cert-verify":false,"delay-test-timeout":5000,"mitm-capture":false}})"},
      {"TestDelayParams", TestDelayParams{.proxyName = "HK 01", .testUrl = "u", .timeout = 5000}.toJson(),
       R"({"proxy-name":"HK 01","test-url":"u","timeout":5000})"},
      {"ChangeProxyParams", ChangeProxyParams{.groupName = "G", .proxyName = "P"}.toJson(),
       R"({"group-name":"G","proxy-name":"P"})"},
      {"OutboundIpParams",
       OutboundIpParams{.proxyName = "P", .urls = List<std::string>({"a", "b"}), .timeout = 6000}.toJson(),
       R"({"proxy-name":"P","urls":["a","b"],"timeout":6000})"},
      {"ServiceCheckParams", ServiceCheckParams{.proxyName = "P", .names = List<std::string>({"n"}), .timeout = 9}.toJson(),
       R"({"proxy-name":"P","names":["n"],"timeout":9})"},
      {"CheckRoutesParams",
       CheckRoutesParams{.routes = List<List<RouteHit>>({List<RouteHit>({RouteHit{.host = "h", .proxy = "p"}}),
                                                         List<RouteHit>()})}
           .toJson(),
       R"({"routes":[[{"host":"h","proxy":"p","exit":""}],[]]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written.dump(), c.golden) << c.name;

  // Overrides in use carry their values; an open controller its address.
  const Json update = UpdateParams{.ipv6 = true,
                                   .tcpConcurrent = false,
                                   .externalController = ExternalControllerStatus::open,
                                   .unifiedDelay = true}
                          .toJson();
  EXPECT_EQ(update["ipv6"], true);
  EXPECT_EQ(update["tcp-concurrent"], false);
  EXPECT_EQ(update["unified-delay"], true);
  EXPECT_EQ(update["external-controller"], "127.0.0.1:9090");

  // The listener options keep their field names.
  std::vector<std::string> keys;
  const Json vpn = VpnOptions{}.toJson();
  for (const auto& [key, value] : vpn.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"enable", "port", "ipv6", "dnsHijacking", "accessControlProps",
                                            "allowBypass", "systemProxy", "bypassDomain", "stack", "routeAddress",
                                            "mtu", "congestionController"}));
}

TEST(CoreCallRecords, ResultsReadLenientlyWhereAllowed) {
  const auto base = ProfileBase::fromJson(Json::parse(R"({"config":{},"digest":"d"})"));
  EXPECT_TRUE(base.matchRules.empty());
  EXPECT_EQ(base.proxies + base.proxyGroups + base.rules, 0);

  EXPECT_EQ(OutboundIpResult::fromJson(Json::object()), OutboundIpResult{});
  EXPECT_EQ(ServiceCheckItem::fromJson(Json::parse(R"({"checked-at":1.5,"hits":null})")),
            ServiceCheckItem{.checkedAt = 1});
  EXPECT_EQ(RouteCheck::fromJson(Json::parse(R"({"core-epoch":2,"held":[true,false]})")),
            (RouteCheck{.coreEpoch = 2, .held = List<bool>({true, false})}));
  EXPECT_EQ(RouteSnapshot::fromJson(Json::object()), RouteSnapshot{});
  EXPECT_EQ(RouteHit::fromJson(Json::object()), RouteHit{});
  EXPECT_THROW(RouteSnapshot::fromJson(Json::parse(R"({"route-version":"3"})")), records::DecodeError);

  const auto provider = ExternalProvider::fromJson(Json::parse(
      R"({"name":"p","type":"Proxy","count":3,"vehicle-type":"HTTP","update-at":"2024-05-06T07:08:09Z",
          "subscription-info":{"Upload":1.9}})"));
  EXPECT_EQ(provider.subscriptionInfo, (SubscriptionInfo{.upload = 1}));
  EXPECT_EQ(provider.toJson()["subscription-info"].dump(), R"({"upload":1,"download":0,"total":0,"expire":0})");

  EXPECT_FALSE(Delay::fromJson(Json::parse(R"({"name":"a","url":"u","value":null})")).value);
  EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name":"a","url":"u","value":12.7})")).value, 12);
  EXPECT_THROW(Delay::fromJson(Json::parse(R"({"name":"a","value":1})")), records::DecodeError);
}

TEST(CoreCallRecords, AMemorySnapshotTakesTheCoresSizeFromItsStats) {
  EXPECT_EQ(MemorySnapshot{}, (MemorySnapshot{.appRss = 0, .coreRss = 0, .coreStats = std::nullopt}));
  EXPECT_EQ(MemorySnapshot::fromStats(100, std::nullopt), (MemorySnapshot{.appRss = 100}));
  const CoreMemoryStats stats{.rss = 40, .heapInuse = 10};
  EXPECT_EQ(MemorySnapshot::fromStats(100, stats), (MemorySnapshot{.appRss = 100, .coreRss = 40, .coreStats = stats}));
}

}  // namespace
}  // namespace korvel::models
