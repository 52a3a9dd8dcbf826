#include <gtest/gtest.h>

#include <string>

#include "korvel_app/models/core.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(CoreResults, MissingMembersReadAsTheirDefaults) {
  EXPECT_EQ(ChangeProxyResult::fromJson(Json::object()), ChangeProxyResult{});
  EXPECT_EQ(ChangeProxyResult::fromJson(Json::parse(R"({"message": "refused", "changed": null})")).message, "refused");

  const auto memory = CoreMemoryStats::fromJson(Json::parse(R"({"rss": 1024.9, "heap-inuse": 7})"));
  EXPECT_EQ(memory, (CoreMemoryStats{.rss = 1024, .heapInuse = 7}));

  const auto exchange = MitmExchange::fromJson(Json::parse(R"({"id": 7, "start": "2024-05-06T07:08:09+02:00"})"));
  EXPECT_EQ(exchange.id, 7);
  EXPECT_EQ(exchange.start, DateTime::parse("2024-05-06T05:08:09Z"));
  EXPECT_EQ(exchange.with(&MitmExchange::id, 0).with(&MitmExchange::start, DateTime{}), MitmExchange{});

  const auto list = MitmExchangeList::fromJson(Json::parse(R"({"exchanges": [{"id": 1, "start": "2024-01-01T00:00:00Z",
      "request-size": 12.0}], "closed": true})"));
  EXPECT_FALSE(list.since.has_value());
  ASSERT_EQ(list.exchanges.size(), 1u);
  EXPECT_EQ(list.exchanges[0].requestSize, 12);
  EXPECT_TRUE(list.closed);
}

TEST(CoreResults, AbsentAndEmptyErrorsStayApart) {
  EXPECT_FALSE(OutboundIpResult::fromJson(Json::parse(R"({"url": "u", "body": "b"})")).error.has_value());
  EXPECT_EQ(OutboundIpResult::fromJson(Json::parse(R"({"error": ""})")).error, std::optional<std::string>(""));

  const auto result = OutboundIpResult::fromJson(Json::parse(R"({"url": "u", "delay": 31.5, "chains": ["a", "b"],
      "core-epoch": 3, "route-version": 4, "hits": [{"host": "h", "proxy": "p", "exit": "e"}], "node-hits": []})"));
  EXPECT_EQ(result.delay, 31);
  EXPECT_EQ(result.hits, (List<RouteHit>{{.host = "h", .proxy = "p", .exit = "e"}}));
  EXPECT_EQ(OutboundIpResult::fromJson(result.toJson()), result);
}

TEST(CoreResults, MalformedResultsFail) {
  const char* bad[] = {
      R"({"id": 7})",                                                                           // no start
      R"({"id": 7, "start": "not a date"})",                                                    // bad time
      R"({"id": 7, "start": "2024-01-01T00:00:00Z", "request-header": {"Accept": "text"}})",   // header not a list
      R"({"id": 7, "start": "2024-01-01T00:00:00Z", "request-header": {"Accept": ["a", 1]}})",  // element not a text
      R"({"id": "7", "start": "2024-01-01T00:00:00Z"})",                                        // id not a number
  };
  for (const char* text : bad) EXPECT_THROW((void)MitmExchange::fromJson(Json::parse(text)), records::DecodeError) << text;

  EXPECT_THROW((void)ProfileBase::fromJson(Json::parse(R"({"config": {}})")), records::DecodeError);
  EXPECT_THROW((void)ProxiesData::fromJson(Json::parse(R"({"proxies": {}})")), records::DecodeError);
  EXPECT_THROW((void)RouteCheck::fromJson(Json::parse(R"({"held": [true, "no"]})")), records::DecodeError);
  EXPECT_THROW((void)MitmAction::fromJson(Json::parse(R"({"phase": "request"})")), records::DecodeError);
}

TEST(CoreResults, ProfileBaseAndProxyList) {
  const auto base = ProfileBase::fromJson(Json::parse(
      R"({"config": {"mode": "rule", "proxies": [1]}, "digest": "d", "match-rules": ["MATCH,DIRECT"], "proxy-groups": 2})"));
  EXPECT_EQ(base.digest, "d");
  EXPECT_EQ(base.proxyGroups, 2);
  EXPECT_EQ(base.rules, 0);
  EXPECT_EQ(base.config.at("proxies"), AnyValue(Json::array({1})));
  EXPECT_EQ(ProfileBase::fromJson(base.toJson()), base);

  const auto data = ProxiesData::fromJson(Json::parse(R"({"proxies": {"a": {"type": "Selector"}}, "all": ["a"]})"));
  EXPECT_EQ(data.all, List<std::string>{"a"});
  EXPECT_EQ(ProxiesData::fromJson(data.toJson()), data);
}

TEST(CoreResults, ExternalProviders) {
  const auto provider = ExternalProvider::fromJson(Json::parse(R"({"name": "sub", "type": "Proxy", "count": 12.0,
      "vehicle-type": "HTTP", "update-at": "2024-05-06T07:08:09Z", "subscription-info": {"Upload": 1, "Total": 5}})"));
  EXPECT_EQ(provider.count, 12);
  EXPECT_FALSE(provider.path.has_value());
  EXPECT_EQ(provider.subscriptionInfo, (SubscriptionInfo{.upload = 1, .download = 0, .total = 5, .expire = 0}));
  EXPECT_EQ(provider.updatingKey(), "provider_sub");

  const Json written = provider.toJson();
  EXPECT_EQ(written["subscription-info"], Json::parse(R"({"upload": 1, "download": 0, "total": 5, "expire": 0})"));
  EXPECT_EQ(ExternalProvider::fromJson(written), provider);

  Json withoutUpdate = written;
  withoutUpdate.erase("update-at");
  EXPECT_THROW((void)ExternalProvider::fromJson(withoutUpdate), records::DecodeError);
  const auto list = records::decodeValue<List<ExternalProvider>>(Json::array({written}));
  EXPECT_EQ(list[0], provider);
}

TEST(CoreArguments, UseTheCoresKeys) {
  const SetupParams withoutBase{.selectedMap = {{"Proxy", "node"}}, .options = {.testUrl = "t"}};
  const Json json = withoutBase.toJson();
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(json.begin().key(), "selected-map");
  EXPECT_EQ(json["options"], Json::parse(R"({"test-url": "t", "skip-cert-verify": false, "delay-test-timeout": 0,
      "mitm-capture": false})"));

  const SetupParams withBase = withoutBase.with(&SetupParams::base, SetupBase{.path = "p", .overlay = "o"});
  EXPECT_EQ(withBase.toJson().begin().key(), "base");
  EXPECT_EQ(withBase.toJson()["base"], Json::parse(R"({"path": "p", "overlay": "o"})"));
  EXPECT_EQ(SetupParams::fromJson(withBase.toJson()), withBase);

  EXPECT_EQ((InitParams{.homeDir = "/h", .version = 14}.toJson()), Json::parse(R"({"home-dir": "/h", "version": 14})"));
  EXPECT_EQ((ChangeProxyParams{.groupName = "g", .proxyName = "p"}.toJson()),
            Json::parse(R"({"group-name": "g", "proxy-name": "p"})"));
  EXPECT_EQ((TestDelayParams{.proxyName = "p", .testUrl = "u", .timeout = 5000}.toJson()),
            Json::parse(R"({"proxy-name": "p", "test-url": "u", "timeout": 5000})"));
  EXPECT_EQ((CheckRoutesParams{.routes = {List<RouteHit>{{.host = "h"}}}}.toJson()),
            Json::parse(R"({"routes": [[{"host": "h", "proxy": "", "exit": ""}]]})"));

  // The listener options keep their field names.
  const Json vpn = (VpnOptions{.dnsHijacking = true, .bypassDomain = {"localhost"}}).toJson();
  EXPECT_TRUE(vpn.contains("dnsHijacking"));
  EXPECT_TRUE(vpn.contains("accessControlProps"));
}

TEST(CoreArguments, UpdateParamsSendTheTunSwitchAndHideSecrets) {
  const UpdateParams params{.tun = Tun{.enable = true, .device = "utun9", .mtu = 1400},
                            .mixedPort = 7890,
                            .mode = Mode::global,
                            .externalController = ExternalControllerStatus::open,
                            .secret = std::string("s3cret"),
                            .authentication = {std::string("user:pa55")},
                            .geoXUrl = {{"mmdb", "https://example.test/m"}}};
  const Json json = params.toJson();
  EXPECT_EQ(json["tun"], Json::parse(R"({"enable": true, "device": "utun9", "stack": "mips", "auto-route": true})"));
  EXPECT_EQ(json["mixed-port"], 7890);
  EXPECT_EQ(json["mode"], "global");
  EXPECT_EQ(json["external-controller"], "127.0.0.1:9090");
  EXPECT_EQ(json["secret"], "s3cret");
  EXPECT_EQ(json["authentication"], Json::array({"user:pa55"}));
  EXPECT_EQ(json["geox-url"]["mmdb"], "https://example.test/m");
  EXPECT_TRUE(json["ipv6"].is_null());

  const std::string text = params.toString();
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("pa55"), std::string::npos);
}

}  // namespace
}  // namespace korvel::models
