// The configuration document generator on its working map: what each step writes and where,
// how providers are confined and injected, and how rules and groups are assembled.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/common/task.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/state.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using models::DnsOverrideKey;
using models::ExternalControllerStatus;
using models::FormatError;
using models::InterfaceNameMode;
using models::MakeRealProfileState;
using models::Rule;
using models::RuleAction;
using models::TunOverrideKey;

Map<std::string, AnyValue> mapOf(const Json& object) {
  std::vector<std::pair<std::string, AnyValue>> entries;
  for (const auto& [key, value] : object.items()) entries.emplace_back(key, AnyValue(value));
  return Map<std::string, AnyValue>(std::move(entries));
}

MakeRealProfileState stateOf(const char* yaml) {
  MakeRealProfileState state;
  state.profilesPath = "/data/profiles";
  state.profileId = 7;
  state.rawConfig = mapOf(models::readYaml(yaml));
  return state;
}

std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

std::ptrdiff_t indexOf(const std::vector<std::string>& keys, const std::string& key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  return it == keys.end() ? -1 : it - keys.begin();
}

Rule rule(RuleAction action, std::optional<std::string> content, std::optional<std::string> target) {
  return Rule{.ruleAction = action, .content = std::move(content), .ruleTarget = std::move(target)};
}

TEST(RealConfig, ExternalControllerNeedsASecretAndNoSafeMode) {
  struct Case {
    bool safeMode;
    const char* secret;
    ExternalControllerStatus status;
    const char* expected;
  };
  const Case cases[] = {
      {false, "s3cret", ExternalControllerStatus::open, "127.0.0.1:9090"},
      {false, "", ExternalControllerStatus::open, ""},
      {true, "s3cret", ExternalControllerStatus::open, ""},
      {false, "s3cret", ExternalControllerStatus::close, ""},
  };
  for (const auto& c : cases) {
    auto state = stateOf("external-controller: 0.0.0.0:9090\nexternal-controller-tls: 0.0.0.0:9443\n");
    state.safeMode = c.safeMode;
    state.realPatchConfig.secret = std::string(c.secret);
    state.realPatchConfig.externalController = c.status;
    const Json config = detail::buildRealConfig(state);
    EXPECT_EQ(config["external-controller"], c.expected) << c.secret << " safe " << c.safeMode;
    EXPECT_EQ(config["secret"], c.secret);
    for (const char* key : {"external-controller-tls", "external-controller-unix", "external-controller-pipe",
                            "external-ui", "external-ui-url"})
      EXPECT_EQ(config[key], "") << key;
  }
}

TEST(RealConfig, PortKeysTakeTheirPlaceBeforeKeepAliveUnlessTheBaseHasThem) {
  auto state = stateOf("mode: global\n");
  state.realPatchConfig.port = 7890;
  state.realPatchConfig.socksPort = 7891;
  Json config = detail::buildRealConfig(state);
  auto keys = keysOf(config);
  EXPECT_EQ(indexOf(keys, "port"), indexOf(keys, "log-level") + 1);
  EXPECT_EQ(indexOf(keys, "socks-port"), indexOf(keys, "port") + 1);
  EXPECT_EQ(indexOf(keys, "keep-alive-interval"), indexOf(keys, "socks-port") + 1);
  EXPECT_EQ(config["port"], 7890);
  EXPECT_EQ(config["socks-port"], 7891);
  EXPECT_EQ(keys.front(), "mode");

  state = stateOf("socks-port: 1080\nmode: global\nport: 8080\n");
  state.realPatchConfig.port = 7890;
  config = detail::buildRealConfig(state);
  keys = keysOf(config);
  EXPECT_EQ(indexOf(keys, "socks-port"), 0);
  EXPECT_EQ(indexOf(keys, "port"), 2);
  EXPECT_EQ(config["port"], 7890);
  EXPECT_EQ(config["socks-port"], 0);
}

TEST(RealConfig, InterfaceNameFollowsTheMode) {
  struct Case {
    InterfaceNameMode mode;
    const char* base;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {InterfaceNameMode::follow, "interface-name: en0\n", "en0"},
      {InterfaceNameMode::follow, "mode: rule\n", std::nullopt},
      {InterfaceNameMode::clear, "mode: rule\n", ""},
      {InterfaceNameMode::clear, "interface-name: en0\n", ""},
      {InterfaceNameMode::custom, "interface-name: en0\n", "utun9"},
  };
  for (const auto& c : cases) {
    auto state = stateOf(c.base);
    state.realPatchConfig.interfaceNameMode = c.mode;
    state.realPatchConfig.interfaceName = "utun9";
    const Json config = detail::buildRealConfig(state);
    if (c.expected) EXPECT_EQ(config.value("interface-name", Json()), *c.expected) << c.base;
    else EXPECT_FALSE(config.contains("interface-name")) << c.base;
  }
}

TEST(RealConfig, InboundInterfaceWithABlankSwitchesTheFirewallRulesOff) {
  auto config = detail::buildRealConfig(stateOf("iptables: {enable: true, inbound-interface: 'my lan'}\n"));
  EXPECT_EQ(config["iptables"], (Json{{"enable", false}}));
  config = detail::buildRealConfig(stateOf("iptables: {enable: true, inbound-interface: lo}\n"));
  EXPECT_EQ(config["iptables"]["enable"], true);
}

TEST(RealConfig, TunSectionTakesOverridesThenThePatch) {
  auto state = stateOf("tun: {enable: true, stack: gvisor, mtu: 1500, route-exclude-address: [1.1.1.1/32]}\n");
  state.realPatchConfig.tun.enable = false;
  Json tun = detail::buildRealConfig(state)["tun"];
  // The patch's switch wins over the base's.
  EXPECT_EQ(tun["enable"], false);
  EXPECT_EQ(tun["dns-hijack"], (Json{"any:53"}));
  EXPECT_EQ(tun["mtu"], 1500);
  EXPECT_EQ(tun["auto-route"], true);
  EXPECT_EQ(tun["auto-detect-interface"], true);
  EXPECT_EQ(tun["route-exclude-address"], (Json{"1.1.1.1/32"}));

  state.overrides.tun.dnsHijack = List<std::string>{"198.18.0.2:53"};
  state.overrides.tun.mtu = 1400;
  state.overrides.tunOverrideKeys = {TunOverrideKey::dnsHijack, TunOverrideKey::mtu};
  state.bypassPrivateRoute = true;
  tun = detail::buildRealConfig(state)["tun"];
  EXPECT_EQ(tun["dns-hijack"], (Json{"198.18.0.2:53"}));
  EXPECT_EQ(tun["mtu"], 1400);
  const Json& excluded = tun["route-exclude-address"];
  ASSERT_EQ(excluded.size(), 12u);
  EXPECT_EQ(excluded.front(), "1.1.1.1/32");
  EXPECT_EQ(excluded[1], "0.0.0.0/8");
  EXPECT_EQ(excluded.back(), "ff00::/8");
}

TEST(RealConfig, DnsWithoutEnableGetsTheFallbackBeforeTheOverrides) {
  auto state = stateOf("dns: {enable: false, ipv6: true, nameserver: [223.5.5.5], fallback: [8.8.8.8]}\n");
  Json dns = detail::buildRealConfig(state)["dns"];
  EXPECT_EQ(dns["enable"], true);
  EXPECT_EQ(dns["enhanced-mode"], "fake-ip");
  EXPECT_EQ(dns["nameserver"], (Json{models::kFallbackDohServer, models::kFallbackDohServer2}));
  EXPECT_EQ(dns["ipv6"], true);
  EXPECT_EQ(dns["fallback"], (Json{"8.8.8.8"}));

  // An enabled section keeps its servers; ticked overrides go over it, empty ones only with
  // keep-empty.
  state = stateOf("dns: {enable: true, nameserver: [223.5.5.5], fallback: [8.8.8.8]}\n");
  state.overrides.dns.enhancedMode = models::DnsMode::redirHost;
  state.overrides.dnsOverrideKeys = {DnsOverrideKey::enhancedMode, DnsOverrideKey::fallback};
  dns = detail::buildRealConfig(state)["dns"];
  EXPECT_EQ(dns["nameserver"], (Json{"223.5.5.5"}));
  EXPECT_EQ(dns["enhanced-mode"], "redir-host");
  EXPECT_EQ(dns["fallback"], (Json{"8.8.8.8"}));
  state.keepEmptyDnsOverrides = true;
  EXPECT_EQ(detail::buildRealConfig(state)["dns"]["fallback"], Json::array());
}

TEST(RealConfig, SystemResolverIsAppendedOnce) {
  struct Case {
    const char* base;
    Json expected;
  };
  const Case cases[] = {
      {"dns: {enable: true, nameserver: [1.1.1.1]}\n", Json{"1.1.1.1", "system://"}},
      {"dns: {enable: true, nameserver: [system://, 1.1.1.1]}\n", Json{"system://", "1.1.1.1"}},
      {"dns: {enable: true}\n", Json{"system://"}},
  };
  for (const auto& c : cases) {
    auto state = stateOf(c.base);
    state.appendSystemDns = true;
    EXPECT_EQ(detail::buildRealConfig(state)["dns"]["nameserver"], c.expected) << c.base;
  }
}

TEST(RealConfig, HostsValuesSplitIntoListsOfTwoOrMore) {
  auto state = stateOf("hosts: {base.test: 10.0.0.1}\n");
  state.realPatchConfig.hosts = {{"two.test", "1.1.1.1, 2.2.2.2"},
                                 {"one.test", "1.1.1.1"},
                                 {"comma.test", "1.1.1.1,"},
                                 {"mixed.test", "1.1.1.1;2.2.2.2 3.3.3.3"}};
  const Json hosts = detail::buildRealConfig(state)["hosts"];
  EXPECT_EQ(hosts["base.test"], "10.0.0.1");
  EXPECT_EQ(hosts["two.test"], (Json{"1.1.1.1", "2.2.2.2"}));
  EXPECT_EQ(hosts["one.test"], "1.1.1.1");
  EXPECT_EQ(hosts["comma.test"], "1.1.1.1,");
  EXPECT_EQ(hosts["mixed.test"], (Json{"1.1.1.1", "2.2.2.2", "3.3.3.3"}));
  EXPECT_EQ(detail::buildRealConfig(stateOf("mode: rule\n"))["hosts"], Json::object());
}

TEST(RealConfig, SnifferPortsBecomeTextsWithoutOverrides) {
  const Json sniffer = detail::buildRealConfig(stateOf(R"(
sniffer:
  enable: true
  sniff:
    HTTP: {ports: [80, 8080-8880], override-destination: true}
    TLS: {ports: [443]}
    QUIC: {}
)"))["sniffer"];
  EXPECT_EQ(sniffer["sniff"]["HTTP"]["ports"], (Json{"80", "8080-8880"}));
  EXPECT_EQ(sniffer["sniff"]["HTTP"]["override-destination"], true);
  EXPECT_EQ(sniffer["sniff"]["TLS"]["ports"], (Json{"443"}));
  EXPECT_EQ(sniffer["sniff"]["QUIC"], Json::object());
}

TEST(RealConfig, SafeModeSwitchesListenersOff) {
  auto state = stateOf(R"(
listeners: [{name: in, type: mixed, port: 1}]
dns: {enable: true, listen: 0.0.0.0:53}
ntp: {enable: true, write-to-system: true}
)");
  state.safeMode = true;
  const Json config = detail::buildRealConfig(state);
  EXPECT_EQ(config["listeners"], Json::array());
  EXPECT_EQ(config["tunnels"], Json::array());
  EXPECT_EQ(config["ss-config"], "");
  EXPECT_EQ(config["vmess-config"], "");
  EXPECT_EQ(config["tuic-server"], (Json{{"enable", false}}));
  EXPECT_EQ(config["iptables"], (Json{{"enable", false}}));
  EXPECT_EQ(config["dns"]["listen"], "");
  EXPECT_EQ(config["ntp"]["write-to-system"], false);
  EXPECT_EQ(config["ntp"]["enable"], true);
}

TEST(RealConfig, ProvidersGetPathsOfTheirProfileNameAndUrl) {
  auto state = stateOf(R"(
proxy-providers:
  sub: {type: http, url: 'https://a.test/sub', path: ./sub.yaml}
  local: {type: file, path: /etc/local.yaml}
  inline: {type: inline, payload: []}
rule-providers:
  ads: {type: http, url: 'https://a.test/ads', path: ../../ads.yaml}
)");
  const Json config = detail::buildRealConfig(state);
  const auto path = [](std::int64_t id, const char* kind, const std::string& source) {
    return (std::filesystem::path("/data/profiles/providers") / std::to_string(id) / kind / models::md5Hex(source))
        .string();
  };
  EXPECT_EQ(config["proxy-providers"]["sub"]["path"], path(7, "proxies", "sub@https://a.test/sub"));
  EXPECT_EQ(config["proxy-providers"]["local"]["path"], path(7, "proxies", "proxy-providers/local"));
  EXPECT_FALSE(config["proxy-providers"]["inline"].contains("path"));
  EXPECT_EQ(config["rule-providers"]["ads"]["path"], path(7, "rules", "ads@https://a.test/ads"));
  EXPECT_EQ(config["profile"], (Json{{"store-selected", false}}));

  // Another profile, a renamed provider or a changed URL each give another file.
  state.profileId = 8;
  EXPECT_EQ(detail::buildRealConfig(state)["proxy-providers"]["sub"]["path"],
            path(8, "proxies", "sub@https://a.test/sub"));
  state = stateOf("proxy-providers: {sub2: {type: http, url: 'https://a.test/sub'}}\n");
  EXPECT_EQ(detail::buildRealConfig(state)["proxy-providers"]["sub2"]["path"],
            path(7, "proxies", "sub2@https://a.test/sub"));
  state = stateOf("proxy-providers: {sub: {type: http, url: 'https://b.test/sub'}}\n");
  EXPECT_EQ(detail::buildRealConfig(state)["proxy-providers"]["sub"]["path"],
            path(7, "proxies", "sub@https://b.test/sub"));
}

TEST(RealConfig, LegacyProviderFilesMoveButNeverOverwrite) {
  korvel::testing::TempDir dir;
  const std::filesystem::path kinds = std::filesystem::path(dir.path().toStdString()) / "providers" / "7" / "proxies";
  const std::filesystem::path legacyA = kinds / models::md5Hex("https://a.test/a");
  const std::filesystem::path legacyB = kinds / models::md5Hex("https://a.test/b");
  const std::filesystem::path currentA = kinds / models::md5Hex("a@https://a.test/a");
  const std::filesystem::path currentB = kinds / models::md5Hex("b@https://a.test/b");
  std::filesystem::create_directories(kinds);
  std::ofstream(legacyA) << "old a";
  std::ofstream(legacyB) << "old b";
  std::ofstream(currentB) << "new b";

  auto state = stateOf("proxy-providers: {a: {type: http, url: 'https://a.test/a'}, b: {type: http, url: "
                       "'https://a.test/b'}}\n");
  state.profilesPath = dir.path().toStdString();
  (void)detail::buildRealConfig(state);
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_FALSE(std::filesystem::exists(legacyA));
  EXPECT_EQ(read(currentA), "old a");
  EXPECT_EQ(read(currentB), "new b");
  EXPECT_EQ(read(legacyB), "old b");
}

TEST(RealConfig, InjectedProvidersComeFirstAndYieldToTheProfileOwn) {
  auto state = stateOf("rule-providers: {ads: {type: file, path: own.yaml}, mine: {type: inline}}\n");
  state.injectedRuleProviders = mapOf(Json{{"cn", Json{{"type", "file"}, {"path", "/data/cn.mrs"}}},
                                           {"ads", Json{{"type", "file"}, {"path", "/data/ads.mrs"}}}});
  state.injectedProxyProviders = mapOf(Json{{"sub", Json{{"type", "file"}, {"path", "/data/sub.yaml"}}}});
  const Json config = detail::buildRealConfig(state);
  const Json& rules = config["rule-providers"];
  EXPECT_EQ(keysOf(rules), (std::vector<std::string>{"cn", "ads", "mine"}));
  // Injected providers keep their paths; the profile's own one was confined first.
  EXPECT_EQ(rules["cn"]["path"], "/data/cn.mrs");
  EXPECT_NE(rules["ads"]["path"], "/data/ads.mrs");
  EXPECT_NE(rules["ads"]["path"], "own.yaml");
  EXPECT_EQ(config["proxy-providers"], (Json{{"sub", Json{{"type", "file"}, {"path", "/data/sub.yaml"}}}}));
}

TEST(RealConfig, AddedMatchRulesTakeTheSubstituteTarget) {
  struct Case {
    const char* name;
    const char* base;
    std::optional<std::string> matchTarget;
    const char* expected;
  };
  const Case cases[] = {
      {"given target, trimmed", "rules: ['DOMAIN,a.test,DIRECT', 'MATCH,Final']\n", " Proxy ", "DOMAIN,x.test,Proxy"},
      {"last MATCH of the base", "rules: ['MATCH,First', 'DOMAIN,a.test,DIRECT', 'MATCH,Final']\n", std::nullopt,
       "DOMAIN,x.test,Final"},
      {"blank target counts as none", "rules: ['MATCH,Final']\n", "  ", "DOMAIN,x.test,Final"},
      {"no MATCH anywhere", "rules: ['DOMAIN,a.test,DIRECT']\n", std::nullopt, "DOMAIN,x.test,match"},
  };
  for (const auto& c : cases) {
    auto state = stateOf(c.base);
    state.matchTarget = c.matchTarget;
    state.addedRules = {rule(RuleAction::DOMAIN, "x.test", "match"), rule(RuleAction::DOMAIN, "y.test", "DIRECT")};
    const Json rules = detail::buildRealConfig(state)["rules"];
    const Json base = models::readYaml(c.base)["rules"];
    ASSERT_EQ(rules.size(), base.size() + 2) << c.name;
    EXPECT_EQ(rules[0], c.expected) << c.name;
    EXPECT_EQ(rules[1], "DOMAIN,y.test,DIRECT") << c.name;
    EXPECT_EQ(rules[2], base[0]) << c.name;
  }
}

TEST(RealConfig, CustomProfileRulesAndGroupsReplaceTheBase) {
  auto state = stateOf(R"(
proxies: [{name: a, type: ss}]
proxy-groups: [{name: Old, type: select, proxies: [a]}]
rules: ['MATCH,Old']
)");
  state.rules = {rule(RuleAction::MATCH, std::nullopt, "New")};
  state.addedRules = {rule(RuleAction::DOMAIN, "x.test", "DIRECT")};
  state.proxyGroups = {models::ProxyGroup{.name = "New", .proxies = List<std::string>{"a"}}};
  const Json config = detail::buildRealConfig(state);
  EXPECT_EQ(config["rules"], (Json{"MATCH,New"}));
  EXPECT_EQ(config["proxy-groups"], (Json{state.proxyGroups[0].toConfigMap()}));
  EXPECT_EQ(detail::configCounts(config), (ConfigCounts{.groups = 1, .proxies = 1, .rules = 1}));
  EXPECT_EQ(detail::configCounts(Json{{"proxies", "none"}, {"rules", Json::array()}}), ConfigCounts{});
}

TEST(RealConfig, TheSameInputGivesTheSameDocument) {
  auto state = stateOf(R"(
proxies: [{name: a, type: ss, server: a.test, port: 443}]
proxy-groups: [{name: G, type: select, proxies: [a]}]
rules: ['MATCH,G']
)");
  state.realPatchConfig.hosts = {{"h.test", "1.1.1.1, 2.2.2.2"}};
  const RealProfile first = detail::makeRealProfile(state);
  const RealProfile second = detail::makeRealProfile(state);
  EXPECT_EQ(first.yaml, second.yaml);
  EXPECT_EQ(first.md5, models::md5Hex(first.yaml));
  EXPECT_EQ(first.md5, second.md5);
  EXPECT_EQ(first.counts, (ConfigCounts{.groups = 1, .proxies = 1, .rules = 1}));
}

TEST(RealConfig, BaseShapesTheBuildCannotTakeFailWithAFormatError) {
  struct Case {
    const char* base;
    bool appendSystemDns;
    bool hosts;
  };
  const Case cases[] = {
      {"profile: [store-selected]\n", false, false},
      {"rules: ['MATCH,DIRECT', {DOMAIN: x}]\n", false, false},
      {"rules: 'MATCH,DIRECT'\n", false, false},
      {"dns: {enable: true, nameserver: 1.1.1.1}\n", true, false},
      {"hosts: [a.test]\n", false, true},
  };
  for (const auto& c : cases) {
    auto state = stateOf(c.base);
    state.appendSystemDns = c.appendSystemDns;
    if (c.hosts) state.realPatchConfig.hosts = {{"b.test", "1.1.1.1"}};
    EXPECT_THROW((void)detail::makeRealProfile(state), FormatError) << c.base;
  }
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each real profile that the generator takes gives its checked-in document, byte for byte:
// the whole layout (key order, confined provider paths, DNS fallback, TUN, inspection
// limits, rules) is pinned, not only the keys other tests look at. The state is what the
// setup action hands over for a plain subscription with default settings.
// KORVEL_WRITE_REFERENCES=1 rewrites the documents instead.
TEST(RealConfig, RealProfilesGiveTheirCheckedInDocuments) {
  namespace fs = std::filesystem;
  const fs::path fixtures = fs::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!fs::exists(fixtures)) GTEST_SKIP() << "no shared fixtures at " << fixtures;
  const fs::path goldenDir = fs::path(KORVEL_SOURCE_DIR) / "korvel_app/common/tests/data/golden";
  const bool rewrite = std::getenv("KORVEL_WRITE_REFERENCES") != nullptr;
  std::vector<fs::path> profiles;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (entry.path().extension() == ".yaml") profiles.push_back(entry.path());
  }
  std::sort(profiles.begin(), profiles.end());
  int pinned = 0;
  for (const fs::path& profile : profiles) {
    SCOPED_TRACE(profile.filename().string());
    MakeRealProfileState state;
    state.profilesPath = "/data/profiles";
    state.profileId = 7;
    state.rawConfig = mapOf(models::readYaml(bytesOf(profile)));
    state.keepEmptyDnsOverrides = true;
    state.defaultUA = "korvel/1.0";
    const fs::path golden = goldenDir / profile.filename();
    RealProfile built;
    try {
      built = detail::makeRealProfile(state);
    } catch (const FormatError& error) {
      // A document the generator refuses has nothing to pin.
      EXPECT_FALSE(fs::exists(golden)) << "refused now: " << error.what();
      continue;
    }
    if (rewrite) {
      fs::create_directories(goldenDir);
      std::ofstream(golden, std::ios::binary) << built.yaml;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << "; regenerate with KORVEL_WRITE_REFERENCES=1";
    EXPECT_EQ(bytesOf(golden), built.yaml) << "regenerate with KORVEL_WRITE_REFERENCES=1 after checking the change";
    EXPECT_EQ(built.md5, models::md5Hex(built.yaml));
    ++pinned;
  }
  EXPECT_GT(pinned, 0);
}

}  // namespace
}  // namespace korvel::common
