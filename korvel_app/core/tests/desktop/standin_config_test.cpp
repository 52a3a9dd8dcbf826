// The stand-in core's configuration and profile methods, and its busy test mode, driven
// through the typed operations over a real socket.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/spill.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/alias_bombs.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core::standin_config {
namespace {

using korvel::core::testing::failureOf;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct BusyCounter : CoreEventListener {
  void onLog(const models::Log& log) override {
    ++logs;
    if (log.payload.starts_with("proxy provider ")) providerProblems.push_back(log.payload);
  }
  void onRequest(const models::TrackerInfo& request) override { opened.insert(request.id); }
  void onRequestTraffic(const RequestTraffic& traffic) override {
    ++trafficReports;
    for (const auto& [id, counters] : traffic) {
      if (!opened.contains(id)) ++unknownIds;
      auto [it, added] = downloads.try_emplace(id, counters.first);
      if (!added && counters.first < it->second) ++shrunk;
      it->second = counters.first;
    }
  }
  void onDns(const models::DnsQuery& query) override { dns += !query.domain.empty(); }
  int total() const { return logs + static_cast<int>(opened.size()) + trafficReports + dns; }

  int logs = 0;
  int trafficReports = 0;
  int dns = 0;
  int unknownIds = 0;
  int shrunk = 0;
  std::set<std::string> opened;
  std::map<std::string, std::int64_t> downloads;
  std::vector<std::string> providerProblems;
};

class StandInConfigTest : public testing::StandInCoreFixture {
 protected:
  StandInConfigTest() : StandInCoreFixture(&counter) {}

  // The built configuration's text, read back as the application reads it.
  std::string build(const std::string& path, const std::string& overlay) {
    const std::string file = runUntilComplete(handler.buildProfile({.path = path, .overlay = overlay}));
    return runUntilComplete(readSpilledText(file, home.filePath("responses")));
  }

  BusyCounter counter;
};

// Maps compared without regard to key order: answers travel as JSON objects.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every real configuration is read, summed up and rebuilt; what is no configuration is
// refused with the reader's reason.
TEST_F(StandInConfigTest, ReadsEveryRealConfigurationOrRefusesItClearly) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  struct Expected {
    std::int64_t proxies, groups, rules;
    List<std::string> matchRules;
    std::string digest;            // SHA-256 of the file
    std::optional<std::string> verdict;  // of config.validate
  };
  // Both reference configurations name a proxy vmess1 that they do not define, as published.
  const std::map<std::string, std::optional<Expected>> expected = {
      {"SOURCES.md", std::nullopt},
      {"clash-meta-docs-config-2023-01.yaml",
       Expected{21, 7, 7, {}, "c0a2fb17c430ecbd0d6fb61f28231270f6c5bbc0b87e659bfa43e10b7dba3ebb",
                "proxy group auto names an unknown proxy: vmess1"}},
      {"metacubex-docs-example-text.yaml",
       Expected{1, 20, 18, List<std::string>{"MATCH,其他"},
                "4be2c40368d27e101efd51b8236b70fac29d2da8f604573940b2cb7aca864b5a", std::nullopt}},
      {"mihomo-docs-config.yaml",
       Expected{55, 5, 10, {}, "9ed1005868a0bd644eac2ae04b6b94a9e18532adee40480f7fe7eb5b0f537135",
                "proxy group auto names an unknown proxy: vmess1"}},
  };
  start();
  init();
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    SCOPED_TRACE(name);
    auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << "a fixture without expectations";
    seen.insert(name);
    if (!it->second) {
      // The reader's own reason, with its line and column, after the file's path.
      std::string reason;
      try {
        models::readYaml(fileText(entry.path()));
      } catch (const models::YamlError& e) {
        reason = e.what();
      }
      ASSERT_FALSE(reason.empty());
      const std::string refusal = "config_rejected: " + path + ": " + reason;
      EXPECT_EQ(failureOf(handler.readConfig(path)), refusal);
      EXPECT_EQ(failureOf(handler.getProfileBase(path)), refusal);
      EXPECT_EQ(failureOf(handler.getProfileOutbounds(path)), refusal);
      EXPECT_EQ(runUntilComplete(handler.validateConfig(path)), reason);
      continue;
    }
    const Expected& e = *it->second;
    const Json document = models::readYaml(fileText(entry.path()));

    const Json read = runUntilComplete(handler.readConfig(path)).json();
    EXPECT_FALSE(read.contains("rules"));
    EXPECT_EQ(read.at("rule"), document.at("rules"));
    EXPECT_EQ(unordered(read.at("proxies")), unordered(document.at("proxies")));

    const models::ProfileBase base = runUntilComplete(handler.getProfileBase(path));
    EXPECT_EQ(base.proxies, e.proxies);
    EXPECT_EQ(base.proxyGroups, e.groups);
    EXPECT_EQ(base.rules, e.rules);
    EXPECT_EQ(base.matchRules, e.matchRules);
    EXPECT_EQ(base.digest, e.digest);
    EXPECT_EQ(base.config.size(), read.size());
    EXPECT_EQ(base.config.at("rule").json(), read.at("rule"));
    EXPECT_EQ(unordered(base.config.at("proxy-groups").json()), unordered(read.at("proxy-groups")));

    const Json outbounds = runUntilComplete(handler.getProfileOutbounds(path)).json();
    for (const char* key : {"proxy-groups", "rules", "proxies", "proxy-providers", "rule-providers", "sub-rules"}) {
      EXPECT_EQ(outbounds.contains(key), document.contains(key)) << key;
      if (document.contains(key)) {
        EXPECT_EQ(unordered(outbounds.at(key)), unordered(document.at(key))) << key;
      }
    }
    EXPECT_FALSE(outbounds.contains("dns"));

    EXPECT_EQ(runUntilComplete(handler.validateConfig(path)), e.verdict);

    // The built text reads back as the file with the overlay's keys laid over it, the
    // overlay's rules before the file's.
    const std::string overlay = "mode: global\nrules:\n  - MATCH,DIRECT\nexperimental: {quic-go-disable-gso: true}\n";
    Json merged = document;
    const Json laid = models::readYaml(overlay);
    for (const auto& [key, value] : laid.items()) merged[key] = value;
    for (const Json& rule : document.at("rules")) merged["rules"].push_back(rule);
    const std::string built = build(path, overlay);
    EXPECT_EQ(models::readYaml(built), merged);
  }
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_TRUE(QDir(home.filePath("responses")).isEmpty());
}

// Every real profile is run, or refused for what is truly wrong with it: the two reference
// configurations name a proxy vmess1 they do not define, and the sources list is no YAML. The
// example profile runs, although its providers (whose URLs are left empty) give nothing: its
// groups of provider proxies stand on COMPATIBLE, and the core says why.
TEST_F(StandInConfigTest, RunsEveryRealProfileOrRefusesItForWhatIsWrongWithIt) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  struct Outcome {
    std::optional<std::string> refusal;
    std::map<std::string, Json> members;  // of some groups, when it runs
  };
  const Json compatible = Json::parse(R"(["COMPATIBLE"])");
  const std::map<std::string, Outcome> expected = {
      // The reader's own reason, after the file's path, as config.read gives it.
      {"SOURCES.md", {"config_rejected: {path}: line 10, column 249: mapping values are not allowed in this context", {}}},
      {"clash-meta-docs-config-2023-01.yaml", {"config_rejected: proxy group auto names an unknown proxy: vmess1", {}}},
      {"mihomo-docs-config.yaml", {"config_rejected: proxy group auto names an unknown proxy: vmess1", {}}},
      {"metacubex-docs-example-text.yaml",
       {std::nullopt,
        {{"香港", compatible},
         {"其它地区", compatible},
         {"自动选择", compatible},
         {"默认", Json::parse(R"(["自动选择", "直连", "香港", "台湾", "日本", "新加坡", "美国", "其它地区", "全部节点"])")}}}},
  };
  start();
  init();
  runUntilComplete(handler.startLog());
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << "a fixture without expectations";
    seen.insert(name);
    const models::SetupParams params{.base = models::SetupBase{.path = entry.path().string(), .overlay = ""}};
    if (it->second.refusal) {
      std::string refusal = *it->second.refusal;
      if (const auto at = refusal.find("{path}"); at != std::string::npos) refusal.replace(at, 6, entry.path().string());
      EXPECT_EQ(failureOf(handler.setup(params)), refusal);
      continue;
    }
    runUntilComplete(handler.setup(params));
    const models::ProxiesData data = runUntilComplete(handler.getProxiesData());
    for (const auto& [group, members] : it->second.members) {
      EXPECT_EQ(data.proxies.at(group).json().at("all"), members) << group;
    }
  }
  EXPECT_EQ(seen.size(), expected.size());
  ASSERT_TRUE(processEventsUntil([&] { return counter.providerProblems.size() >= 2; }, 10s));
  EXPECT_EQ(counter.providerProblems, (std::vector<std::string>{"proxy provider provider1: provider provider1 has no http or https url",
                                                               "proxy provider provider2: provider provider2 has no http or https url"}));
}

// A group may name every built-in policy of the core; the profile passes the check an import
// makes, runs, and lists the policy among the group's members and the proxies. GLOBAL is a
// group the core adds after the configured ones, so a group names it only when the profile
// defines it.
TEST_F(StandInConfigTest, GroupsMayNameEveryBuiltInPolicy) {
  start();
  init();
  struct Case {
    std::string member;
    std::optional<std::string> refusal;
    std::string extraGroup = {};
  };
  const Case cases[] = {
      {"DIRECT", std::nullopt},
      {"REJECT", std::nullopt},
      {"REJECT-DROP", std::nullopt},
      {"PASS", std::nullopt},
      {"COMPATIBLE", std::nullopt},
      {"GLOBAL", "proxy group Pick names an unknown proxy: GLOBAL"},
      {"GLOBAL", std::nullopt, "  - {name: GLOBAL, type: select, proxies: [tokyo]}\n"},
      {"NOWHERE", "proxy group Pick names an unknown proxy: NOWHERE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member + (c.extraGroup.empty() ? "" : " (defined)"));
    const std::string path = writeFile("builtin.yaml",
                                       "proxies:\n  - {name: tokyo, type: ss, server: 1.2.3.4, port: 443, cipher: "
                                       "aes-128-gcm, password: pw}\nproxy-groups:\n  - {name: Pick, type: select, proxies: [" +
                                           c.member + ", tokyo]}\n" + c.extraGroup + "rules:\n  - MATCH,Pick\n");
    EXPECT_EQ(runUntilComplete(handler.validateConfig(path)), c.refusal);
    if (c.refusal) continue;
    runUntilComplete(handler.setup({.base = models::SetupBase{.path = path, .overlay = ""}}));
    const models::ProxiesData data = runUntilComplete(handler.getProxiesData());
    EXPECT_EQ(data.proxies.at("Pick").json().at("all"), Json::parse(R"([")" + c.member + R"(", "tokyo"])"));
    EXPECT_TRUE(data.proxies.contains(c.member));
  }
}

// Texts that would read back as something else keep their type in the built text.
TEST_F(StandInConfigTest, BuiltTextsKeepEveryValueAsItWas) {
  start();
  init();
  const std::string path = writeFile("profile.yaml", R"(
texts: ["123", "0x1F", "true", "null", "", "~", "1.5", "1e3", ".inf", " padded ", "a: b", "- x", "#c", "'q'", "多行
  text", "<<"]
numbers: [0, -7, 18446744073709551615, 1.0, -0.5, 1.0e+300, .inf, -.inf]
others: [true, false, null, {}, []]
"<<": merge key as text
"1": key that looks like a number
nested: {a: {b: [[1, [2]], {c: d}]}}
)");
  const Json original = models::readYaml(fileText(path));
  const Json built = models::readYaml(build(path, ""));
  EXPECT_EQ(built, original) << built.dump();
}

TEST_F(StandInConfigTest, RefusesBadRequestsAndFilesItCannotRead) {
  start();
  const std::string missing = home.filePath("missing.yaml").toStdString();
  EXPECT_EQ(failureOf(handler.buildProfile({.path = missing, .overlay = ""})),
            "not_initialized: core.init has not been called");
  init();

  const std::string deep = writeFile("deep.yaml", std::string(300, '[') + std::string(300, ']'));
  const std::string bomb = writeFile(
      "bomb.yaml", "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
                   "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
                   "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n");
  // An alias costs what it copies: a 1 MB scalar aliased 2,000 times is refused at its fourth alias.
  const korvel::testing::AliasBomb large = korvel::testing::largeScalarBomb();
  const std::string largeBomb = writeFile("large-bomb.yaml", large.text);
  const std::string huge = home.filePath("huge.yaml").toStdString();
  std::filesystem::resize_file(writeFile("huge.yaml", "a: b\n"), (std::size_t{64} << 20) + 1);
  struct Case {
    std::string path;
    std::string refusal;  // of config.read, profile.base and profile.outbounds
  };
  const Case cases[] = {
      {"relative.yaml", "invalid_arguments: path must be an absolute file path: relative.yaml"},
      {missing, "config_rejected: cannot read " + missing + ": No such file or directory"},
      {writeFile("list.yaml", "- a\n"), "config_rejected: " + home.filePath("list.yaml").toStdString() +
                                            ": the configuration is not a map"},
      {writeFile("broken.yaml", "a: [1,\n"), "config_rejected: " + home.filePath("broken.yaml").toStdString() +
                                                 ": line 2, column 1: did not find expected node content, while parsing a flow node"},
      {deep, "config_rejected: " + deep + ": line 1, column 257: the document is nested deeper than 256 levels"},
      {bomb, "config_rejected: " + bomb +
                 ": line 5, column 8: the document's anchors and aliases expand beyond 1049114 bytes; it is not read"},
      {largeBomb, "config_rejected: " + largeBomb + ": line 2, column 19: the document's anchors and aliases expand beyond " +
                      std::to_string(1048576 + 2 * large.text.size()) + " bytes; it is not read"},
      {huge, "config_rejected: " + huge + ": the YAML text is larger than 67108864 bytes; it is not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(failureOf(handler.readConfig(c.path)), c.refusal);
    // What no reader takes is not run either, for the same reason; only the size the core
    // runs is smaller than what it reads.
    if (c.path != huge && c.path != "relative.yaml") {
      EXPECT_EQ(failureOf(handler.setup({.base = models::SetupBase{.path = c.path, .overlay = ""}})), c.refusal);
    }
    EXPECT_EQ(failureOf(handler.getProfileBase(c.path)), c.refusal);
    EXPECT_EQ(failureOf(handler.getProfileOutbounds(c.path)), c.refusal);
  }

  // Sections of the wrong shape: read as they are, refused where they are used.
  struct Shape {
    std::string text;
    std::string reason;
  };
  const Shape shapes[] = {
      {"rules: 5\n", "\"rules\" is not a list"},
      {"rules: [MATCH, 3]\n", "\"rules\" holds an entry that is not a text: 3"},
      {"proxies: [a]\n", "\"proxies\" holds an entry that is not a map"},
      {"rule-providers: []\n", "\"rule-providers\" is not a map"},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.text);
    const std::string path = writeFile("shape.yaml", s.text);
    runUntilComplete(handler.readConfig(path));
    EXPECT_EQ(failureOf(handler.getProfileBase(path)), "config_rejected: " + path + ": " + s.reason);
    EXPECT_EQ(runUntilComplete(handler.validateConfig(path)), s.reason);
  }

  // What the core would refuse to run is a verdict, not a failure; an empty file is valid.
  const std::string empty = writeFile("empty.yaml", "");
  EXPECT_EQ(runUntilComplete(handler.validateConfig(empty)), std::nullopt);
  EXPECT_EQ(runUntilComplete(handler.validateConfig(deep)),
            "line 1, column 257: the document is nested deeper than 256 levels");
  EXPECT_EQ(runUntilComplete(handler.validateConfig(
                writeFile("group.yaml", "proxy-groups: [{name: G, type: select, proxies: [nobody]}]\n"))),
            "proxy group G names an unknown proxy: nobody");
  EXPECT_EQ(failureOf(handler.validateConfig(missing)),
            "config_rejected: cannot read " + missing + ": No such file or directory");
  const models::ProfileBase base = runUntilComplete(handler.getProfileBase(empty));
  EXPECT_TRUE(base.config.empty());
  EXPECT_EQ(base.proxies + base.proxyGroups + base.rules, 0);

  EXPECT_EQ(failureOf(handler.buildProfile({.path = empty, .overlay = "- a\n"})),
            "config_rejected: the overlay: the configuration is not a map");
  EXPECT_EQ(failureOf(handler.setup({.base = models::SetupBase{.path = empty, .overlay = "- a\n"}})),
            "config_rejected: the overlay: the configuration is not a map");
  EXPECT_EQ(failureOf(handler.buildProfile({.path = missing, .overlay = ""})),
            "config_rejected: cannot read " + missing + ": No such file or directory");

  runUntilComplete(handler.clearProfileEffect(42));
  EXPECT_EQ(failureOf(handler.invoke(CoreMethod::profileClearEffect, Json{{"profile-id", "42"}}, std::nullopt)),
            "invalid_arguments: profile-id must be an integer: 42");
  EXPECT_TRUE(QDir(home.filePath("responses")).isEmpty());
}

// The stream keeps to its rate (it can be late, and catches up by at most 100 ms, but is never
// early) and its events are whole:
// traffic belongs to announced connections and never shrinks.
TEST_F(StandInConfigTest, BusyModeStreamsEveryKindOfEventAtTheAskedRate) {
  constexpr int kRate = 400;
  constexpr int kEvents = 600;  // a second and a half
  start(QStringLiteral("busy"), true, {{QStringLiteral("KORVEL_CORE_BUSY_RATE"), QString::number(kRate)}});
  ASSERT_TRUE(processEventsUntil([&] { return counter.total() > 0; }, 10s));
  QElapsedTimer clock;
  clock.start();
  const int first = counter.total();
  ASSERT_TRUE(processEventsUntil([&] { return counter.total() >= first + kEvents; }, 30s));
  EXPECT_GE(clock.elapsed(), kEvents * 1000 / kRate - 300);
  for (int count : {static_cast<int>(counter.opened.size()), counter.trafficReports, counter.dns, counter.logs}) {
    EXPECT_NEAR(count, counter.total() / 4, 3);
  }
  EXPECT_EQ(counter.unknownIds, 0);
  EXPECT_EQ(counter.shrunk, 0);
  EXPECT_FALSE(counter.downloads.empty());
  // Calls are answered meanwhile.
  EXPECT_FALSE(runUntilComplete(handler.isInitialized()));
}

// Narrowed to some kinds, the stream sends those alone, in turn.
TEST_F(StandInConfigTest, BusyModeNarrowedToKindsSendsThoseAlone) {
  start(QStringLiteral("busy"), true,
        {{QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("400")},
         {QStringLiteral("KORVEL_CORE_BUSY_KINDS"), QStringLiteral("request, log")}});
  ASSERT_TRUE(processEventsUntil([&] { return counter.total() >= 100; }, 30s));
  EXPECT_EQ(counter.trafficReports, 0);
  EXPECT_EQ(counter.dns, 0);
  EXPECT_NEAR(static_cast<int>(counter.opened.size()), counter.logs, 1);
}

TEST_F(StandInConfigTest, BusyModeRefusesARateAnOpenCountOrKindsItCannotRead) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("0")},
      {QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("fast")},
      {QStringLiteral("KORVEL_CORE_BUSY_RATE"), QStringLiteral("100001")},
      {QStringLiteral("KORVEL_CORE_BUSY_OPEN"), QStringLiteral("19")},
      {QStringLiteral("KORVEL_CORE_BUSY_OPEN"), QStringLiteral("many")},
      {QStringLiteral("KORVEL_CORE_BUSY_KINDS"), QStringLiteral("request,ping")},
  };
  for (const auto& [name, value] : cases) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVEL_CORE_TEST_MODE"), QStringLiteral("busy"));
    environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {socketPath});
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitCode(), 64) << value.toStdString();
    EXPECT_TRUE(process.readAllStandardError().contains(name.toUtf8())) << value.toStdString();
  }
}

}  // namespace
}  // namespace korvel::core::standin_config
