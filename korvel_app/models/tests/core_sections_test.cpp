#include <gtest/gtest.h>

#include <string>

#include "korvel_app/models/core_sections.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(OverrideMaps, TakeOnlyOverriddenNonEmptyValues) {
  Dns dns;
  dns.nameserver = {};
  dns.fallback = {};
  dns.ipv6 = false;
  struct Case {
    Set<DnsOverrideKey> keys;
    bool keepEmpty;
    const char* expected;
  };
  const Case cases[] = {
      {{DnsOverrideKey::nameserver, DnsOverrideKey::fallback}, false, "{}"},
      {{DnsOverrideKey::nameserver, DnsOverrideKey::fallback}, true, R"({"fallback":[]})"},
      {{DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::fallbackFilterIpcidr}, false,
       R"({"fallback-filter":{"geoip":true}})"},
      {{DnsOverrideKey::ipv6}, false, R"({"ipv6":false})"},
      // Keys come out in declaration order, whatever the set's order.
      {{DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::ipv6, DnsOverrideKey::enable}, false,
       R"({"enable":false,"ipv6":false,"fallback-filter":{"geoip":true}})"},
      {{}, true, "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(overrideMap(dns, c.keys, c.keepEmpty).dump(), c.expected);

  Dns policies;
  policies.nameserverPolicy = {{"+.a", "1.1.1.1;8.8.8.8"}};
  EXPECT_EQ(overrideMap(policies, {DnsOverrideKey::nameserverPolicy}).dump(),
            R"({"nameserver-policy":{"+.a":["1.1.1.1","8.8.8.8"]}})");

  EXPECT_EQ(overrideMap(Ntp{.server = ""}, {NtpOverrideKey::server}).dump(), "{}");
  EXPECT_EQ(overrideMap(Ntp{}, {NtpOverrideKey::port, NtpOverrideKey::dialerProxy}).dump(), R"({"port":123})");

  const Json tls = overrideMap(Sniffer{}, {SnifferOverrideKey::sniffTls});
  ASSERT_TRUE(tls.contains("sniff"));
  EXPECT_TRUE(tls.at("sniff").at("TLS").contains("ports"));
  EXPECT_EQ(tls.at("sniff").size(), 1u);

  const Json tun = overrideMap(ProfileTun{.mtu = 1400, .includeUid = {501}},
                               {TunOverrideKey::includeUid, TunOverrideKey::mtu, TunOverrideKey::excludeUid});
  EXPECT_EQ(tun.dump(), R"({"mtu":1400,"include-uid":[501]})");

  // A key whose value is missing from the source reads as null, and null is written.
  EXPECT_EQ(pickOverrideValues(Json::object(), Set<NtpOverrideKey>{NtpOverrideKey::port}).dump(), R"({"port":null})");
}

TEST(SectionMerges, DnsMergesTheFallbackFilterEntryByEntry) {
  const Json profile = Json::parse(R"({"enable":true,"fallback-filter":{"geoip":false,"ipcidr":["240.0.0.0/4"]},
                                       "nameserver":["a"]})");
  const Json merged = mergeDnsOverrides(profile, Json::parse(R"({"fallback-filter":{"geoip":true},"ipv6":true,
                                                                 "nameserver":["b"]})"));
  EXPECT_EQ(merged.dump(),
            R"({"enable":true,"fallback-filter":{"geoip":true,"ipcidr":["240.0.0.0/4"]},"nameserver":["b"],"ipv6":true})");
  // A profile value that is no map is replaced whole.
  EXPECT_EQ(mergeDnsOverrides(Json::parse(R"({"fallback-filter":1})"), Json::parse(R"({"fallback-filter":{"a":1}})"))
                .dump(),
            R"({"fallback-filter":{"a":1}})");

  Dns dns;
  dns.fallbackFilter.geoip = false;
  const Json overrides = overrideMap(dns, {DnsOverrideKey::fallbackFilterGeoip});
  EXPECT_EQ(overrides.dump(), R"({"fallback-filter":{"geoip":false}})");
  EXPECT_EQ(mergeDnsOverrides(Json::parse(R"({"fallback-filter":{"geoip":true,"geoip-code":"CN"}})"), overrides).dump(),
            R"({"fallback-filter":{"geoip":false,"geoip-code":"CN"}})");
}

TEST(SectionMerges, SnifferMergesProtocolByProtocol) {
  const Json older = Json::parse(R"({"enable":true,"sniffing":["tls","http"],"port-whitelist":[80,443]})");
  EXPECT_EQ(profileSniffMap(older).dump(), R"({"TLS":{"ports":[80,443]},"HTTP":{"ports":[80,443]}})");
  const Json merged = mergeSnifferOverrides(older, Json::parse(R"({"sniff":{"TLS":{"ports":["443"]}}})"));
  EXPECT_EQ(merged.dump(),
            R"({"enable":true,"sniffing":["tls","http"],"port-whitelist":[80,443],)"
            R"("sniff":{"HTTP":{"ports":[80,443]},"TLS":{"ports":["443"]}}})");

  const Json current = Json::parse(R"({"sniff":{"http":{"ports":[80]},"TLS":{"ports":[443]}},"enable":false})");
  Sniffer sniffer;
  sniffer.sniff = {{"TLS", SnifferConfig{.ports = {"443"}}}, {"HTTP", SnifferConfig{.ports = {"80"}}}};
  const Json overrides = overrideMap(sniffer, {SnifferOverrideKey::sniffTls, SnifferOverrideKey::enable});
  EXPECT_EQ(overrides.dump(), R"({"enable":false,"sniff":{"TLS":{"ports":["443"]}}})");
  EXPECT_EQ(mergeSnifferOverrides(current, overrides).dump(),
            R"({"sniff":{"http":{"ports":[80]},"TLS":{"ports":["443"]}},"enable":false})");

  EXPECT_EQ(profileSniffMap(Json::parse(R"({"sniff":{},"sniffing":["quic"]})")).dump(), R"({"QUIC":{}})");
  EXPECT_EQ(profileSniffMap(Json::parse(R"({"sniffing":"tls"})")).dump(), "{}");
}

TEST(InspectionSection, CollectsAndBuilds) {
  MitmModuleContent one{.insertedHostnames = {"i1"}, .hostnames = {"a1"}, .urlRewrites = {"u1"}, .rules = {"r1"}};
  MitmModuleContent two{.insertedHostnames = {"i2"}, .hostnames = {"a2"}, .scripts = {"s2"}, .rules = {"r2"}};
  const auto [rules, lines] = collectMitmRules({"patch"}, {one, two});
  EXPECT_EQ(rules.hostname, (List<std::string>{"patch", "i1", "i2", "a1", "a2"}));
  EXPECT_EQ(rules.urlRewrite, List<std::string>{"u1"});
  EXPECT_EQ(rules.script, List<std::string>{"s2"});
  EXPECT_EQ(lines, (List<std::string>{"r1", "r2"}));

  const Json plain = buildMitmConfig(Mitm{}, MitmRules{});
  EXPECT_EQ(plain.dump(),
            R"({"enable":false,"skip-server-cert-verify":false,"auto-quic-block":true,"h2":false,"hostname":[],)"
            R"("url-rewrite":[],"header-rewrite":[],"body-rewrite":[],"map-local":[],"script":[],"decrypt-tls":false,)"
            R"("ca-fingerprint":"","limits":{"max-body-size":4194304,"body-buffer":33554432,"certificate-cache":1024,)"
            R"("script-concurrency":4,"script-memory":268435456,"capture-entries":2000,"capture-bytes":67108864}})");

  struct Case {
    Mitm mitm;
    bool decrypt;
    const char* fingerprint;
    std::int64_t captureEntries;
  };
  const Case cases[] = {
      {Mitm{.captureEntries = 500}, false, "", 500},
      {Mitm{.trustedFingerprint = "AB:CD"}, true, "AB:CD", 2000},
      {Mitm{.decryptUntrusted = true, .trustedFingerprint = "AB:CD"}, true, "", 2000},
      {Mitm{.decryptUntrusted = true}, true, "", 2000},
  };
  for (const auto& c : cases) {
    const Json m = buildMitmConfig(c.mitm, MitmRules{});
    EXPECT_EQ(m.at("decrypt-tls"), c.decrypt);
    EXPECT_EQ(m.at("ca-fingerprint"), c.fingerprint);
    EXPECT_EQ(m.at("limits").at("capture-entries"), c.captureEntries);
    EXPECT_FALSE(m.contains("capture"));
  }
}

TEST(OverrideValidation, SnifferText) {
  const Sniffer base;
  for (const char* empty : {"", "null", "# nothing\n"}) {
    const auto [keys, sniffer] = normalizeOverrides(base, empty);
    EXPECT_TRUE(keys.empty()) << empty;
    EXPECT_EQ(sniffer, base) << empty;
  }

  const auto [enableKeys, enabled] = normalizeOverrides(base, "enable: true\n");
  EXPECT_EQ(enableKeys, Set<SnifferOverrideKey>{SnifferOverrideKey::enable});
  EXPECT_TRUE(enabled.enable);
  // Every other setting reaches the core as before.
  EXPECT_EQ(enabled.with(&Sniffer::enable, false).toCoreMap(), base.toCoreMap());

  const auto [httpKeys, http] = normalizeOverrides(base, "sniff:\n  http:\n    ports: [80, 8080]\n");
  EXPECT_EQ(httpKeys, Set<SnifferOverrideKey>{SnifferOverrideKey::sniffHttp});
  ASSERT_NE(http.sniff.find("HTTP"), nullptr);
  EXPECT_EQ(http.sniff.find("HTTP")->ports, (List<std::string>{"80", "8080"}));
  ASSERT_NE(http.sniff.find("TLS"), nullptr);
  EXPECT_EQ(http.sniff.find("TLS")->ports.toVector(),
            base.toCoreMap().at("sniff").at("TLS").at("ports").get<std::vector<std::string>>());

  const auto [twice, both] = normalizeOverrides(base, "sniff: {tls: {ports: [1]}, TLS: {ports: [2]}}\nenable: true\n");
  EXPECT_EQ(twice.toVector(), (std::vector<SnifferOverrideKey>{SnifferOverrideKey::sniffTls, SnifferOverrideKey::enable}));
  EXPECT_EQ(both.sniff.find("TLS")->ports, List<std::string>{"2"});

  struct Failure {
    const char* text;
    const char* message;
  };
  const Failure failures[] = {
      {"sniff: [a]\n", "sniff must be a map"},
      {"- enable\n", "The override must be a map of sniffer keys"},
      {"3\n", "The override must be a map of sniffer keys"},
      {"sniffing: [tls]\n", "Unknown sniffer key: sniffing"},
      {"sniff: {ftp: {ports: [21]}}\n", "Unknown sniffer key: sniff.FTP"},
      {"Enable: true\n", "Unknown sniffer key: Enable"},
  };
  for (const auto& f : failures) {
    try {
      (void)normalizeOverrides(base, f.text);
      ADD_FAILURE() << f.text;
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), f.message) << f.text;
    }
  }
  // A value of the wrong type passes validation and fails in the record's decoding.
  EXPECT_THROW((void)normalizeOverrides(base, "enable: 'yes'\n"), records::DecodeError);
  EXPECT_THROW((void)normalizeOverrides(base, "enable: [\n"), YamlError);
}

TEST(OverrideValidation, OtherSectionsByTheirKeys) {
  Json base = Ntp{}.toJson();
  const auto keys = normalizeOverrideSection<NtpOverrideKey>("ntp", base, "port: 124\ndialer-proxy: HK\n");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->toVector(), (std::vector<NtpOverrideKey>{NtpOverrideKey::port, NtpOverrideKey::dialerProxy}));
  EXPECT_EQ(Ntp::fromJson(base).port, 124);
  EXPECT_EQ(Ntp::fromJson(base).dialerProxy, "HK");

  Json dnsBase = Dns{}.toCoreMap();
  const auto dnsKeys =
      normalizeOverrideSection<DnsOverrideKey>("dns", dnsBase, "fallback-filter:\n  geoip: false\nipv6: true\n");
  EXPECT_EQ(dnsKeys->toVector(),
            (std::vector<DnsOverrideKey>{DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::ipv6}));
  EXPECT_EQ(dnsBase.at("fallback-filter").at("geoip"), false);
  EXPECT_TRUE(dnsBase.at("fallback-filter").contains("ipcidr"));  // untouched entries stay
  EXPECT_THROW((void)normalizeOverrideSection<DnsOverrideKey>("dns", dnsBase, "fallback-filter:\n  bogus: 1\n"),
               FormatError);
}

}  // namespace
}  // namespace korvel::models
