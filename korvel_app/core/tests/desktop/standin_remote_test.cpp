// The stand-in core's providers, rule sets, geo databases, route and probes, driven through
// the typed operations over a real socket, with HTTP servers on loopback.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/profile.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::core::standin_remote_test {
namespace {

using korvel::core::testing::failureOf;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::RuleProviderBehavior;
using models::RuleProviderFormat;
using namespace std::chrono_literals;

// The build names the shared fixtures beside the source tree; a checkout elsewhere names them.
const QString kFixtures =
    qEnvironmentVariable("KORVEL_FIXTURES_DIR", QStringLiteral(KORVEL_FIXTURES_DIR)) + QStringLiteral("/rule-providers/");

struct Events : CoreEventListener {
  void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                   const std::optional<std::string>& error) override {
    geo.push_back(type + (updating ? " updating" : skipped ? " skipped" : error ? " failed: " + *error : " updated"));
  }
  void onRouteChanged(const models::RouteSnapshot& snapshot) override { routes.push_back(snapshot); }
  std::vector<std::string> geo;
  std::vector<models::RouteSnapshot> routes;
};

using Server = korvel::testing::LoopbackHttpServer;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 closedPort() { return korvel::testing::closedLoopbackPort(); }

class StandInRemoteTest : public testing::StandInCoreFixture {
 protected:
  StandInRemoteTest() : StandInCoreFixture(&seen) {}

  // Starts the core with extra environment, sets its home and applies `config`.
  void startWith(const std::string& config, const std::map<QString, QString>& environment = {}) {
    start({}, true, environment);
    if (HasFatalFailure()) return;
    init();
    writeFile("config.yaml", config);
    runUntilComplete(handler.setup(models::SetupParams{}));
  }

  // "<code>: <message> <details>" of a failed call.
  template <class T>
  std::string failureWithDetails(QCoro::Task<T> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const CoreMethodException& e) {
      return std::string(coreErrorWireName(e.code())) + ": " + e.message() + " " + e.details().json().dump();
    }
    return "no failure";
  }

  Events seen;
  Server server;
};

TEST_F(StandInRemoteTest, ListsFetchesAndSideLoadsProviders) {
  if (!QDir(kFixtures).exists()) GTEST_SKIP() << "no shared fixtures at " << kFixtures.toStdString();
  server.routes["/sub"] = {.body = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 1}\n"
                                   "  - {name: b, type: ss, server: 1.2.3.4, port: 2}\n",
                           .headers = "subscription-userinfo: upload=1; download=2; total=30; expire=40\r\n"};
  server.routes["/direct"] = {.body = readFile(kFixtures + "loyalsoldier-clash-rules-direct.txt")};
  server.routes["/html"] = {.body = "<html>login first</html>"};
  writeFile("local/file.yaml", "proxies:\n  - {name: c, type: ss, server: 1.2.3.4, port: 3}\n");
  startWith(QStringLiteral(R"(
proxy-providers:
  sub: {type: http, url: "%1", path: ./subs/sub.yaml}
  local: {type: file, path: local/file.yaml}
  login: {type: http, url: "%2"}
  tunnelled: {type: http, url: "%1", proxy: near}
  escape: {type: http, url: "%1", path: ../outside.yaml}
rule-providers:
  direct: {type: http, url: "%3", behavior: domain, format: yaml, path: rules/direct.yaml}
  inline: {type: inline, behavior: classical, payload: ["DOMAIN,a.example", "DOMAIN-SUFFIX,b.example"]}
)")
            .arg(server.url("/sub"), server.url("/html"), server.url("/direct"))
            .toStdString());

  const auto listed = runUntilComplete(handler.getExternalProviders());
  std::map<std::string, models::ExternalProvider> byName;
  for (const auto& provider : listed) byName.emplace(provider.name, provider);
  ASSERT_EQ(byName.size(), 7u);
  EXPECT_EQ(byName.at("sub").count, 2);  // fetched by the setup, which loads proxy providers
  EXPECT_GT(byName.at("sub").updateAt.millisecondsSinceEpoch(), 0);
  EXPECT_EQ(byName.at("sub").vehicleType, "HTTP");
  EXPECT_EQ(byName.at("sub").path, home.filePath("subs/sub.yaml").toStdString());
  EXPECT_EQ(byName.at("local").count, 1);
  EXPECT_EQ(byName.at("local").vehicleType, "File");
  EXPECT_EQ(byName.at("inline").count, 2);
  EXPECT_EQ(byName.at("inline").type, "Rule");
  EXPECT_FALSE(byName.at("inline").path);
  EXPECT_FALSE(byName.at("escape").path);

  const auto before = DateTime::nowUtc();
  runUntilComplete(handler.updateExternalProvider("sub"));
  const auto sub = runUntilComplete(handler.getExternalProvider("sub"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->count, 2);
  EXPECT_GE(sub->updateAt.millisecondsSinceEpoch(), before.millisecondsSinceEpoch() - 1000);
  EXPECT_EQ(sub->subscriptionInfo, (models::SubscriptionInfo{.upload = 1, .download = 2, .total = 30, .expire = 40}));
  EXPECT_EQ(readFile(home.filePath("subs/sub.yaml")), server.routes["/sub"].body);

  runUntilComplete(handler.updateExternalProvider("direct"));
  EXPECT_EQ(runUntilComplete(handler.getExternalProvider("direct"))->count, 117172);

  // What cannot be taken changes nothing.
  EXPECT_EQ(failureWithDetails(handler.updateExternalProvider("login")),
            "request_bad_response: the answer of 127.0.0.1:" + std::to_string(server.serverPort()) +
                " is no provider content: no proxies {\"reason\":\"content\"}");
  EXPECT_EQ(failureOf(handler.sideLoadExternalProvider("sub", "proxies: []\n")), "invalid_arguments: sub: no proxies");
  EXPECT_EQ(runUntilComplete(handler.getExternalProvider("sub"))->count, 2);
  EXPECT_EQ(readFile(home.filePath("subs/sub.yaml")), server.routes["/sub"].body);
  EXPECT_EQ(failureOf(handler.updateExternalProvider("tunnelled")),
            "unsupported: this core cannot fetch provider tunnelled through proxy near");
  EXPECT_EQ(failureOf(handler.updateExternalProvider("escape")),
            "invalid_arguments: the path of provider escape leaves the home directory");
  EXPECT_EQ(failureOf(handler.updateExternalProvider("nobody")), "invalid_arguments: no provider is named nobody");
  EXPECT_FALSE(runUntilComplete(handler.getExternalProvider("nobody")));

  runUntilComplete(handler.sideLoadExternalProvider("sub", "proxies: [{name: z, type: ss, server: h, port: 1}]\n"));
  EXPECT_EQ(runUntilComplete(handler.getExternalProvider("sub"))->count, 1);
  EXPECT_TRUE(readFile(home.filePath("subs/sub.yaml")).contains("name: z"));
  writeFile("local/file.yaml", "proxies: [{name: c, type: ss}, {name: d, type: ss}, {name: e, type: ss}]\n");
  runUntilComplete(handler.updateExternalProvider("local"));
  EXPECT_EQ(runUntilComplete(handler.getExternalProvider("local"))->count, 3);
}

// The documentation's example profile builds every group from two proxy providers, here served
// on loopback as the application's overlay names them: one a YAML list, the other share links
// in base64. Their proxies come into the proxy list under the providers' prefixes, and each
// group takes those that its filters let through; a second setup starts from the copies kept.
TEST_F(StandInRemoteTest, RunsARealProfileWhoseGroupsAreMadeOfProxyProviders) {
  const QString profile = QStringLiteral(KORVEL_FIXTURES_DIR "/clash-configs/metacubex-docs-example-text.yaml");
  if (!QFile::exists(profile)) GTEST_SKIP() << "no shared fixtures at " << profile.toStdString();
  server.routes["/one"] = {.body = "proxies:\n"
                                   "  - {name: 香港 01, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
                                   "  - {name: 日本 01, type: vmess, server: 127.0.0.1, port: 2, uuid: "
                                   "00000000-0000-0000-0000-000000000000, alterId: 0, cipher: auto, network: ws, "
                                   "ws-opts: {path: /v}}\n"
                                   "  - {name: US 01, type: trojan, server: 127.0.0.1, port: 3, password: x, udp: true}\n"};
  server.routes["/two"] = {
      .body = QByteArray("hysteria2://secret@127.0.0.1:4?sni=example.com#HK-02\n"
                         "tuic://00000000-0000-0000-0000-000000000000:pass@127.0.0.1:5?congestion_control=bbr"
                         "#Singapore%2002\n"
                         "vless://00000000-0000-0000-0000-000000000000@127.0.0.1:6?encryption=none&security=tls"
                         "&type=ws&path=%2Fw#Germany%2003\n")
                  .toBase64()};
  const std::string overlay = QStringLiteral(R"(proxy-providers:
  provider1: {type: http, url: "%1", override: {additional-prefix: "[provider1]"}}
  provider2: {type: http, url: "%2", path: ./two.txt, override: {additional-prefix: "[provider2]"}}
)")
                                  .arg(server.url("/one"), server.url("/two"))
                                  .toStdString();
  start();
  init();
  const models::SetupParams params{.base = models::SetupBase{.path = profile.toStdString(), .overlay = overlay}};
  const std::vector<std::string> one = {"[provider1]香港 01", "[provider1]日本 01", "[provider1]US 01"};
  const std::vector<std::string> two = {"[provider2]HK-02", "[provider2]Singapore 02", "[provider2]Germany 03"};
  std::vector<std::string> everyOne = one;
  everyOne.insert(everyOne.end(), two.begin(), two.end());
  const std::map<std::string, std::vector<std::string>> members = {
      {"香港", {one[0], two[0]}}, {"台湾", {"COMPATIBLE"}},  {"日本", {one[1]}},      {"美国", {one[2]}},
      {"新加坡", {two[1]}},       {"其它地区", {two[2]}},     {"全部节点", everyOne}, {"自动选择", everyOne},
      {"国内", {"直连", "默认", "香港", "台湾", "日本", "新加坡", "美国", "其它地区", "全部节点", "自动选择"}},
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "fetched" : "from the copies kept");
    runUntilComplete(handler.setup(params));
    const models::ProxiesData data = runUntilComplete(handler.getProxiesData());
    for (const auto& [group, expected] : members) {
      std::vector<std::string> all;
      for (const Json& member : data.proxies.at(group).json().at("all")) all.push_back(member.get<std::string>());
      EXPECT_EQ(all, expected) << group;
    }
    struct Entry {
      std::string name, type, provider;
    };
    for (const auto& e : {Entry{one[0], "Shadowsocks", "provider1"}, Entry{one[1], "Vmess", "provider1"},
                          Entry{two[0], "Hysteria2", "provider2"}, Entry{two[2], "Vless", "provider2"}}) {
      const Json& entry = data.proxies.at(e.name).json();
      EXPECT_EQ(entry.at("type"), e.type) << e.name;
      EXPECT_EQ(entry.at("provider-name"), e.provider) << e.name;
    }
    EXPECT_FALSE(data.proxies.at("直连").json().contains("provider-name"));
    EXPECT_EQ(runUntilComplete(handler.getProxyDefinition(one[1]))->json().at("ws-opts").at("path"), "/v");
    EXPECT_EQ(runUntilComplete(handler.getExternalProvider("provider2"))->count, 3);
    EXPECT_EQ(server.requests, 2);  // the second round asks nothing
  }
  EXPECT_EQ(readFile(home.filePath("two.txt")), server.routes["/two"].body);
  // The copies hold the proxies' passwords: the owner alone reads them.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_FALSE(QFile::permissions(home.filePath("two.txt")) & others);
}

// What a provider cannot give leaves its groups to their fallback; what the configuration gets
// wrong about its providers refuses it before anything is fetched.
TEST_F(StandInRemoteTest, GroupsOfProvidersThatGiveNothingFallBackAndWrongOnesAreRefused) {
  server.routes["/sub"] = {.body = "proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: 1}\n"
                                   "  - {name: b, type: socks5, server: 127.0.0.1, port: 2}\n"};
  start();
  init();
  const QString providers = QStringLiteral(R"yaml(proxy-providers:
  sub: {type: http, url: "%1", exclude-filter: "^b ", override: {udp: true, additional-suffix: " (sub)"}}
  gone: {type: http, url: "%2"}
  empty: {type: file, path: missing.yaml}
  escape: {type: file, path: ../p.yaml}
  inline: {type: inline, payload: [{name: c, type: wireguard, server: 127.0.0.1, port: 3, private-key: k}]}
)yaml")
                                .arg(server.url("/sub"), server.url("/gone"));
  writeFile("config.yaml", (providers + R"yaml(proxies:
  - {name: near, type: http, server: 127.0.0.1, port: 4}
proxy-groups:
  - {name: Mixed, type: select, proxies: [near, DIRECT], use: [inline, sub], use-position: {sub: 1}}
  - {name: Nothing, type: select, use: [gone, empty, escape]}
  - {name: Fallback, type: fallback, use: [gone], empty-fallback: near}
  - {name: Filtered, type: url-test, include-all-providers: true, filter: "sub", exclude-type: WireGuard}
)yaml")
                                .toUtf8());
  runUntilComplete(handler.setup(models::SetupParams{}));
  const models::ProxiesData data = runUntilComplete(handler.getProxiesData());
  const std::map<std::string, Json> members = {
      {"Mixed", Json::parse(R"json(["near", "a (sub)", "DIRECT", "c"])json")},
      {"Nothing", Json::parse(R"(["COMPATIBLE"])")},
      {"Fallback", Json::parse(R"(["near"])")},
      {"Filtered", Json::parse(R"json(["a (sub)"])json")},
  };
  for (const auto& [group, expected] : members) EXPECT_EQ(data.proxies.at(group).json().at("all"), expected) << group;
  EXPECT_EQ(data.proxies.at("COMPATIBLE").json().at("type"), "Compatible");
  EXPECT_EQ(runUntilComplete(handler.getProxyDefinition("a (sub)"))->json().at("udp"), true);
  EXPECT_FALSE(data.proxies.contains("b (sub)"));

  const int requestsSoFar = server.requests;
  struct Refusal {
    QByteArray config;
    std::string failure;
  };
  const Refusal refusals[] = {
      {"proxy-groups: [{name: G, type: select, use: [nobody]}]\n",
       "config_rejected: proxy group G uses an unknown proxy provider: nobody"},
      {"proxy-groups: [{name: G, type: select, use: [p], filter: \"(\"}]\n"
       "proxy-providers: {p: {type: http, url: \"" + server.url("/sub").toUtf8() + "\"}}\n",
       "config_rejected: proxy group G has an invalid filter \"(\": missing closing parenthesis"},
      {"proxy-providers: {p: {type: file, path: p.yaml, exclude-filter: \"[\"}}\n",
       "config_rejected: proxy provider p has an invalid exclude-filter \"[\": missing terminating ] for character "
       "class"},
      {"proxy-groups: [{name: G, type: select, use: [p], empty-fallback: nobody}]\n"
       "proxy-providers: {p: {type: inline, payload: []}}\n",
       "config_rejected: proxy group G falls back to an unknown proxy: nobody"},
  };
  writeFile("p.yaml", "proxies: [{name: x, type: ss, server: 127.0.0.1, port: 1}]\n");
  for (const auto& r : refusals) {
    writeFile("config.yaml", r.config);
    EXPECT_EQ(failureOf(handler.setup(models::SetupParams{})), r.failure) << r.config.toStdString();
  }
  EXPECT_EQ(server.requests, requestsSoFar);
  // The configuration that ran before still runs.
  EXPECT_EQ(runUntilComplete(handler.getProxiesData()).all, data.all);
}

TEST_F(StandInRemoteTest, CompilesAndDumpsTheRuleSetFixtures) {
  if (!QDir(kFixtures).exists()) GTEST_SKIP() << "no shared fixtures at " << kFixtures.toStdString();
  startWith("");
  struct Case {
    const char* file;
    RuleProviderBehavior behavior;
    RuleProviderFormat format;
    int entries;
  };
  const Case cases[] = {
      {"loyalsoldier-clash-rules-direct.txt", RuleProviderBehavior::domain, RuleProviderFormat::yaml, 117172},
      {"loyalsoldier-clash-rules-cncidr.txt", RuleProviderBehavior::ipcidr, RuleProviderFormat::yaml, 8649},
      {"loyalsoldier-clash-rules-applications.txt", RuleProviderBehavior::classical, RuleProviderFormat::yaml, 96},
      {"meta-rules-dat-geosite-cn.list", RuleProviderBehavior::domain, RuleProviderFormat::text, 112683},
      {"meta-rules-dat-geoip-cn.list", RuleProviderBehavior::ipcidr, RuleProviderFormat::text, 5711},
      {"meta-rules-dat-geosite-classical-google.list", RuleProviderBehavior::classical, RuleProviderFormat::text, 1070},
  };
  for (const auto& c : cases) {
    const QByteArray bytes = readFile(kFixtures + c.file);
    ASSERT_FALSE(bytes.isEmpty()) << c.file;
    const std::string path = writeFile(QStringLiteral("providers/rules/") + c.file, bytes);
    const auto kind = runUntilComplete(handler.compileRuleSet(c.file, std::nullopt));
    EXPECT_EQ(kind, (CoreHandlerInterface::RuleSetKind{c.behavior, c.format})) << c.file;
    const std::string dumped = runUntilComplete(handler.dumpRuleSet(path));
    EXPECT_TRUE(dumped.starts_with("payload:\n  - '")) << c.file;
    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), c.entries + 1) << c.file;
    // Domain and IP-range sets are kept compiled beside the file, and read back as such.
    const QString compiledPath = home.filePath(QStringLiteral("providers/rules/") + c.file + ".mrs");
    if (c.behavior == RuleProviderBehavior::classical) {
      EXPECT_FALSE(QFile::exists(compiledPath)) << c.file;
      continue;
    }
    EXPECT_TRUE(readFile(compiledPath).startsWith(QByteArray("\x28\xb5\x2f\xfd", 4))) << c.file;
    EXPECT_EQ(runUntilComplete(handler.compileRuleSet(std::string(c.file) + ".mrs", std::nullopt)),
              (CoreHandlerInterface::RuleSetKind{c.behavior, RuleProviderFormat::mrs}))
        << c.file;
    EXPECT_EQ(runUntilComplete(handler.dumpRuleSet(compiledPath.toStdString())), dumped) << c.file;
  }

  // Fetched: the file appears in the rule-set directory.
  server.routes["/geoip"] = {.body = readFile(kFixtures + "meta-rules-dat-geoip-cn.list")};
  EXPECT_EQ(runUntilComplete(handler.compileRuleSet("fetched", server.url("/geoip").toStdString())),
            (CoreHandlerInterface::RuleSetKind{RuleProviderBehavior::ipcidr, RuleProviderFormat::text}));
  EXPECT_EQ(readFile(home.filePath("providers/rules/fetched")), server.routes["/geoip"].body);

  struct Refusal {
    QByteArray content;
    std::string failure;
  };
  const Refusal refusals[] = {
      {"example.com\n1.2.3.0/24\n", "rule_set_mixed: the rule set mixes 1 domains, 1 IP ranges and 0 classical rules"},
      {"# nothing\n\n", "rule_set_empty: the rule set has no usable entries (0 skipped)"},
      {"payload: [\"not a rule!\"]\n", "rule_set_empty: the rule set has no usable entries (1 skipped)"},
      {QByteArray("\x28\xb5\x2f\xfd\x00\x01", 6), "rule_set_invalid: the compiled rule set cannot be read: a block "
                                                  "header is cut short"},
      // A frame of one compressed block: compiled by another core.
      {QByteArray("\x28\xb5\x2f\xfd\x20\x05\x15\x00\x00\xff", 10),
       "rule_set_invalid: the compiled rule set cannot be read: it holds compressed blocks, so another core compiled "
       "it; this core reads only the rule sets it compiled itself"},
      {QByteArray("PK\x03\x04\x00\x00", 6),
       "unsupported: unsupported format: the rule set is compiled (binary), which this core cannot read; only the "
       "yaml and text formats are"},
  };
  for (const auto& r : refusals) {
    const std::string path = writeFile(QStringLiteral("providers/rules/bad"), r.content);
    EXPECT_EQ(failureOf(handler.compileRuleSet("bad", std::nullopt)), r.failure);
    EXPECT_EQ(failureOf(handler.dumpRuleSet(path)), r.failure);
    // Fetched content that is refused leaves the file as it was.
    server.routes["/bad"] = {.body = r.content};
    EXPECT_EQ(failureOf(handler.compileRuleSet("fetched", server.url("/bad").toStdString())), r.failure);
    EXPECT_EQ(readFile(home.filePath("providers/rules/fetched")), server.routes["/geoip"].body);
  }
  EXPECT_EQ(failureOf(handler.compileRuleSet("../config.yaml", std::nullopt)),
            "invalid_arguments: not a file name: ../config.yaml");
  EXPECT_EQ(failureOf(handler.dumpRuleSet("/etc/hosts")),
            "invalid_arguments: not a file in the home directory: /etc/hosts");
}

// The size bound is met by the size cases alone: their time limit is one that no machine, however
// loaded, needs to take in 32 MiB from loopback. The time bound has a case of its own below.
TEST_F(StandInRemoteTest, FetchesAreBoundedInSizeAndTime) {
  startWith("", {{"KORVEL_CORE_FETCH_TIMEOUT_MS", "600000"}});
  server.routes["/endless"] = {.kind = Server::Kind::endless};
  server.routes["/huge"] = {.kind = Server::Kind::announcedHuge};
  server.routes["/broken"] = {.status = "503 Service Unavailable", .body = "later"};
  const std::string host = "127.0.0.1:" + std::to_string(server.serverPort());
  const std::string absent = "127.0.0.1:" + std::to_string(closedPort());
  struct Case {
    std::string url;
    std::string failure;
  };
  const Case cases[] = {
      {server.url("/endless").toStdString(),
       "request_error: the answer of " + host + " is larger than 33554432 bytes {\"reason\":\"too_large\"}"},
      {server.url("/huge").toStdString(),
       "request_error: the answer of " + host + " is larger than 33554432 bytes {\"reason\":\"too_large\"}"},
      {server.url("/broken").toStdString(),
       "request_bad_response: 503 Service Unavailable from " + host + " {\"statusCode\":503}"},
      {server.url("/missing").toStdString(),
       "request_bad_response: 404 Not Found from " + host + " {\"statusCode\":404}"},
      {"http://" + absent + "/rules",
       "request_error: " + absent + ": Connection refused {\"reason\":\"connection\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureWithDetails(handler.compileRuleSet("limited", c.url)), c.failure) << c.url;
  }
  EXPECT_FALSE(QFile::exists(home.filePath("providers/rules/limited")));
}

// A server that never answers: the only way out is the time limit.
TEST_F(StandInRemoteTest, FetchesAreBoundedInTime) {
  startWith("", {{"KORVEL_CORE_FETCH_TIMEOUT_MS", "700"}});
  server.routes["/silent"] = {.kind = Server::Kind::silent};
  const std::string host = "127.0.0.1:" + std::to_string(server.serverPort());
  EXPECT_EQ(failureWithDetails(handler.compileRuleSet("limited", server.url("/silent").toStdString())),
            "request_error: " + host + " gave no complete answer within 700 ms {\"reason\":\"timeout\"}");
  EXPECT_FALSE(QFile::exists(home.filePath("providers/rules/limited")));
}

constexpr const char* kRoutedProfile = R"(
proxies:
  - {name: near, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: G, type: select, proxies: [DIRECT, near]}
)";

TEST_F(StandInRemoteTest, ProbesTheOutboundAddressThroughDirectRoutesOnly) {
  startWith(kRoutedProfile);
  server.routes["/ip"] = {.body = "ip=127.0.0.1\nloc=ZZ\n"};
  const std::string absent = "http://127.0.0.1:" + std::to_string(closedPort()) + "/trace";
  const std::string good = server.url("/ip").toStdString();

  const auto direct = runUntilComplete(
      handler.probeOutbound({.proxyName = "G", .urls = List<std::string>({absent, good}), .timeout = 3000}));
  EXPECT_EQ(direct.url, good);
  EXPECT_EQ(direct.body, "ip=127.0.0.1\nloc=ZZ\n");
  EXPECT_FALSE(direct.error);
  EXPECT_GE(direct.delay, 1);
  EXPECT_EQ(direct.chains, (List<std::string>{"DIRECT", "G"}));
  EXPECT_GT(direct.coreEpoch, 0);
  EXPECT_GE(direct.routeVersion, 1);
  EXPECT_EQ(direct.hits, (List<models::RouteHit>{{.host = "127.0.0.1", .proxy = "G", .exit = "DIRECT"}}));
  EXPECT_EQ(direct.nodeHits, (List<models::RouteHit>{{.host = "127.0.0.1", .proxy = "DIRECT", .exit = "DIRECT"}}));

  const auto viaProxy = runUntilComplete(
      handler.probeOutbound({.proxyName = "near", .urls = List<std::string>({good}), .timeout = 3000}));
  EXPECT_EQ(viaProxy.error, "this core cannot carry traffic through near");
  EXPECT_EQ(viaProxy.body, "");
  const int requestsSoFar = server.requests;
  EXPECT_EQ(requestsSoFar, 1);  // the proxied probe sent nothing

  // Nobody answers: the call fails with the request error, no result is made up.
  const auto probe = [&](const std::string& target, const std::string& url) {
    return handler.probeOutbound({.proxyName = target, .urls = List<std::string>({url}), .timeout = 3000});
  };
  EXPECT_EQ(failureWithDetails(probe("", absent)),
            "request_error: " + absent.substr(7, absent.size() - 13) + ": Connection refused {\"reason\":\"connection\"}");
  EXPECT_EQ(failureOf(probe("", server.url("/none").toStdString())),
            "request_bad_response: 404 Not Found from 127.0.0.1:" + std::to_string(server.serverPort()));
  EXPECT_EQ(failureOf(probe("nobody", good)), "proxy_not_found: no proxy or proxy group is named nobody");
  EXPECT_EQ(failureOf(probe("", "file:///etc/passwd")),
            "invalid_arguments: urls must be 1 to 64 http or https addresses");
}

TEST_F(StandInRemoteTest, ChecksServicesAtTheirAddresses) {
  server.routes["/ok"] = {.status = "204 No Content"};
  server.routes["/silent"] = {.kind = Server::Kind::silent};
  const QString absent = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
  startWith(kRoutedProfile, {{"KORVEL_CORE_SERVICE_URLS", "google=" + server.url("/ok") + ",github=" +
                                                             server.url("/gone") + ",youtube=" + absent +
                                                             ",claude=" + server.url("/silent")}});
  const List<std::string> names({"google", "github", "youtube", "claude", "netflix"});
  const auto items = runUntilComplete(handler.probeServices({.proxyName = "", .names = names, .timeout = 800}));
  std::vector<std::string> statuses;
  for (const auto& item : items) statuses.push_back(item.name + " " + item.status);
  EXPECT_EQ(statuses, (std::vector<std::string>{"google available", "github unavailable", "youtube failed",
                                                "claude timeout", "netflix failed"}));
  EXPECT_GE(items[0].delay, 1);
  EXPECT_GT(items[0].checkedAt, 0);
  EXPECT_EQ(items[0].chains, List<std::string>{"DIRECT"});
  EXPECT_EQ(items[0].hits, (List<models::RouteHit>{{.host = "127.0.0.1", .proxy = "", .exit = "DIRECT"}}));
  EXPECT_EQ(items[2].delay, 0);

  const int requestsSoFar = server.requests;
  const auto proxied = runUntilComplete(
      handler.probeServices({.proxyName = "near", .names = List<std::string>({"google"}), .timeout = 800}));
  ASSERT_EQ(proxied.size(), 1u);
  EXPECT_EQ(proxied[0].status, "failed");
  EXPECT_EQ(server.requests, requestsSoFar);
}

TEST_F(StandInRemoteTest, FollowsTheRouteAndChecksHeldRoutes) {
  startWith(kRoutedProfile);
  const auto first = runUntilComplete(handler.watchRoute(true));
  EXPECT_GT(first.coreEpoch, 0);
  const models::RouteHit viaGroup{.host = "h", .proxy = "G", .exit = "DIRECT"};
  const models::RouteHit current{.host = "h", .proxy = "", .exit = "DIRECT"};
  const models::RouteHit toNear{.host = "h", .proxy = "G", .exit = "near"};
  const models::RouteHit unknown{.host = "h", .proxy = "gone", .exit = "DIRECT"};
  const auto params = models::CheckRoutesParams{.routes = List<List<models::RouteHit>>(
                                                    {List<models::RouteHit>({viaGroup, current}),
                                                     List<models::RouteHit>({toNear}), List<models::RouteHit>({unknown})})};
  const auto before = runUntilComplete(handler.checkRoutes(params));
  EXPECT_EQ(before.held, (List<bool>{true, false, false}));
  EXPECT_EQ(before.routeVersion, first.routeVersion);

  runUntilComplete(handler.changeProxy({.groupName = "G", .proxyName = "near"}));
  ASSERT_TRUE(processEventsUntil([&] { return !seen.routes.empty(); }, 5s));
  EXPECT_EQ(seen.routes.front().coreEpoch, first.coreEpoch);
  EXPECT_EQ(seen.routes.front().routeVersion, first.routeVersion + 1);
  const auto after = runUntilComplete(handler.checkRoutes(params));
  EXPECT_EQ(after.held, (List<bool>{false, true, false}));
  EXPECT_EQ(after.routeVersion, first.routeVersion + 1);

  // Once the watch ends, changes bring no events.
  EXPECT_EQ(runUntilComplete(handler.watchRoute(false)).routeVersion, first.routeVersion + 1);
  runUntilComplete(handler.changeProxy({.groupName = "G", .proxyName = "DIRECT"}));
  processEventsUntil([] { return false; }, 600ms);
  EXPECT_EQ(seen.routes.size(), 1u);
}

TEST_F(StandInRemoteTest, UpdatesGeoDatabasesAndReportsTheOutcome) {
  server.routes["/geoip.dat"] = {.body = "geoip database"};
  server.routes["/not.mmdb"] = {.body = "<html></html>"};
  startWith("");
  const QString absent = QStringLiteral("http://127.0.0.1:%1/geosite.dat").arg(closedPort());
  runUntilComplete(handler.updateConfig(models::UpdateParams{
      .geoXUrl = Map<std::string, std::string>({{"geoip", server.url("/geoip.dat").toStdString()},
                                                {"mmdb", server.url("/not.mmdb").toStdString()},
                                                {"geosite", absent.toStdString()}})}));
  const auto updateAndWait = [&](const std::string& type) {
    seen.geo.clear();
    runUntilComplete(handler.updateGeoData(type));
    EXPECT_TRUE(processEventsUntil([&] { return seen.geo.size() >= 2; }, 10s)) << type;
    return seen.geo;
  };
  EXPECT_EQ(updateAndWait("GEOIP"), (std::vector<std::string>{"GEOIP updating", "GEOIP updated"}));
  EXPECT_EQ(readFile(home.filePath("GEOIP.dat")), "geoip database");
  EXPECT_EQ(updateAndWait("GEOIP"), (std::vector<std::string>{"GEOIP updating", "GEOIP skipped"}));
  EXPECT_EQ(updateAndWait("MMDB"),
            (std::vector<std::string>{"MMDB updating", "MMDB failed: the download is no MaxMind database"}));
  EXPECT_FALSE(QFile::exists(home.filePath("GEOIP.metadb")));
  const std::string refused = absent.mid(7, absent.size() - 19).toStdString() + ": Connection refused";
  EXPECT_EQ(updateAndWait("GEOSITE"), (std::vector<std::string>{"GEOSITE updating", "GEOSITE failed: " + refused}));
  EXPECT_EQ(failureOf(handler.updateGeoData("ASN")), "invalid_arguments: no http or https address is set for ASN");
  EXPECT_EQ(failureOf(handler.updateGeoData("WORLD")), "invalid_arguments: unknown geo database: WORLD");
}

TEST_F(StandInRemoteTest, RefusesBeforeItKnowsItsHome) {
  start();
  EXPECT_EQ(failureOf(handler.getExternalProviders()), "not_initialized: core.init has not been called");
  EXPECT_EQ(failureOf(handler.dumpRuleSet("/x")), "not_initialized: core.init has not been called");
}

}  // namespace
}  // namespace korvel::core::standin_remote_test
