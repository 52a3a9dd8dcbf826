#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/tests/damage_log.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

template <class E>
std::vector<E> valuesOf(const Set<E>& set) {
  return set.toVector();
}

// ---- the patch ----

TEST(PatchClashConfig, DefaultEncodesAllThirtyFourKeysInFieldOrder) {
  const Json json = PatchClashConfig{}.toJson();
  EXPECT_EQ(keysOf(json),
            (std::vector<std::string>{
                "mixed-port", "socks-port", "port", "redir-port", "tproxy-port", "mode", "allow-lan", "log-level",
                "ipv6", "find-process-mode", "interface-name-mode", "interface-name", "keep-alive-interval",
                "keep-alive-idle", "disable-keep-alive", "routing-mark", "unified-delay", "tcp-concurrent", "tun", "dns",
                "dns-override-keys", "tun-override", "tun-override-keys", "geox-url", "geodata-loader", "global-ua",
                "external-controller", "secret", "hosts", "geo-auto-update", "geo-update-interval", "test-url",
                "general-override-keys", "mitm"}));
  EXPECT_EQ(json["mixed-port"], 17890);
  EXPECT_TRUE(json["global-ua"].is_null());
  EXPECT_EQ(json["external-controller"], "");
  EXPECT_EQ(json["geodata-loader"], "memconservative");
  EXPECT_EQ(keysOf(json["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
  EXPECT_EQ(json["tun"]["stack"], "mips");
  EXPECT_EQ(json["tun"]["device"], "Vornix");
}

TEST(PatchClashConfig, AnEmptyDocumentGetsTheGeneralKeysOfOlderVersions) {
  const PatchClashConfig decoded = PatchClashConfig::fromJson(Json::object());
  EXPECT_EQ(valuesOf(decoded.generalOverrideKeys),
            (std::vector<GeneralOverrideKey>{GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent,
                                             GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader}));
  EXPECT_EQ(decoded.with(&PatchClashConfig::generalOverrideKeys, Set<GeneralOverrideKey>()), PatchClashConfig{});
  EXPECT_TRUE(PatchClashConfig{}.generalOverrideKeys.empty());
}

TEST(PatchClashConfig, RoundTripsEveryField) {
  const PatchClashConfig patch{.mixedPort = 7890,
                               .mode = Mode::global,
                               .logLevel = LogLevel::debug,
                               .findProcessMode = FindProcessMode::always,
                               .interfaceNameMode = InterfaceNameMode::custom,
                               .interfaceName = "en0",
                               .tun = Tun{.enable = true, .stack = TunStack::gvisor, .routeAddress = {"10.0.0.0/8"},
                                          .mtu = 1500},
                               .dns = Dns{.enable = true, .nameserverPolicy = {{"+.lan", "10.0.0.1, 10.0.0.2"}}},
                               .dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::fallbackFilterGeoip},
                               .tunOverride = ProfileTun{.mtu = 0, .includeUid = {501}},
                               .tunOverrideKeys = {TunOverrideKey::mtu},
                               .geoXUrl = {{GeoResource::GEOSITE, "https://example.test/geosite.dat"}},
                               .globalUa = "ua/1",
                               .externalController = ExternalControllerStatus::open,
                               .secret = "s3cret",
                               .hosts = {{"router.lan", "192.168.1.1"}},
                               .testUrl = "https://example.test/204",
                               .generalOverrideKeys = {GeneralOverrideKey::testUrl},
                               .mitm = Mitm{.enable = true, .captureEntries = 10}};
  const Json json = patch.toJson();
  EXPECT_EQ(PatchClashConfig::fromJson(json), patch);
  EXPECT_EQ(json["secret"], "s3cret");  // the controller secret stays in the preferences document
  EXPECT_EQ(json["external-controller"], "127.0.0.1:9090");
}

TEST(PatchClashConfig, TheControllerSecretNeverPrints) {
  const PatchClashConfig patch{.secret = "s3cret"};
  const std::string text = patch.toString();
  EXPECT_EQ(text.rfind("PatchClashConfig(mixedPort: 17890, ", 0), 0u);
  EXPECT_NE(text.find("secret: ***"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

TEST(PatchClashConfig, HostsCompareWithoutOrder) {
  const PatchClashConfig a{.hosts = {{"a", "1.1.1.1"}, {"b", "2.2.2.2"}}};
  const PatchClashConfig b{.hosts = {{"b", "2.2.2.2"}, {"a", "1.1.1.1"}}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<PatchClashConfig>{}(a), std::hash<PatchClashConfig>{}(b));
}

struct RepairCase {
  const char* name;
  const char* json;
  std::vector<DnsOverrideKey> dnsKeys;
  std::vector<TunOverrideKey> tunKeys;
  bool testUrlOverridden;
};

class PatchRepairs : public ::testing::TestWithParam<RepairCase> {};

TEST_P(PatchRepairs, BringOlderDocumentsToTheOverrideSwitches) {
  const auto& c = GetParam();
  const PatchClashConfig patch = PatchClashConfig::fromJson(Json::parse(c.json));
  EXPECT_EQ(valuesOf(patch.dnsOverrideKeys), c.dnsKeys);
  EXPECT_EQ(valuesOf(patch.tunOverrideKeys), c.tunKeys);
  EXPECT_EQ(patch.generalOverrideKeys.contains(GeneralOverrideKey::testUrl), c.testUrlOverridden);
}

const std::vector<DnsOverrideKey> kRepairedDnsKeys = {
    DnsOverrideKey::enable,
    DnsOverrideKey::listen,
    DnsOverrideKey::useHosts,
    DnsOverrideKey::useSystemHosts,
    DnsOverrideKey::ipv6,
    DnsOverrideKey::respectRules,
    DnsOverrideKey::preferH3,
    DnsOverrideKey::enhancedMode,
    DnsOverrideKey::fakeIpRange,
    DnsOverrideKey::fakeIpFilter,
    DnsOverrideKey::defaultNameserver,
    DnsOverrideKey::nameserverPolicy,
    DnsOverrideKey::nameserver,
    DnsOverrideKey::fallback,
    DnsOverrideKey::proxyServerNameserver,
    DnsOverrideKey::fallbackFilterGeoip,
    DnsOverrideKey::fallbackFilterGeoipCode,
    DnsOverrideKey::fallbackFilterGeosite,
    DnsOverrideKey::fallbackFilterIpcidr,
    DnsOverrideKey::fallbackFilterDomain,
};

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRepairs,
    ::testing::Values(
        RepairCase{"DnsSectionWithoutKeys", R"({"dns": {}})", kRepairedDnsKeys, {}, false},
        RepairCase{"NoDnsSection", R"({})", {}, {}, false},
        RepairCase{"KeysAlreadyThere", R"({"dns": {}, "dns-override-keys": ["listen"]})", {DnsOverrideKey::listen}, {},
                   false},
        RepairCase{"UnknownAndRepeatedKeysDropped",
                   R"({"dns-override-keys": ["nameserver", "bogus", 3, "nameserver"]})", {DnsOverrideKey::nameserver},
                   {}, false},
        RepairCase{"ChangedTunBecomesOverride", R"({"tun": {"mtu": 1500, "strict-route": true}})", {},
                   {TunOverrideKey::mtu, TunOverrideKey::strictRoute}, false},
        RepairCase{"EveryChangedTunSetting",
                   R"({"tun": {"mtu": 9000, "congestion-controller": "bbr", "route-address": ["1.0.0.0/8"],
                       "route-exclude-address": ["2.0.0.0/8"]}})",
                   {}, {TunOverrideKey::congestionController, TunOverrideKey::routeAddress,
                        TunOverrideKey::routeExcludeAddress}, false},
        RepairCase{"UnchangedTun", R"({"tun": {}})", {}, {}, false},
        RepairCase{"DefaultTestUrl", R"({"test-url": "https://www.gstatic.com/generate_204"})", {}, {}, false},
        RepairCase{"OwnTestUrl", R"({"test-url": "https://example.test/204"})", {}, {}, true},
        RepairCase{"GeneralKeysAlreadyThere", R"({"test-url": "https://example.test/204",
                                                  "general-override-keys": []})", {}, {}, false}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST(PatchClashConfig, RepairedTunOverrideCarriesTheOldValues) {
  const auto patch = PatchClashConfig::fromJson(Json::parse(R"({"tun": {"mtu": 1500, "strict-route": true}})"));
  EXPECT_EQ(patch.tunOverride, (ProfileTun{.mtu = 1500, .strictRoute = true}));
  EXPECT_EQ(patch.tun.mtu, 1500);
}

TEST(PatchClashConfig, FieldReadingRules) {
  EXPECT_EQ(PatchClashConfig::fromJson(Json{{"find-process-mode", "strict"}}).findProcessMode, FindProcessMode::off);
  EXPECT_EQ(PatchClashConfig::fromJson(Json{{"find-process-mode", "always"}}).findProcessMode,
            FindProcessMode::always);
  EXPECT_EQ(PatchClashConfig::fromJson(Json{{"interface-name-mode", 7}}).interfaceNameMode, InterfaceNameMode::clear);
  EXPECT_EQ(PatchClashConfig::fromJson(Json{{"mixed-port", 7890.9}}).mixedPort, 7890);
  EXPECT_FALSE(PatchClashConfig::fromJson(Json{{"global-ua", nullptr}}).globalUa.has_value());
  EXPECT_EQ(PatchClashConfig::fromJson(Json{{"secret", nullptr}}).secret.reveal(), "");

  for (const char* bad : {R"({"mixed-port": "7890"})", R"({"allow-lan": 1})", R"({"tun": []})",
                          R"({"hosts": {"a": 1}})", R"({"geox-url": {"geoip": 5}})", R"({"mitm": {"enable": "yes"}})"}) {
    EXPECT_THROW((void)PatchClashConfig::fromJson(Json::parse(bad)), records::DecodeError) << bad;
  }
}

// Were the damaged list dropped, the repair of older documents would switch overrides on.
TEST(PatchClashConfig, ADamagedKeyListKeepsItsOverridesOff) {
  struct Case {
    const char* name;
    const char* json;
    std::function<bool(const PatchClashConfig&)> keysEmpty;
    const char* warning;
  };
  const Case cases[] = {
      {"dns", R"({"dns": {"ipv6": true}, "dns-override-keys": "nameserver"})",
       [](const PatchClashConfig& p) { return p.dnsOverrideKeys.empty(); },
       "Discarded damaged override keys and restored defaults: dns-override-keys: type 'String' is not a subtype of "
       "type 'List'"},
      {"tun", R"({"tun": {"mtu": 1500}, "tun-override-keys": {"mtu": true}})",
       [](const PatchClashConfig& p) { return p.tunOverrideKeys.empty(); },
       "Discarded damaged override keys and restored defaults: tun-override-keys: type 'Map' is not a subtype of "
       "type 'List'"},
      {"general", R"({"test-url": "https://example.test/204", "general-override-keys": 5})",
       [](const PatchClashConfig& p) { return p.generalOverrideKeys.empty(); },
       "Discarded damaged override keys and restored defaults: general-override-keys: type 'int' is not a subtype "
       "of type 'List'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DamageLog log;
    const auto patch = PatchClashConfig::fromJson(Json::parse(c.json));
    EXPECT_TRUE(c.keysEmpty(patch));
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.warning});
  }
}

TEST(PatchClashConfig, GeoResourcesAreReadByTheirKeys) {
  const auto patch = PatchClashConfig::fromJson(Json{{"geox-url", {{"geo-ip", "x"}}}});
  EXPECT_EQ(patch.geoXUrl, (Map<GeoResource, std::string>{{GeoResource::GEOIP, "x"}}));
  EXPECT_EQ(patch.toJson()["geox-url"], (Json{{"geoip", "x"}}));
  EXPECT_EQ(parseGeoResource("geo-site"), GeoResource::GEOSITE);
  try {
    (void)PatchClashConfig::fromJson(Json{{"geox-url", {{"GeoIP", "x"}}}});
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Invalid geo resource");
    EXPECT_EQ(e.name(), "value");
    EXPECT_EQ(e.invalidValue(), "GeoIP");
  }
  // Every default URL ends in its resource's file.
  EXPECT_TRUE(defaultGeoUrl(GeoResource::ASN).ends_with("/GeoLite2-ASN.mmdb"));
  EXPECT_TRUE(defaultGeoUrl(GeoResource::MMDB).ends_with("/geoip.metadb"));
}

TEST(PatchClashConfig, DamagedSectionsLoseOnlyTheirDamagedValues) {
  testing::DamageLog log;
  const auto patch = PatchClashConfig::fromJson(Json::parse(
      R"({"dns": {"enable": "yes", "ipv6": true}, "dns-override-keys": [], "tun": {"mtu": "big", "enable": true}})"));
  EXPECT_FALSE(patch.dns.enable);
  EXPECT_TRUE(patch.dns.ipv6);
  EXPECT_TRUE(patch.tun.enable);
  EXPECT_EQ(patch.tun.mtu, 9000);
  ASSERT_EQ(log.lines().size(), 2u);
  // The repair of older documents reads "tun" too but leaves the warning to the field.
  EXPECT_EQ(log.lines()[0], "Discarded damaged tun config values mtu: mtu: type 'String' is not a subtype of type 'int'");
  EXPECT_EQ(log.lines()[1],
            "Discarded damaged dns config values enable: enable: type 'String' is not a subtype of type 'bool'");
}

TEST(PatchClashConfig, NormalizeControllerSecret) {
  const PatchClashConfig closedWithSecret{.secret = "left-over"};
  EXPECT_TRUE(closedWithSecret.normalizeControllerSecret().secret.empty());

  const PatchClashConfig open{.externalController = ExternalControllerStatus::open};
  const std::string first = open.normalizeControllerSecret().secret.reveal();
  const std::string second = open.normalizeControllerSecret().secret.reveal();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](unsigned char c) { return std::isalnum(c); }));
  EXPECT_NE(first, second);

  const PatchClashConfig openWithSecret{.externalController = ExternalControllerStatus::open, .secret = "mine"};
  EXPECT_EQ(openWithSecret.normalizeControllerSecret(), openWithSecret);
  EXPECT_EQ(PatchClashConfig{}.normalizeControllerSecret(), PatchClashConfig{});
}

// ---- TUN ----

TEST(Tun, MtuIsNormalisedOnlyInTheTunRecord) {
  struct Case {
    Json mtu;
    std::int64_t tun;
    std::int64_t profileTun;
  };
  const Case cases[] = {{0, 9000, 0},           {-5, 9000, -5},          {100, 1280, 100},
                        {70000, 65535, 70000}, {1500.7, 1500, 1500}, {nullptr, 9000, 9000}};
  for (const auto& c : cases) {
    EXPECT_EQ(Tun::fromJson(Json{{"mtu", c.mtu}}).mtu, c.tun) << c.mtu;
    EXPECT_EQ(ProfileTun::fromJson(Json{{"mtu", c.mtu}}).mtu, c.profileTun) << c.mtu;
  }
  EXPECT_THROW((void)Tun::fromJson(Json{{"mtu", "1500"}}), records::DecodeError);
}

TEST(Tun, ReadingRulesAndForm) {
  EXPECT_EQ(Tun::fromJson(Json{{"congestion-controller", ""}}).congestionController, "cubic");
  EXPECT_EQ(ProfileTun::fromJson(Json{{"congestion-controller", ""}}).congestionController, "");
  EXPECT_EQ(Tun::fromJson(Json::object()), Tun{});
  EXPECT_EQ(Tun::fromJson(Json::object()).stack, TunStack::mips);
  EXPECT_EQ(Tun{}.toJson().dump(),
            R"({"enable":false,"device":"Vornix","stack":"mips","route-address":[],"mtu":9000,)"
            R"("congestion-controller":"cubic","route-exclude-address":[]})");
  EXPECT_EQ(Tun{.enable = true}.toPatchMap().dump(),
            R"({"enable":true,"device":"Vornix","stack":"mips","auto-route":true})");

  const auto profileTun = ProfileTun::fromJson(Json::parse(R"({"include-uid": [501, 502.9], "dns-hijack": []})"));
  EXPECT_EQ(profileTun.includeUid, (List<std::int64_t>{501, 502}));
  EXPECT_TRUE(profileTun.dnsHijack.empty());
  EXPECT_EQ(ProfileTun{}.dnsHijack, (List<std::string>{"any:53"}));
  EXPECT_EQ(ProfileTun::fromJson(ProfileTun{.gso = true, .excludeDstPort = {53}}.toJson()),
            (ProfileTun{.gso = true, .excludeDstPort = {53}}));
}

// ---- DNS ----

TEST(Dns, DefaultsAndJsonForm) {
  EXPECT_EQ(Dns::fromJson(Json::object()), Dns{});
  const Json json = Dns{}.toJson();
  EXPECT_EQ(json.size(), 27u);
  EXPECT_EQ(json["enhanced-mode"], "redir-host");
  EXPECT_EQ(json["fallback-filter"].dump(), R"({"geoip":true,"geoip-code":"","geosite":[],"ipcidr":[],"domain":[]})");
  EXPECT_EQ(Dns{}.nameserver.size(), 2u);
  EXPECT_EQ(Dns{}.defaultNameserver.size(), 4u);
  EXPECT_EQ(Dns{}.fakeIpFilter.size(), 3u);

  EXPECT_EQ(Dns::fromJson(Json{{"enhanced-mode", "fake-ip"}}).enhancedMode, DnsMode::fakeIp);
  EXPECT_TRUE(Dns::fromJson(Json{{"nameserver", Json::array()}}).nameserver.empty());
  EXPECT_EQ(Dns::fromJson(Json{{"fallback-filter", Json::object()}}).fallbackFilter, FallbackFilter{});
  // A policy naming several servers as a list (the core's form) reads as one text that splits
  // back into the same list; anything but texts in it is refused.
  const Dns listed = Dns::fromJson(Json::parse(R"({"nameserver-policy": {"+.lan": ["a", "b"]},
                                                  "proxy-server-nameserver-policy": {"p": ["c"]}})"));
  EXPECT_EQ(listed.nameserverPolicy, (Map<std::string, std::string>{{"+.lan", "a, b"}}));
  EXPECT_EQ(listed.proxyServerNameserverPolicy, (Map<std::string, std::string>{{"p", "c"}}));
  EXPECT_EQ(Dns::fromJson(listed.toCoreMap()), listed);
  EXPECT_THROW((void)Dns::fromJson(Json::parse(R"({"nameserver-policy": {"+.lan": ["a", 1]}})")),
               records::DecodeError);

  const Dns changed{.listen = "0.0.0.0:53", .fakeIpFilterMode = FakeIpFilterMode::rule,
                    .proxyServerNameserverPolicy = {{"x", "y"}}, .fallbackFilter = {.geoip = false, .domain = {"d"}}};
  EXPECT_EQ(Dns::fromJson(changed.toJson()), changed);
}

TEST(Dns, CoreFormSplitsPoliciesNamingSeveralServers) {
  struct Case {
    const char* value;
    Json core;
  };
  const Case cases[] = {
      {"a.example, b.example;c.example", Json{"a.example", "b.example", "c.example"}},
      {"a.example", "a.example"},
      {"a.example,", "a.example,"},
      {",; ;", ",; ;"},
      {"  a.example   b.example ", Json{"a.example", "b.example"}},
  };
  for (const auto& c : cases) {
    const Dns dns{.nameserverPolicy = {{"+.lan", c.value}, {"geosite:cn", "x, y"}},
                  .proxyServerNameserverPolicy = {{"p", c.value}}};
    const Json core = dns.toCoreMap();
    EXPECT_EQ(core["nameserver-policy"]["+.lan"], c.core) << c.value;
    EXPECT_EQ(core["proxy-server-nameserver-policy"]["p"], c.core) << c.value;
    EXPECT_EQ(keysOf(core["nameserver-policy"]), (std::vector<std::string>{"+.lan", "geosite:cn"}));
    EXPECT_EQ(keysOf(core), keysOf(dns.toJson()));
  }
}

// ---- sniffer, NTP, inspection ----

TEST(Sniffer, CoreFormHoldsExactlyHttpTlsQuicInOrder) {
  const Sniffer sniffer{.sniff = {{"TLS", SnifferConfig{.ports = {"443"}}}, {"http", SnifferConfig{.ports = {"80"}}}}};
  const Json core = sniffer.toCoreMap();
  EXPECT_EQ(core["sniff"].dump(), R"({"HTTP":{"ports":[]},"TLS":{"ports":["443"]},"QUIC":{"ports":[]}})");
  EXPECT_EQ(keysOf(core), keysOf(sniffer.toJson()));
  EXPECT_EQ(Sniffer::fromJson(sniffer.toJson()), sniffer);
}

TEST(Sniffer, ReadingRules) {
  const Sniffer defaults = Sniffer::fromJson(Json::object());
  EXPECT_EQ(defaults, Sniffer{});
  EXPECT_FALSE(defaults.enable);
  EXPECT_TRUE(defaults.overrideDest && defaults.forceDnsMapping && defaults.parsePureIp);

  const auto config = SnifferConfig::fromJson(Json::parse(R"({"ports": [80, "8000-9000"]})"));
  EXPECT_EQ(config.ports, (List<std::string>{"80", "8000-9000"}));
  EXPECT_FALSE(config.overrideDest.has_value());
  EXPECT_EQ(config.toJson().dump(), R"({"ports":["80","8000-9000"]})");
  EXPECT_EQ(SnifferConfig{.overrideDest = false}.toJson().dump(), R"({"ports":[],"override-destination":false})");
  EXPECT_THROW((void)Sniffer::fromJson(Json::parse(R"({"sniff": {"TLS": []}})")), records::DecodeError);
  EXPECT_THROW((void)Sniffer::fromJson(Json::parse(R"({"skip-domain": [1]})")), records::DecodeError);
}

TEST(NtpAndMitm, DefaultsAndReading) {
  EXPECT_EQ(Ntp::fromJson(Json::object()), Ntp{});
  EXPECT_EQ(Ntp{}.toJson().dump(),
            R"({"enable":false,"server":"time.apple.com","port":123,"interval":30,"dialer-proxy":"",)"
            R"("write-to-system":false})");
  EXPECT_EQ(Ntp::fromJson(Json{{"port", 1230.5}}).port, 1230);

  EXPECT_EQ(Mitm::fromJson(Json::object()), Mitm{});
  EXPECT_EQ(Mitm::fromJson(Json{{"capture-entries", 500.5}}).captureEntries, 500);
  const Json mitm = Mitm{}.toJson();
  EXPECT_TRUE(mitm["capture-entries"].is_null());
  EXPECT_TRUE(mitm["trusted-fingerprint"].is_null());
  EXPECT_EQ(mitm["auto-quic-block"], true);

  EXPECT_EQ(MitmRules{}.toJson().dump(),
            R"({"hostname":[],"url-rewrite":[],"header-rewrite":[],"body-rewrite":[],"map-local":[],"script":[]})");
}

TEST(Defaults, FallbackDnsDiffersInThreeFields) {
  const Dns& fallback = fallbackDns();
  EXPECT_EQ(fallback.with(&Dns::enable, false)
                .with(&Dns::enhancedMode, DnsMode::redirHost)
                .with(&Dns::nameserver, Dns{}.nameserver),
            Dns{});
  EXPECT_EQ(fallback.nameserver.size(), 2u);
  for (const auto& server : fallback.nameserver) EXPECT_TRUE(server.ends_with("/dns-query")) << server;
}

}  // namespace
}  // namespace korvel::models
