#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "korvel_app/models/lenient.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/tests/damage_log.h"
#include "korvel_app/models/text_util.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

ProfileOverrides decodeOverrides(const char* json) { return ProfileOverrides::fromJson(Json::parse(json)); }

TEST(ProfileOverridesJson, DefaultsAndKeyLists) {
  EXPECT_TRUE(decodeOverrides("{}").isDefault());
  EXPECT_EQ(ProfileOverrides{}.toJson().dump().find(R"("dns-override-keys":[])") != std::string::npos, true);
  std::vector<std::string> keys;
  const Json written = ProfileOverrides{}.toJson();
  for (const auto& [k, v] : written.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
                                            "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers"}));
  EXPECT_EQ(ProfileOverrides{}.toJson().at("proxy-providers"), Json::object());
  EXPECT_EQ(ProfileOverrides{}.toString().rfind("ProfileOverrides(dns: ", 0), 0u);

  EXPECT_EQ(decodeOverrides(R"({"ntp-override-keys": ["enable", "bogus", 3, "enable"]})").ntpOverrideKeys,
            Set<NtpOverrideKey>{NtpOverrideKey::enable});
  EXPECT_EQ(decodeOverrides(R"({"dns-override-keys": ["enable", "fallback-filter.geoip", "dns.enable", null]})").dnsOverrideKeys,
            (Set<DnsOverrideKey>{DnsOverrideKey::enable, DnsOverrideKey::fallbackFilterGeoip}));
  EXPECT_TRUE(decodeOverrides(R"({"dns": null, "sniffer-override-keys": null, "proxy-providers": null})").isDefault());

  // Key sets compare and hash without regard to order.
  const ProfileOverrides a{.snifferOverrideKeys = {SnifferOverrideKey::enable, SnifferOverrideKey::sniffTls}};
  const ProfileOverrides b{.snifferOverrideKeys = {SnifferOverrideKey::sniffTls, SnifferOverrideKey::enable}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ProfileOverrides>{}(a), std::hash<ProfileOverrides>{}(b));
  EXPECT_EQ(a.toJson().at("sniffer-override-keys"), Json({"enable", "sniff.TLS"}));
  EXPECT_FALSE(a.isDefault());
  // Section values count even without keys.
  EXPECT_FALSE((ProfileOverrides{.ntp = Ntp{.port = 124}}).isDefault());
}

TEST(ProfileOverridesJson, SectionsAreReadLeniently) {
  testing::DamageLog log;
  const ProfileOverrides o = decodeOverrides(R"({"dns": {"enable": "yes", "ipv6": true}, "ntp": {"port": 99}})");
  EXPECT_FALSE(o.dns.enable);
  EXPECT_TRUE(o.dns.ipv6);
  EXPECT_EQ(o.ntp.port, 99);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("dns config"), std::string::npos) << log.lines()[0];

  const char* failing[] = {
      R"({"dns": []})",
      R"({"tun": "x"})",
      R"({"dns-override-keys": "enable"})",
      R"({"proxy-providers": []})",
      R"({"proxy-providers": {"a": []}})",
      R"({"proxy-providers": {"a": {"override": {"ip-version": "ipv4_prefer"}}}})",
      R"({"proxy-providers": {"a": {"memberLayout": ["proxy", 1]}}})",
  };
  for (const char* json : failing) EXPECT_THROW((void)decodeOverrides(json), records::DecodeError) << json;

  const ProfileOverrides full{.dns = Dns{.enable = true, .nameserverPolicy = {{"rule-set:cn", "1.1.1.1"}}},
                              .dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy},
                              .ntp = Ntp{.enable = true},
                              .tun = ProfileTun{.mtu = 1500, .excludeUid = {1, 2}},
                              .tunOverrideKeys = {TunOverrideKey::mtu},
                              .proxyProviders = {{"sub", ProxyProviderOptions{.filter = "HK"}}}};
  EXPECT_EQ(ProfileOverrides::fromJson(Json::parse(full.toJson().dump())), full);
}

// As the stored profile reads them: a damaged key list goes, and with it only its overrides.
TEST(ProfileOverridesJson, ADamagedKeyListLeavesItsOverridesOff) {
  testing::DamageLog log;
  const ProfileOverrides o = decodeDiscardingDamaged(
      [](const Json& j) { return ProfileOverrides::fromJson(j); },
      Json::parse(R"({"dns": {"enable": false}, "dns-override-keys": "enable", "ntp-override-keys": ["enable"]})"),
      "profile overrides");
  EXPECT_TRUE(o.dnsOverrideKeys.empty());
  EXPECT_EQ(o.ntpOverrideKeys, Set<NtpOverrideKey>{NtpOverrideKey::enable});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Discarded damaged profile overrides values dns-override-keys: "
                                                  "dns-override-keys: type 'String' is not a subtype of type 'List'"});
}

TEST(ProfileOverridesEffective, FromPatchAndWithPatchTun) {
  PatchClashConfig patch;
  patch.dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy,
                           DnsOverrideKey::respectRules, DnsOverrideKey::listen};
  patch.dns.listen = "0.0.0.0:53";
  patch.tunOverride.mtu = 1400;
  patch.tunOverride.udpTimeout = 60;
  patch.tunOverrideKeys = {TunOverrideKey::mtu, TunOverrideKey::udpTimeout};

  const ProfileOverrides global = ProfileOverrides::fromPatch(patch);
  EXPECT_EQ(global.dnsOverrideKeys.toVector(), (std::vector<DnsOverrideKey>{DnsOverrideKey::nameserver,
                                                                            DnsOverrideKey::listen}));
  EXPECT_EQ(global.dns, patch.dns);
  EXPECT_EQ(global.tun, patch.tunOverride);
  EXPECT_EQ(global.tunOverrideKeys, patch.tunOverrideKeys);
  EXPECT_TRUE(global.ntpOverrideKeys.empty());
  EXPECT_TRUE(global.snifferOverrideKeys.empty());

  ProfileOverrides own;
  own.tun.mtu = 1500;
  own.tun.gso = true;
  own.tun.udpTimeout = 5;  // not overridden: the patch's value stays
  own.tunOverrideKeys = {TunOverrideKey::mtu, TunOverrideKey::gso};
  own.ntpOverrideKeys = {NtpOverrideKey::enable};
  const ProfileOverrides layered = own.withPatchTun(patch);
  EXPECT_EQ(layered.tunOverrideKeys.toVector(),
            (std::vector<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::udpTimeout, TunOverrideKey::gso}));
  EXPECT_EQ(layered.tun.mtu, 1500);
  EXPECT_TRUE(layered.tun.gso);
  EXPECT_EQ(layered.tun.udpTimeout, 60);
  EXPECT_EQ(layered.ntpOverrideKeys, own.ntpOverrideKeys);

  const ProfileOverrides plain = ProfileOverrides{}.withPatchTun(patch);
  EXPECT_EQ(plain.tun, patch.tunOverride);
  EXPECT_EQ(plain.tunOverrideKeys, patch.tunOverrideKeys);
}

TEST(ProfileOverridesEffective, SectionSwitches) {
  const ProfileOverrides none;
  EXPECT_TRUE(none.dnsEnabled());
  EXPECT_FALSE(none.ntpEnabled());
  EXPECT_FALSE(none.snifferEnabled());
  ProfileOverrides on{.dns = Dns{.enable = false}, .dnsOverrideKeys = {DnsOverrideKey::enable}};
  EXPECT_FALSE(on.dnsEnabled());
  on.ntp.enable = true;
  EXPECT_FALSE(on.ntpEnabled());
  on.ntpOverrideKeys = {NtpOverrideKey::enable};
  EXPECT_TRUE(on.ntpEnabled());
  on.sniffer.enable = true;
  on.snifferOverrideKeys = {SnifferOverrideKey::enable};
  EXPECT_TRUE(on.snifferEnabled());
}

TEST(OverrideReferences, RuleSetsOfOverriddenSettings) {
  ProfileOverrides o;
  o.dns.nameserverPolicy = {{"rule-set:a,b", "1.1.1.1"}, {"geosite:cn", "2.2.2.2"}};
  o.dns.proxyServerNameserverPolicy = {{"rule-set:p:q", "3.3.3.3"}};
  o.dns.fakeIpFilter = {"rule-set:c", "RULE-SET,d,fake-ip", "+.lan"};
  o.sniffer.skipDomain = {"rule-set:e"};
  EXPECT_TRUE(o.ruleSetReferences().empty());

  o.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::proxyServerNameserverPolicy,
                       DnsOverrideKey::fakeIpFilter};
  o.snifferOverrideKeys = {SnifferOverrideKey::skipDomain};
  EXPECT_EQ(o.ruleSetReferences().toVector(), (std::vector<std::string>{"a", "b", "p:q", "c", "e"}));

  o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
  o.dnsOverrideKeys = {DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode};
  EXPECT_EQ(o.ruleSetReferences().toVector(), (std::vector<std::string>{"d", "e"}));
  o.snifferOverrideKeys = {};
  EXPECT_EQ(o.ruleSetReferences().toVector(), (std::vector<std::string>{"d"}));
}

TEST(OverrideReferences, ProxiesNamedByDnsServers) {
  struct Case {
    const char* server;
    List<std::string> names;
  };
  const Case cases[] = {
      {"https://dns.example/dns-query#Proxy A&h3=true", {"Proxy A"}},
      {"https://dns.example/dns-query#h3=true&B&C", {"C"}},
      {"tailscale://my%20node/path", {"my node"}},
      {"TS://node?x=1#hk%2C1", {"node", "hk,1"}},
      {"et://peer", {"peer"}},
      {"tls://1.1.1.1", {}},
      {"://host#", {}},
      {"udp://8.8.8.8#bad%zzname", {"bad%zzname"}},
      {"udp://8.8.8.8#%E4%BB%A3%E7%90%86", {"\xE4\xBB\xA3\xE7\x90\x86"}},
      {"udp://8.8.8.8#%FF", {"%FF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(nameserverProxyNames(c.server), c.names) << c.server;
  EXPECT_EQ(meshHostSpan("easytier://a/b"), (std::pair<std::size_t, std::size_t>{11, 12}));
  EXPECT_EQ(meshHostSpan("https://a"), std::nullopt);
  EXPECT_EQ(detail::safeDecode("a+b%20c"), "a+b c");

  ProfileOverrides o;
  o.dns.nameserver = {"https://one.example/dns-query#P1&h3=true"};
  o.dns.fallback = {"tailscale://my%20node"};
  o.dns.nameserverPolicy = {{"+.a", "x#P2, y#P3"}};
  EXPECT_TRUE(o.dnsProxyReferences().empty());
  o.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::fallback, DnsOverrideKey::nameserverPolicy};
  EXPECT_EQ(o.dnsProxyReferences().toVector(), (std::vector<std::string>{"P1", "my node", "P2", "P3"}));

  o.ntp.dialerProxy = "";
  o.ntpOverrideKeys = {NtpOverrideKey::dialerProxy};
  EXPECT_EQ(o.ntpDialerProxy(), std::nullopt);
  o.ntp.dialerProxy = "HK";
  EXPECT_EQ(o.ntpDialerProxy(), "HK");
  o.ntpOverrideKeys = {};
  EXPECT_EQ(o.ntpDialerProxy(), std::nullopt);
}

TEST(OverrideRenames, Proxies) {
  const Renames renames = {{"A", "B C"}, {"node", "new node"}};
  EXPECT_EQ(renameProxiesInNameserver("https://d.example/q#A&h3=true", renames), "https://d.example/q#B%20C&h3=true");
  EXPECT_EQ(renameProxiesInNameserver("ts://node/x#A", renames), "ts://new node/x#B%20C");
  EXPECT_EQ(renameProxiesInNameserver("udp://1.1.1.1", renames), "udp://1.1.1.1");
  EXPECT_EQ(renameProxiesInNameserver("x#50%25", {{"50%", "a;b,c"}}), "x#a%3Bb%2Cc");
  EXPECT_EQ(renamePolicyServers("x#A;y#D", renames), "x#B%20C, y#D");
  EXPECT_EQ(renamePolicyServers("x#E ;  y#D", renames), "x#E ;  y#D");
  EXPECT_EQ(policyServers("a, ;b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(policyServers(" a "), (std::vector<std::string>{" a "}));

  ProfileOverrides o;
  o.dns.defaultNameserver = {"x#A"};
  o.dns.directNameserver = {"ts://node"};
  o.dns.proxyServerNameserverPolicy = {{"+.a", "x#A"}};
  o.ntp.dialerProxy = "A";
  const ProfileOverrides r = o.renameProxies(renames);  // whether overridden or not
  EXPECT_EQ(r.dns.defaultNameserver, List<std::string>{"x#B%20C"});
  EXPECT_EQ(r.dns.directNameserver, List<std::string>{"ts://new node"});
  EXPECT_EQ(r.dns.proxyServerNameserverPolicy, (Map<std::string, std::string>{{"+.a", "x#B%20C"}}));
  EXPECT_EQ(r.ntp.dialerProxy, "B C");
  EXPECT_EQ(r.dns.nameserver, o.dns.nameserver);
}

TEST(OverrideRenames, ProvidersAndRuleSets) {
  ProfileOverrides o;
  o.proxyProviders = {{"old", ProxyProviderOptions{.filter = "1"}},
                      {"keep", ProxyProviderOptions{.filter = "k"}},
                      {"new", ProxyProviderOptions{.filter = "2"}}};
  const ProfileOverrides p = o.renameProxyProviders({{"old", "new"}});
  ASSERT_EQ(p.proxyProviders.size(), 2u);
  EXPECT_EQ(p.proxyProviders.entries()[0].first, "new");
  EXPECT_EQ(p.proxyProviders.entries()[0].second.filter, "2");
  EXPECT_EQ(p.proxyProviders.entries()[1].first, "keep");

  o.dns.nameserverPolicy = {{"rule-set:cn", "1.1.1.1"}};
  o.dns.fakeIpFilter = {"rule-set:cn,x", "RULE-SET,cn,fake-ip", "AND,((RULE-SET,cn),(NETWORK,udp)),real-ip", "+.cn"};
  o.sniffer.forceDomain = {"rule-set:cn"};
  o.sniffer.skipDstAddress = {"rule-set:cn"};
  const ProfileOverrides r = o.renameRuleSets({{"cn", "china"}});
  EXPECT_EQ(r.dns.nameserverPolicy, (Map<std::string, std::string>{{"rule-set:china", "1.1.1.1"}}));
  EXPECT_EQ(r.dns.fakeIpFilter, (List<std::string>{"rule-set:china,x", "RULE-SET,china,fake-ip",
                                                    "AND,((RULE-SET,china),(NETWORK,udp)),real-ip", "+.cn"}));
  EXPECT_EQ(r.sniffer.forceDomain, List<std::string>{"rule-set:china"});
  EXPECT_EQ(r.sniffer.skipDstAddress, List<std::string>{"rule-set:china"});
  EXPECT_EQ(r.proxyProviders, o.proxyProviders);
}

TEST(ProviderOptions, DecodingAndCoreEntry) {
  const ProxyProviderOptions empty = ProxyProviderOptions::fromJson(Json::object());
  EXPECT_EQ(empty, ProxyProviderOptions{});
  EXPECT_EQ(empty.toConfigMap(), Json::object());
  EXPECT_EQ(ProxyProviderOptions{}.toJson().dump(),
            R"({"health-check":{"url":null,"interval":null,"timeout":null,"lazy":null,"expected-status":null},)"
            R"("filter":null,"exclude-filter":null,"override":{"additional-prefix":null,"additional-suffix":null,)"
            R"("udp":null,"skip-cert-verify":null,"ip-version":null},"memberLayout":null})");
  EXPECT_EQ(ProxyProviderOptions{}.toString().rfind("ProxyProviderOptions(healthCheck: ", 0), 0u);

  struct Case {
    const char* json;
    const char* configMap;
  };
  const std::string testUrl(kDefaultTestUrl);
  const Case cases[] = {
      {R"({"health-check": {"url": ""}})", "{}"},
      {R"({"health-check": {"lazy": true}})", nullptr},
      {R"({"health-check": {"url": "https://h.example", "interval": 300.9, "expected-status": "204"}})",
       R"({"health-check":{"enable":true,"url":"https://h.example","interval":300,"expected-status":"204"}})"},
      {R"({"override": {"additional-prefix": ""}})", "{}"},
      {R"({"override": {"ip-version": "ipv6-prefer", "udp": false}})",
       R"({"override":{"udp":false,"ip-version":"ipv6-prefer"}})"},
      {R"({"filter": "", "exclude-filter": "HK`JP", "memberLayout": ["proxy"]})",
       R"({"filter":"","exclude-filter":"HK`JP"})"},
  };
  for (const auto& c : cases) {
    const ProxyProviderOptions o = ProxyProviderOptions::fromJson(Json::parse(c.json));
    if (c.configMap) {
      EXPECT_EQ(o.toConfigMap().dump(), c.configMap) << c.json;
    }
  }
  const Json lazy = ProxyProviderOptions::fromJson(Json::parse(R"({"health-check": {"lazy": true}})")).toConfigMap();
  EXPECT_EQ(lazy.dump(), R"({"health-check":{"enable":true,"url":")" + testUrl + R"(","lazy":true}})");

  try {
    (void)ProxyProviderOptions::fromJson(Json::parse(R"({"override": {"ip-version": "ipv4_prefer"}})"));
    FAIL();
  } catch (const records::DecodeError& e) {
    EXPECT_STREQ(e.what(), "`ipv4_prefer` is not one of the supported values: dual, ipv4, ipv6, ipv4-prefer, ipv6-prefer");
  }
  for (const char* bad : {R"({"health-check": []})", R"({"health-check": {"lazy": "yes"}})", R"({"filter": 1})"})
    EXPECT_THROW((void)ProxyProviderOptions::fromJson(Json::parse(bad)), records::DecodeError) << bad;
}

TEST(ProviderOptions, OnlyTheFilterKindsAreMembers) {
  using detail::MemberKind;
  using detail::membersOf;
  using detail::withMembers;
  using Names = std::vector<std::string>;
  const ProxyProviderOptions stored{
      .filter = "HK``JP", .excludeFilter = "trial", .memberLayout = List<std::string>{"filter"}};
  EXPECT_EQ(membersOf(stored, MemberKind::filter), (Names{"HK", "JP"}));
  EXPECT_EQ(membersOf(stored, MemberKind::excludeFilter), (Names{"trial"}));
  for (MemberKind kind : {MemberKind::proxy, MemberKind::provider, MemberKind::allProxies, MemberKind::allProviders}) {
    EXPECT_EQ(membersOf(stored, kind), Names{}) << records::enumName(kind);
    EXPECT_EQ(withMembers(stored, kind, {"x"}), stored) << records::enumName(kind);
  }

  const ProxyProviderOptions written = withMembers(stored, MemberKind::filter, {"US", "SG"});
  EXPECT_EQ(written.filter, "US`SG");
  EXPECT_EQ(written.excludeFilter, stored.excludeFilter);
  EXPECT_EQ(written.memberLayout, stored.memberLayout);
  EXPECT_EQ(withMembers(stored, MemberKind::excludeFilter, {}).excludeFilter, std::nullopt);
}

TEST(OverrideImport, SelectOverrideKeysAndRenames) {
  const Json source = Json::parse(R"({"enable": true, "sniff": {"tls": {"ports": [443]}, "bogus": {}}, "x": 1,
                                      "skip-domain": []})");
  const Json picked = selectOverrideKeys(
      source,
      std::vector<SnifferOverrideKey>{SnifferOverrideKey::enable, SnifferOverrideKey::sniffTls,
                                      SnifferOverrideKey::skipDomain},
      [](std::string_view f) -> std::optional<std::string> { return detail::upperAscii(f); });
  EXPECT_EQ(picked.dump(), R"({"enable":true,"sniff":{"tls":{"ports":[443]}},"skip-domain":[]})");
  // Without a normalizer only exact inner keys count; the parent stays, empty.
  EXPECT_EQ(selectOverrideKeys(source, std::vector<SnifferOverrideKey>{SnifferOverrideKey::sniffTls}).dump(),
            R"({"sniff":{}})");
  EXPECT_EQ(selectOverrideKeys(Json::parse(R"({"sniff": 3})"),
                               std::vector<SnifferOverrideKey>{SnifferOverrideKey::sniffTls})
                .dump(),
            "{}");

  EXPECT_EQ(asJsonMap(Json::parse(R"({"a":1})")), Json::parse(R"({"a":1})"));
  EXPECT_EQ(asJsonMap(Json::array()), std::nullopt);
  EXPECT_EQ(changedRenames({{"a", "a"}, {"b", "c"}}), (Renames{{"b", "c"}}));
}

}  // namespace
}  // namespace korvel::models
