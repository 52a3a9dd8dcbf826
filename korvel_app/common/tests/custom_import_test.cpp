#include "korvel_app/common/custom_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/records/json.h"

namespace korvel::common {
namespace {

using models::CustomImportIssue;
using models::Renames;

ProxyMap proxyMap(const char* json) { return records::decodeValue<ProxyMap>(Json::parse(json)); }

std::vector<std::string> namesOf(const List<ProxyMap>& proxies) {
  std::vector<std::string> out;
  for (const auto& p : proxies) out.push_back(p.at("name").json().get<std::string>());
  return out;
}

std::vector<std::string> linesOf(const List<models::Rule>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) out.push_back(r.value());
  return out;
}

// What the application holds: one custom proxy "hk", a group "Auto" of another profile, one
// subscription and one rule provider.
CustomImportContext held() {
  return CustomImportContext{
      .groupNames = {"Auto"},
      .profileLabels = {"Work", "sub.example"},
      .profileSources = {{ImportSource{.ageSecretKey = "", .url = "https://sub.example/a"}, "Work"},
                         {ImportSource{.ageSecretKey = "AGE-SECRET-KEY-1", .url = "https://sub.example/sealed"},
                          "Sealed"}},
      .proxies = {proxyMap(R"({"name": "hk", "type": "ss", "server": "hk.example", "port": 8388,
                               "cipher": "aes-128-gcm", "password": "p"})")},
      .ruleProviderLabels = {"ads"},
      .ruleProviderSources = {{ImportSource{.url = "https://rules.example/ads.yaml"}, "ads"}},
  };
}

CustomProfileImport read(const std::string& yaml, CustomImportContext app = held()) {
  return readCustomProfileImport(CustomImportInput{.app = std::move(app), .bytes = yaml});
}

CustomImportException failure(const std::string& yaml) {
  try {
    read(yaml);
  } catch (const CustomImportException& e) {
    return e;
  }
  ADD_FAILURE() << "the import did not fail: " << yaml;
  return CustomImportException(CustomImportIssue::entry, "", "");
}

TEST(CustomImport, WhatIsNoConfigurationIsUnreadable) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  const std::string bomb =
      "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
      "rules: [*f]\n";
  struct Case {
    std::string text;
    std::string expectedMessage;  // only documents over a cap say why
  };
  const Case cases[] = {
      {"- proxies\n- rules\n", ""},                   // a list
      {"mode: rule\nport: 7890\n", ""},               // none of the eight keys
      {"proxies: [\n", ""},                           // broken YAML
      {std::string("rules: [\"\xff\xfe\"]\n"), ""},  // not UTF-8
      {"", ""},
      {"rules: " + deep, "the document is nested deeper than 256 levels"},
      {bomb, "the document's aliases expand beyond"},
  };
  for (const auto& c : cases) {
    const CustomImportException e = failure(c.text);
    EXPECT_EQ(e.issue(), CustomImportIssue::unreadable) << c.text.substr(0, 40);
    EXPECT_EQ(e.item(), "");
    if (c.expectedMessage.empty()) {
      EXPECT_EQ(e.message(), "");
    } else {
      EXPECT_NE(e.message().find(c.expectedMessage), std::string::npos) << e.message();
    }
  }
}

TEST(CustomImport, ADocumentOfRulesOnlyImportsRulesAndDropsSubRules) {
  const auto imported = read(R"(
rules:
  - DOMAIN-SUFFIX,example.com,DIRECT
  - SUB-RULE,(NETWORK,udp),games
  - rule-set,ads,REJECT
  - MATCH,DIRECT
)");
  EXPECT_EQ(linesOf(imported.rules), (std::vector<std::string>{"DOMAIN-SUFFIX,example.com,DIRECT",
                                                               "RULE-SET,ads,REJECT", "MATCH,DIRECT"}));
  EXPECT_EQ(imported.droppedSubRules, 1);
  EXPECT_TRUE(imported.proxies.empty());
  EXPECT_TRUE(imported.groups.empty());
  EXPECT_TRUE(imported.proxyProviders.empty());
  EXPECT_TRUE(imported.ruleProviders.empty());
  EXPECT_EQ(imported.overrides, models::ProfileOverrides{});
  for (const auto& rule : imported.rules) EXPECT_EQ(rule.id, 0);
}

TEST(CustomImport, AnUnknownRuleTypeOrABadGroupNamesTheEntry) {
  const auto rule = failure("rules:\n  - FINAL,DIRECT\n");
  EXPECT_EQ(rule.issue(), CustomImportIssue::ruleType);
  EXPECT_EQ(rule.item(), "FINAL,DIRECT");

  const auto group = failure("proxy-groups:\n  - {name: G, type: teleport}\n");
  EXPECT_EQ(group.issue(), CustomImportIssue::entry);
  EXPECT_EQ(group.item(), "G");
  EXPECT_FALSE(group.message().empty());

  const auto dns = failure("dns: {enable: [1, 2]}\n");
  EXPECT_EQ(dns.issue(), CustomImportIssue::entry);
  EXPECT_EQ(dns.item(), "DNS");
}

TEST(CustomImport, NamesAreMadeUniqueAndReferencesFollowThem) {
  const auto imported = read(R"(
proxies:
  - {name: hk, type: ss, server: other.example, port: 443, cipher: aes-128-gcm, password: q}
  - {name: hk, type: ss, server: third.example, port: 443, cipher: aes-128-gcm, password: r}
  - {name: jp, type: trojan, server: jp.example, port: 443, password: s}
  - {name: jp, type: trojan, server: jp2.example, port: 443, password: t, dialer-proxy: hk}
  - {name: DIRECT, type: socks5, server: local.example, port: 1080}
  - {name: Auto, type: http, server: a.example, port: 80}
  - {name: "-1", type: vless, server: 10.0.0.1, port: 443, uuid: u}
  - {name: "", type: tuic}
proxy-groups:
  - {name: Proxy, type: select, proxies: [jp, hk, DIRECT, Auto, jp]}
rules:
  - MATCH,Proxy
)");
  EXPECT_EQ(namesOf(imported.proxies), (std::vector<std::string>{"hk-01", "hk-02", "jp", "jp-01", "DIRECT-01",
                                                                  "Auto-01", "10.0.0.1", "tuic"}));
  EXPECT_EQ(imported.dialers, (Map<std::string, std::string>{{"jp-01", "hk-01"}}));
  for (const auto& p : imported.proxies) EXPECT_FALSE(p.contains("dialer-proxy"));
  ASSERT_EQ(imported.groups.size(), 1u);
  EXPECT_EQ(imported.groups[0].name, "Proxy");
  // The first of a repeated name is meant; repeats go.
  EXPECT_EQ(imported.groups[0].proxies, (List<std::string>{"jp", "hk-01", "DIRECT-01", "Auto-01"}));
  EXPECT_EQ(imported.groups[0].id, 0);
  EXPECT_EQ(linesOf(imported.rules), std::vector<std::string>{"MATCH,Proxy"});
}

TEST(CustomImport, HeldProxiesAreReusedByTheirOptionsOrTheirIdentity) {
  const auto imported = read(R"(
proxies:
  - {name: Hong Kong, type: ss, server: hk.example, port: "8388", cipher: aes-128-gcm, password: p}
  - {name: hk, type: ss, server: hk.example, port: 8388, cipher: chacha20-ietf-poly1305, password: p, udp: true}
  - {name: sg, type: ss, server: sg.example, port: 1, password: x}
  - {name: sg, type: ss, server: sg.example, port: 1, password: x}
proxy-groups:
  - {name: Auto, type: url-test, proxies: [Hong Kong, sg], url: 204}
)");
  // Equal options with a number written as text: the held "hk". Same identity: "hk" again.
  // Two equal new ones: one proxy.
  EXPECT_EQ(namesOf(imported.proxies), std::vector<std::string>{"sg"});
  ASSERT_EQ(imported.groups.size(), 1u);
  EXPECT_EQ(imported.groups[0].name, "Auto");  // another profile's group name does not count
  EXPECT_EQ(imported.groups[0].proxies, (List<std::string>{"hk", "sg"}));
  EXPECT_EQ(imported.groups[0].url, "204");
  EXPECT_EQ(imported.groups[0].type, models::GroupType::URLTest);

  // The same document twice: nothing new.
  CustomImportContext again = held();
  std::vector<ProxyMap> proxies = again.proxies.toVector();
  for (const auto& p : imported.proxies) proxies.push_back(p);
  again.proxies = List<ProxyMap>(std::move(proxies));
  EXPECT_TRUE(read("proxies:\n  - {name: sg, type: ss, server: sg.example, port: 1, password: x}\n", again)
                  .proxies.empty());
}

TEST(CustomImport, ProvidersAreReusedByTheirSourceOrCreatedWithUniqueLabels) {
  const auto imported = read(R"(
proxy-providers:
  Work: {type: http, url: " https://sub.example/a "}
  Sealed: {type: http, url: https://sub.example/sealed, age-secret-key: AGE-SECRET-KEY-2}
  Local: {type: inline, payload: [{name: x, type: ss, server: x.example, port: 1, password: p}]}
  Files: {type: file, path: ./p.yaml, url: https://ignored.example}
  "  ": {type: http, url: https://blank.example}
  Broken: 3
rule-providers:
  ads: {type: http, behavior: domain, url: https://rules.example/ads.yaml}
  mine: {type: inline, behavior: classical, payload: ["DOMAIN,a.example"]}
  remote: {type: http, url: https://rules.example/remote.yaml}
proxy-groups:
  - {name: Subs, type: select, use: [Work, Sealed, Local, Files], use-position: {Work: 0, Local: "x"}, proxies: [DIRECT]}
rules:
  - AND,((RULE-SET,mine),(NETWORK,tcp)),Subs
  - RULE-SET,remote,REJECT
)");
  ASSERT_EQ(imported.proxyProviders.size(), 3u);
  // A known URL and no key: the subscription is reused. With another key than the held one:
  // created, under a label no profile has.
  EXPECT_EQ(imported.proxyProviders[0],
            (ImportedProvider{.ageSecretKey = "AGE-SECRET-KEY-2", .content = "", .label = "Sealed", .url = "https://sub.example/sealed"}));
  EXPECT_EQ(imported.proxyProviders[1].label, "Local");
  EXPECT_EQ(imported.proxyProviders[1].content,
            "proxies:\n  - name: \"x\"\n    type: \"ss\"\n    server: \"x.example\"\n    port: 1\n    password: \"p\"\n");
  EXPECT_EQ(imported.proxyProviders[2], (ImportedProvider{.label = "Files"}));

  ASSERT_EQ(imported.ruleProviders.size(), 2u);
  EXPECT_EQ(imported.ruleProviders[0].label, "mine");
  EXPECT_EQ(imported.ruleProviders[0].content, "payload:\n  - \"DOMAIN,a.example\"\n");
  EXPECT_EQ(imported.ruleProviders[1], (ImportedProvider{.label = "remote", .url = "https://rules.example/remote.yaml"}));

  ASSERT_EQ(imported.groups.size(), 1u);
  EXPECT_EQ(imported.groups[0].use, (List<std::string>{"Work", "Sealed", "Local", "Files"}));
  EXPECT_EQ(imported.groups[0].usePosition, (Map<std::string, std::int64_t>{{"Work", 0}}));
  EXPECT_EQ(linesOf(imported.rules),
            (std::vector<std::string>{"AND,((RULE-SET,mine),(NETWORK,tcp)),Subs", "RULE-SET,remote,REJECT"}));
}

TEST(CustomImport, LabelsTakenByProfilesGetACounter) {
  CustomImportContext app = held();
  const auto imported = read(R"(
proxy-providers:
  Work: {type: http, url: https://new.example/x}
  Work(1): {type: http, url: https://new.example/y}
rule-providers:
  ads: {type: http, url: https://elsewhere.example/ads.yaml}
)", app);
  ASSERT_EQ(imported.proxyProviders.size(), 2u);
  EXPECT_EQ(imported.proxyProviders[0].label, "Work(1)");
  EXPECT_EQ(imported.proxyProviders[1].label, "Work(2)");
  ASSERT_EQ(imported.ruleProviders.size(), 1u);
  EXPECT_EQ(imported.ruleProviders[0].label, "ads(1)");
}

TEST(CustomImport, OverridesTakeTheSectionsKeysAndTheFinalNames) {
  const auto imported = read(R"(
proxies:
  - {name: hk, type: ss, server: new.example, port: 1, password: z}
proxy-providers:
  Work: {type: http, url: https://sub.example/a, health-check: {enable: true, url: 204, interval: 300}, filter: HK}
  Quiet: {type: http, url: https://quiet.example, health-check: {enable: false, url: x}}
rule-providers:
  ads: {type: http, url: https://elsewhere.example/ads.yaml}
dns:
  enable: true
  enhanced-mode: fake-ip
  nameserver: ["https://dns.example/dns-query#hk"]
  nameserver-policy: {"rule-set:ads": [a.example, b.example], "+.lan": 10.0.0.1}
  fallback-filter: {geoip: false}
  unknown-key: 1
ntp: {enable: true, dialer-proxy: hk}
sniffer: {enable: true, sniff: {http: {ports: [80]}}}
tun: {mtu: 1400, stack: gvisor}
)");
  const auto& o = imported.overrides;
  using D = models::DnsOverrideKey;
  EXPECT_EQ(o.dnsOverrideKeys, (Set<D>{D::enable, D::enhancedMode, D::nameserverPolicy, D::nameserver,
                                       D::fallbackFilterGeoip}));
  EXPECT_TRUE(o.dns.enable);
  EXPECT_EQ(o.dns.enhancedMode, models::DnsMode::fakeIp);
  EXPECT_EQ(o.dns.nameserver, List<std::string>{"https://dns.example/dns-query#hk-01"});
  EXPECT_EQ(o.dns.nameserverPolicy,
            (Map<std::string, std::string>{{"rule-set:ads(1)", "a.example, b.example"}, {"+.lan", "10.0.0.1"}}));
  EXPECT_FALSE(o.dns.fallbackFilter.geoip);
  EXPECT_EQ(o.ntpOverrideKeys, (Set<models::NtpOverrideKey>{models::NtpOverrideKey::enable, models::NtpOverrideKey::dialerProxy}));
  EXPECT_EQ(o.ntp.dialerProxy, "hk-01");
  EXPECT_EQ(o.snifferOverrideKeys,
            (Set<models::SnifferOverrideKey>{models::SnifferOverrideKey::enable, models::SnifferOverrideKey::sniffHttp}));
  EXPECT_TRUE(o.sniffer.sniff.contains("HTTP"));
  EXPECT_EQ(o.tunOverrideKeys, Set<models::TunOverrideKey>{models::TunOverrideKey::mtu});
  EXPECT_EQ(o.tun.mtu, 1400);
  ASSERT_EQ(o.proxyProviders.size(), 1u);
  const auto& work = o.proxyProviders.at("Work");
  EXPECT_EQ(work.healthCheck.url, "204");
  EXPECT_EQ(work.healthCheck.interval, 300);
  EXPECT_EQ(work.filter, "HK");
}

}  // namespace
}  // namespace korvel::common
