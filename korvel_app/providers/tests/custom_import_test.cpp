#include "korvel_app/providers/custom_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::providers {
namespace {

using models::CustomImportIssue;

// The text form of an import failure, or "imported".
std::string failureOf(const std::string& document, const CustomImportApp& app = {}) {
  try {
    (void)readCustomProfileImport({.document = document, .app = app});
  } catch (const CustomImportException& e) {
    return e.toString();
  }
  return "imported";
}

CustomProfileImport import(const std::string& document, const CustomImportApp& app = {}) {
  return readCustomProfileImport({.document = document, .app = app});
}

std::vector<std::string> namesOf(const List<Map<std::string, AnyValue>>& proxies) {
  std::vector<std::string> names;
  for (const auto& proxy : proxies) names.push_back(proxy.find("name")->json().get<std::string>());
  return names;
}

const models::ProxyGroup& groupNamed(const CustomProfileImport& result, const std::string& name) {
  for (const auto& group : result.proxyGroups)
    if (group.name == name) return group;
  throw std::out_of_range(name);
}

// What the profile holds after the import was stored.
CustomImportApp appAfter(const CustomProfileImport& result) {
  CustomImportApp app;
  std::vector<std::string> groups, profiles, ruleProviders;
  std::vector<std::pair<ProviderSource, std::string>> profileSources, ruleSources;
  for (const auto& group : result.proxyGroups) groups.push_back(group.name);
  for (const auto& p : result.proxyProviders) {
    profiles.push_back(p.label);
    if (!p.url.empty()) profileSources.push_back({{p.ageSecretKey, p.url}, p.label});
  }
  for (const auto& p : result.ruleProviders) {
    ruleProviders.push_back(p.label);
    if (!p.url.empty()) ruleSources.push_back({{"", p.url}, p.label});
  }
  app.groupNames = groups;
  app.profileLabels = profiles;
  app.profileSources = profileSources;
  app.proxies = result.proxies;
  app.ruleProviderLabels = ruleProviders;
  app.ruleProviderSources = ruleSources;
  return app;
}

const char* const kDocument = R"(
proxies:
  - {name: HK, type: ss, server: hk.example.com, port: 443, cipher: aes-128-gcm, password: one, udp: true}
  - {name: DIRECT, type: ss, server: d.example.com, port: 1, cipher: aes-128-gcm, password: two}
  - {name: N, type: trojan, server: n1.example.com, port: 443, password: three}
  - {name: N, type: trojan, server: n2.example.com, port: 443, password: four}
  - {name: HK, type: ss, server: hk.example.com, port: 443, cipher: aes-128-gcm, password: one, udp: true}
  - {name: "-1", type: vmess, server: 10.0.0.1, port: 80, uuid: u, dialer-proxy: HK}
  - {name: "", type: http, port: 3128}
  - not a map
proxy-groups:
  - name: Out
    type: select
    proxies: [N, HK, DIRECT, 10.0.0.1, N]
    use: [remote, inline-set]
    use-position: {remote: 1, inline-set: 9, gone: 0, bad: x}
  - {name: Auto, type: url-test, proxies: [Out], url: 42, default-selected: N}
proxy-providers:
  remote:
    type: http
    url: " https://sub.example.com/a "
    age-secret-key: AGE-KEY
    health-check: {enable: true, url: https://check.example.com/, interval: 300, expected-status: 204}
    filter: HK
  inline-set: {type: inline, payload: [{name: x, type: ss}]}
  quiet: {type: http, url: https://sub.example.com/q, health-check: {enable: false, url: https://c.example.com/}}
  "  ": {type: http, url: https://blank.example.com/}
rule-providers:
  ads: {type: http, url: https://rules.example.com/ads.yaml, behavior: domain}
  local: {type: inline, behavior: domain, payload: [example.com, example.org]}
rules:
  - DOMAIN-SUFFIX,example.com,N
  - RULE-SET,ads,REJECT
  - AND,((RULE-SET,local),(NETWORK,tcp)),Auto
  - SUB-RULE,(NETWORK,udp),sub
  - match,DIRECT
dns:
  enable: true
  nameserver: ["https://dns.example.com/dns-query#N"]
  nameserver-policy: {"rule-set:ads": [1.1.1.1, 8.8.8.8]}
  unknown-key: 1
ntp: {enable: true, server: time.example.com, port: 123, dialer-proxy: N}
sniffer: {enable: true, sniff: {tls: {ports: [443]}}}
tun: {mtu: 1400, gso: true, stack: gvisor}
)";

TEST(CustomProfileImport, ReadsEverySectionWithUniqueNamesAndTranslatedReferences) {
  const CustomProfileImport result = import(kDocument);

  // Proxies: reserved and repeated names take a counter; identical ones are added once; an
  // unnamed one is named after its server, or its type.
  EXPECT_EQ(namesOf(result.proxies),
            (std::vector<std::string>{"HK", "DIRECT-01", "N", "N-01", "10.0.0.1", "http"}));
  EXPECT_EQ(result.proxies[4].find("dialer-proxy"), nullptr);
  // An added proxy keeps every other field of its definition, in order, under its final name.
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.proxies[4]) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "server", "port", "uuid"}));
  EXPECT_EQ(result.proxies[4].find("port")->json(), Json(80));
  EXPECT_EQ(result.dialers, (Map<std::string, std::string>{{"10.0.0.1", "HK"}}));

  // Providers: new names for new sources, the inline payload kept as YAML.
  ASSERT_EQ(result.proxyProviders.size(), 3u);
  EXPECT_EQ(result.proxyProviders[0], (ImportedProvider{.ageSecretKey = "AGE-KEY",
                                                        .label = "remote",
                                                        .url = "https://sub.example.com/a"}));
  EXPECT_EQ(models::readYaml(result.proxyProviders[1].content),
            Json::parse(R"({"proxies":[{"name":"x","type":"ss"}]})"));
  EXPECT_EQ(result.proxyProviders[2].label, "quiet");
  ASSERT_EQ(result.ruleProviders.size(), 2u);
  EXPECT_EQ(models::readYaml(result.ruleProviders[1].content),
            Json::parse(R"({"payload":["example.com","example.org"]})"));

  // Groups: members through the name map, providers through theirs, positions clamped.
  const auto& out = groupNamed(result, "Out");
  EXPECT_EQ(out.id, 0);
  EXPECT_EQ(*out.proxies, (List<std::string>{"N", "HK", "DIRECT-01", "10.0.0.1"}));
  EXPECT_EQ(*out.use, (List<std::string>{"remote", "inline-set"}));
  EXPECT_EQ(out.usePosition, (Map<std::string, std::int64_t>{{"remote", 1}}));
  const auto& autoGroup = groupNamed(result, "Auto");
  EXPECT_EQ(autoGroup.url, "42");
  EXPECT_EQ(autoGroup.defaultSelected, "N");

  // Rules: targets translated, the SUB-RULE rule counted and left out, ids 0.
  ASSERT_EQ(result.rules.size(), 4u);
  EXPECT_EQ(result.rules[0].value(), "DOMAIN-SUFFIX,example.com,N");
  EXPECT_EQ(result.rules[1].ruleProvider, "ads");
  EXPECT_EQ(result.rules[2].ruleTarget, "Auto");
  EXPECT_EQ(result.rules[3].ruleAction, models::RuleAction::MATCH);
  EXPECT_EQ(result.rules[0].id, 0);
  EXPECT_EQ(result.subRulesLeftOut, 1);

  // Overrides: the sections' keys, the policy's servers joined, provider options kept.
  const auto& overrides = result.overrides;
  EXPECT_TRUE(overrides.dnsOverrideKeys.contains(models::DnsOverrideKey::enable));
  EXPECT_TRUE(overrides.dnsOverrideKeys.contains(models::DnsOverrideKey::nameserverPolicy));
  EXPECT_EQ(*overrides.dns.nameserverPolicy.find("rule-set:ads"), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(overrides.ntp.dialerProxy, "N");
  EXPECT_TRUE(overrides.snifferOverrideKeys.contains(models::SnifferOverrideKey::enable));
  EXPECT_EQ(overrides.tun.mtu, 1400);
  EXPECT_EQ(overrides.tunOverrideKeys,
            (Set<models::TunOverrideKey>{models::TunOverrideKey::mtu, models::TunOverrideKey::gso}));
  ASSERT_EQ(overrides.proxyProviders.size(), 1u);
  const auto& remote = *overrides.proxyProviders.find("remote");
  EXPECT_EQ(remote.healthCheck.url, "https://check.example.com/");
  EXPECT_EQ(remote.healthCheck.expectedStatus, "204");
  EXPECT_EQ(remote.filter, "HK");
}

TEST(CustomProfileImport, ImportingTheSameDocumentAgainCreatesNothingNew) {
  const CustomProfileImport first = import(kDocument);
  const CustomProfileImport second = import(kDocument, appAfter(first));
  EXPECT_TRUE(second.proxies.empty());
  // Only the providers without a URL source come again, under new labels.
  std::vector<std::string> labels;
  for (const auto& p : second.proxyProviders) labels.push_back(p.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"inline-set(1)"}));
  ASSERT_EQ(second.ruleProviders.size(), 1u);
  EXPECT_EQ(second.ruleProviders[0].label, "local(1)");
  EXPECT_EQ(*groupNamed(second, "Out").proxies, *groupNamed(first, "Out").proxies);
}

TEST(CustomProfileImport, ProxiesAreFoundByTheirFormOrTheirAccount) {
  const auto existing = [](Json definition) {
    std::vector<std::pair<std::string, AnyValue>> entries;
    for (const auto& [key, value] : definition.items()) entries.emplace_back(key, AnyValue(value));
    return Map<std::string, AnyValue>(std::move(entries));
  };
  CustomImportApp app;
  // The same definition with the port as text; and the same account with other options.
  app.proxies = {existing(Json::parse(R"({"name":"mine","type":"ss","server":"a.example.com","port":"443",
                                          "cipher":"aes-128-gcm","password":"p"})")),
                 existing(Json::parse(R"({"name":"B","type":"trojan","server":"b.example.com","port":443,
                                          "Password":"q","sni":"old"})"))};
  app.groupNames = {"Taken"};
  const auto result = import(R"(
proxies:
  - {name: theirs, type: ss, server: a.example.com, port: 443, cipher: aes-128-gcm, password: p}
  - {name: B, type: trojan, server: b.example.com, port: 443, password: q, sni: new}
  - {name: B, type: trojan, server: b.example.com, port: 443, password: other}
  - {name: Taken, type: ss, server: t.example.com, port: 1, cipher: aes-128-gcm, password: t}
proxy-groups:
  - {name: G, type: select, proxies: [theirs, B, Taken]}
)",
                             app);
  EXPECT_EQ(namesOf(result.proxies), (std::vector<std::string>{"B-01", "Taken-01"}));
  EXPECT_EQ(*result.proxyGroups[0].proxies, (List<std::string>{"mine", "B", "Taken-01"}));
}

TEST(CustomProfileImport, AProviderWithAnAgeKeyMatchesOnlyTheSameKeyAndUrl) {
  CustomImportApp app;
  app.profileLabels = {"sub", "plain"};
  app.profileSources = {{{"KEY", "https://s.example.com/"}, "sub"}, {{"", "https://p.example.com/"}, "plain"}};
  const auto result = import(R"(
proxy-providers:
  a: {type: http, url: https://s.example.com/, age-secret-key: KEY}
  b: {type: http, url: https://s.example.com/, age-secret-key: OTHER}
  c: {type: http, url: https://p.example.com/}
  sub: {type: file, path: ./x.yaml}
proxy-groups:
  - {name: G, type: select, use: [a, b, c, sub]}
)",
                             app);
  std::vector<std::string> labels;
  for (const auto& p : result.proxyProviders) labels.push_back(p.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"b", "sub(1)"}));
  EXPECT_EQ(*result.proxyGroups[0].use, (List<std::string>{"sub", "b", "plain", "sub(1)"}));
}

TEST(CustomProfileImport, FailuresNameTheirIssueAndEntry) {
  struct Case {
    std::string document;
    std::string failure;
  };
  for (const auto& c : std::vector<Case>{
           {"other: 1\n", "CustomImportException(unreadable, , )"},
           {"- proxies\n", "CustomImportException(unreadable, , )"},
           {"", "CustomImportException(unreadable, , )"},
           {"proxies: [\n", "CustomImportException(unreadable, , )"},
           {"rules: [\"caf\xe9,x\"]\n", "CustomImportException(unreadable, , )"},
           {"rules:\n  - DOMAIN,a.com,DIRECT\n  - NOPE,x,DIRECT\n", "CustomImportException(ruleType, NOPE,x,DIRECT, )"},
           {"proxy-groups: [{name: G, type: teleport}]\n", "CustomImportException(entry, G, "},
           {"dns: {ipv6: [1]}\n", "CustomImportException(entry, DNS, "},
           {"proxies: []\ntun: {mtu: fast}\n", "CustomImportException(entry, TUN, "},
           {"tun: {mtu: 1400}\n", "CustomImportException(unreadable, , )"},
           {"proxy-providers: {p: {type: http, url: https://x.example.com/, filter: [1]}}\n",
            "CustomImportException(entry, p, "},
           // Over the reader's caps: refused, saying which cap.
           {"rules: " + std::string(300, '[') + std::string(300, ']'),
            "CustomImportException(unreadable, , line 1, column 263: the document is nested deeper than 256 levels)"},
           {"a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
            "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
            "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
            "rules: [*f]\n",
            "CustomImportException(unreadable, , line 5, column 8: the document's anchors and aliases expand beyond"},
       }) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(failureOf(c.document).substr(0, c.failure.size()), c.failure);
  }
  EXPECT_EQ(failureOf("proxies: [{name: a, type: ss}]\n"), "imported");
}

// The rules are read as the document is read, not held in it; they import as the same rules held
// in the document do (an anchored list stays whole there), failures and their order included.
// A block list of `count` rules, every seventh a SUB-RULE; the one at `failing` (when not 0) is no rule.
std::string manyRules(int count, int failing) {
  std::string text = "\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i == failing && failing) text += "  - NOPE," + n + ",a\n";
    else if (i % 7 == 0) text += "  - SUB-RULE,(NETWORK,tcp),sub\n";
    else text += "  - DOMAIN,d" + n + ".example.com," + (i % 2 ? "a" : "G") + "\n";
  }
  return text;
}

TEST(CustomProfileImport, ManyProxiesKeepTheirFirstFormsAndNumberTheirClashes) {
  // Every proxy once, then again in the same form, then under the same name in another form.
  std::string document = "proxies:\n";
  const auto proxy = [&](int i, const std::string& server) {
    document += "  - {name: p" + std::to_string(i) + ", type: ss, server: " + server +
                ", port: 1, cipher: aes-128-gcm, password: pw}\n";
  };
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i) proxy(i, "s" + std::to_string(i) + ".example.com");
  for (int i = 0; i < kCount; ++i) proxy(i, "s" + std::to_string(i) + ".example.com");
  for (int i = 0; i < kCount; ++i) proxy(i, "other" + std::to_string(i) + ".example.com");
  document += "rules: ['MATCH,p7']\n";
  const CustomProfileImport result = import(document);
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back("p" + std::to_string(i));
  for (int i = 0; i < kCount; ++i) expected.push_back("p" + std::to_string(i) + "-01");
  EXPECT_EQ(namesOf(result.proxies), expected);
  ASSERT_EQ(result.rules.size(), 1u);
  EXPECT_EQ(result.rules.front().value(), "MATCH,p7");
}

TEST(CustomProfileImport, RulesReadAsTheDocumentIsReadImportAsTheDocumentsOwn) {
  const auto outcome = [](const std::string& document) {
    try {
      return records::encodeValue(import(document)).dump();
    } catch (const CustomImportException& e) {
      return e.toString();
    }
  };
  const std::string head =
      "proxies: [{name: a, type: ss, server: s.example.com, port: 1, cipher: aes-128-gcm, password: p},"
      " {name: a, type: ss, server: t.example.com, port: 2, cipher: aes-128-gcm, password: q}]\n"
      "rule-providers: {set: {type: http, url: https://r.example.com/set}}\n"
      "proxy-groups: [{name: G, type: select, proxies: [a]}]\n";
  struct Case {
    std::string before;  // the text before the rules' key
    std::string rules;   // the rules' value
    std::string after;
  };
  const Case cases[] = {
      {head, "['DOMAIN,a.com,a', 'DOMAIN-SUFFIX,b.com,G', \"RULE-SET,set,a\", 'MATCH,DIRECT']", ""},
      {head, "\n  - SUB-RULE,(NETWORK,tcp),sub\n  - IP-CIDR,10.0.0.0/8,a,no-resolve\n  - MATCH,a\n", ""},
      {"", "\n  - DOMAIN,x.com,a\n", head},
      // Values that are no texts import in their text form; those that are no rule fail it.
      {head, "[1, ~, true, [DOMAIN, x], {a: b}]", ""},
      {head, "[~]", ""},
      {head, "[&r 'DOMAIN,y.com,a', *r]", ""},
      // The first rule that fails, after the rules before it; after what fails before the rules.
      {head, "\n  - DOMAIN,a.com,a\n  - NOPE,x,a\n  - ALSO-NOT,y,a\n", ""},
      {"", "['NOPE,x,a']", "proxy-groups: [{name: G, type: teleport}]\n"},
      {"", "['NOPE,x,a']", "proxies: [{name: a, type: ss, port: [1]}]\n"},
      {"", "['DOMAIN,a.com,a']", "proxies: [\n"},
      // More rules than are read in one piece, sub-rules among them, and one failing late.
      {head, manyRules(1'300, 0), ""},
      {head, manyRules(1'300, 1'100), ""},
  };
  for (const Case& c : cases) {
    const std::string document = c.before + "rules: " + c.rules + "\n" + c.after;
    SCOPED_TRACE(document);
    const std::string held = c.before + "rules: &held " + c.rules + "\n" + c.after;
    EXPECT_EQ(outcome(document), outcome(held));
  }
  // Where the rules' place is unsure, they are read as the document's: the later key wins, and
  // a merge brings its rules.
  const CustomProfileImport twice = import("rules: ['DOMAIN,a.com,DIRECT']\nrules: ['MATCH,DIRECT']\n");
  ASSERT_EQ(twice.rules.size(), 1u);
  EXPECT_EQ(twice.rules.front().value(), "MATCH,DIRECT");
  const CustomProfileImport merged = import("base: &b {rules: ['MATCH,DIRECT']}\n<<: *b\nproxies: []\n");
  ASSERT_EQ(merged.rules.size(), 1u);
  EXPECT_EQ(merged.rules.front().value(), "MATCH,DIRECT");
}

// Maps from a JSON list of objects.
List<Map<std::string, AnyValue>> mapsFrom(const std::string& json) {
  std::vector<Map<std::string, AnyValue>> out;
  for (const auto& item : Json::parse(json)) {
    std::vector<std::pair<std::string, AnyValue>> entries;
    for (const auto& [key, value] : item.items()) entries.emplace_back(key, AnyValue(value));
    out.emplace_back(std::move(entries));
  }
  return List<Map<std::string, AnyValue>>(std::move(out));
}

TEST(MergeImportedProxies, ReusesEqualProxiesAndNumbersEveryOtherClash) {
  struct Case {
    const char* what;
    std::string held;
    Set<std::string> groupNames;
    std::string imported;
    std::string groups;
    std::vector<std::string> added;
    Map<std::string, std::string> renames;
    Map<std::string, std::string> dialers;
    std::vector<std::string> groupFinals;
  };
  const std::string a = R"({"name":"A","type":"ss","server":"a.example.com","port":443,"cipher":"aes-128-gcm","password":"p"})";
  for (const Case& c : std::vector<Case>{
           {"an equal proxy, its port written as text, is the held one",
            R"([{"name":"mine","type":"ss","server":"a.example.com","port":"443","cipher":"aes-128-gcm","password":"p"}])",
            {}, "[" + a + "]", "[]", {}, {{"A", "mine"}}, {}, {}},
           {"an equal proxy with its keys in another order, at every depth, is the held one",
            R"([{"name":"mine","type":"vmess","server":"v","alterId":"0","ws-opts":{"path":"/","headers":{"Host":"h"}}}])",
            {}, R"([{"server":"v","ws-opts":{"headers":{"Host":"h"},"path":"/"},"type":"vmess","name":"V","alterId":0}])",
            "[]", {}, {{"V", "mine"}}, {}, {}},
           {"a held name is numbered from 01, past the numbers taken",
            R"([{"name":"A","type":"ss","server":"other"},{"name":"A-01","type":"ss","server":"more"}])", {},
            "[" + a + "]", "[]", {"A-02"}, {{"A", "A-02"}}, {}, {}},
           {"reserved names and the other profiles' groups are taken",
            "[]", {"Out"},
            R"([{"name":"DIRECT","type":"ss","server":"d"},{"name":"GLOBAL","type":"ss","server":"g"},
                {"name":"Out","type":"ss","server":"o"}])",
            "[]", {"DIRECT-01", "GLOBAL-01", "Out-01"}, {{"DIRECT", "DIRECT-01"}, {"GLOBAL", "GLOBAL-01"}, {"Out", "Out-01"}}, {}, {}},
           {"a repeated name keeps its first and numbers the next; a repeat of the same proxy is one",
            "[]", {},
            R"([{"name":"N","type":"trojan","server":"n1"},{"name":"N","type":"trojan","server":"n2"},
                {"name":"N","type":"trojan","server":"n1"}])",
            "[]", {"N", "N-01"}, {{"N", "N"}}, {}, {}},
           {"dialer links follow the final names of both ends",
            R"([{"name":"D","type":"ss","server":"held"}])", {},
            R"([{"name":"A","type":"ss","server":"x","dialer-proxy":"D"},{"name":"D","type":"ss","server":"new"}])",
            "[]", {"A", "D-01"}, {{"A", "A"}, {"D", "D-01"}}, {{"A", "D-01"}}, {}},
           {"groups take free names after the proxies",
            R"([{"name":"G","type":"ss","server":"g"}])", {},
            R"([{"name":"H","type":"ss","server":"h"}])",
            R"([{"name":"G","type":"select"},{"name":"H","type":"select"},{"name":"Fresh","type":"select"}])",
            {"H"}, {{"H", "H"}, {"G", "G-01"}, {"Fresh", "Fresh"}}, {}, {"G-01", "H-01", "Fresh"}},
       }) {
    SCOPED_TRACE(c.what);
    const ImportedProxiesMerge merged =
        mergeImportedProxies(mapsFrom(c.imported), mapsFrom(c.held), c.groupNames, mapsFrom(c.groups));
    EXPECT_EQ(namesOf(merged.proxies), c.added);
    for (const auto& [from, to] : c.renames) {
      const std::string* renamed = merged.renames.find(from);
      ASSERT_NE(renamed, nullptr) << from;
      EXPECT_EQ(*renamed, to) << from;
    }
    EXPECT_EQ(merged.dialers, c.dialers);
    EXPECT_EQ(merged.groupNames, List<std::string>(c.groupFinals));
    for (const auto& proxy : merged.proxies) EXPECT_EQ(proxy.find("dialer-proxy"), nullptr);
  }
}

TEST(CustomProxiesFromMaps, NamesAreMadeUniqueAgainstEverythingTaken) {
  const Map<std::string, AnyValue> direct{{"name", AnyValue(Json("DIRECT"))}, {"type", AnyValue(Json("ss"))}};
  const Map<std::string, AnyValue> hk{{"type", AnyValue(Json("ss"))}, {"name", AnyValue(Json("HK"))}};
  const auto added = customProxiesFromMaps({direct, hk, hk}, {"Group"}, {hk});
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].name(), "DIRECT-01");
  EXPECT_EQ(added[1].name(), "HK-01");
  EXPECT_EQ(added[2].name(), "HK-02");
  EXPECT_EQ(added[1].definition.entries().front().first, "type");  // the name stays in its place
  EXPECT_NE(added[1].id, added[2].id);
}

}  // namespace
}  // namespace korvel::providers
