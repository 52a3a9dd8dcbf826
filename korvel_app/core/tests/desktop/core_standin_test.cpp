// The request client, the typed operations and the stand-in core together, over the native
// library's socket server and a real socket.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::core::testing::ClientHandler;
using korvel::core::testing::failureOf;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct EventCounter : CoreEventListener {
  void onLog(const models::Log& log) override { logs.push_back(log.payload); }
  void onRequest(const models::TrackerInfo& request) override {
    ++requests;
    if (request.id.empty()) ++broken;
  }
  std::vector<std::string> logs;
  int requests = 0;
  int broken = 0;
};

// Accepts connections and, once a request has come in, answers HTTP 204.
class LoopbackHttp : public QTcpServer {
 public:
  LoopbackHttp() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(serverPort()); }
};

class StandInCoreTest : public testing::StandInCoreFixture {
 protected:
  StandInCoreTest() : StandInCoreFixture(&counter) {}

  // True when the process ended within `limit`; its exit code then in `code`.
  bool endsWithin(std::chrono::milliseconds limit, int& code) {
    const bool ended = processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, limit);
    if (ended) code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ended;
  }

  EventCounter counter;
};

constexpr const char* kProfile = R"(
mixed-port: 7890
mode: rule
tun:
  enable: false
  stack: mips
proxies:
  - name: near
    type: ss
    server: 127.0.0.1
    port: %NEAR%
    cipher: aes-128-gcm
    password: "123"
  - {name: gone, type: socks5, server: 127.0.0.1, port: %GONE%}
proxy-groups:
  - name: Proxy
    type: select
    proxies: [near, gone, DIRECT]
  - name: Auto
    type: url-test
    url: http://127.0.0.1/generate_204
    proxies: [gone, near]
)";

std::string profileText(quint16 near, quint16 gone) {
  std::string text = kProfile;
  text.replace(text.find("%NEAR%"), 6, std::to_string(near));
  text.replace(text.find("%GONE%"), 6, std::to_string(gone));
  return text;
}

// A port on which nothing listens.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

TEST_F(StandInCoreTest, SetsUpAProfileSelectsProxiesAndMeasuresDelays) {
  QTcpServer near;
  ASSERT_TRUE(near.listen(QHostAddress::LocalHost));
  LoopbackHttp http;
  start();
  EXPECT_EQ(failureOf(handler.setup(models::SetupParams{})), "not_initialized: core.init has not been called");
  init();
  EXPECT_TRUE(runUntilComplete(handler.isInitialized()));

  const std::string profile = writeFile("profile.yaml", profileText(near.serverPort(), closedPort()));
  runUntilComplete(handler.setup(models::SetupParams{
      .base = models::SetupBase{.path = profile, .overlay = "mode: global\n"},
      .selectedMap = Map<std::string, std::string>({{"Proxy", "gone"}, {"Unknown", "near"}}),
  }));

  const models::ProxiesData data = runUntilComplete(handler.getProxiesData());
  EXPECT_EQ(data.all, (List<std::string>{"DIRECT", "REJECT", "near", "gone", "Proxy", "Auto", "GLOBAL"}));
  const Json& group = data.proxies.at("Proxy").json();
  EXPECT_EQ(group["type"], "Selector");
  EXPECT_EQ(group["now"], "gone");
  EXPECT_EQ(group["all"], Json::parse(R"(["near","gone","DIRECT"])"));
  EXPECT_EQ(data.proxies.at("Auto").json()["testUrl"], "http://127.0.0.1/generate_204");
  EXPECT_EQ(data.proxies.at("near").json()["type"], "Shadowsocks");

  struct Selection {
    const char* group;
    const char* proxy;
    std::string message;
    bool changed;
  };
  for (const auto& s : {Selection{"Proxy", "near", "", true}, Selection{"Proxy", "near", "", false},
                        Selection{"Auto", "near", "proxy group Auto does not take a choice", false},
                        Selection{"Proxy", "REJECT", "REJECT is not a member of Proxy", false}}) {
    const auto result = runUntilComplete(handler.changeProxy({.groupName = s.group, .proxyName = s.proxy}));
    EXPECT_EQ(result.message, s.message) << s.group << " " << s.proxy;
    EXPECT_EQ(result.changed, s.changed) << s.group << " " << s.proxy;
  }
  const auto definition = runUntilComplete(handler.getProxyDefinition("near"));
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->json()["cipher"], "aes-128-gcm");
  EXPECT_EQ(definition->json()["password"], "123");  // quoted: text, not a number
  EXPECT_TRUE(definition->json()["port"].is_number_integer());
  EXPECT_FALSE(runUntilComplete(handler.getProxyDefinition("nobody")));

  struct DelayCase {
    std::string name;
    bool reachable;
  };
  const std::string url = http.url().toStdString();
  for (const auto& c : {DelayCase{"near", true}, DelayCase{"Proxy", true}, DelayCase{"gone", false},
                        DelayCase{"DIRECT", true}, DelayCase{"REJECT", false}}) {
    const models::Delay delay =
        runUntilComplete(handler.testDelay({.proxyName = c.name, .testUrl = url, .timeout = 3000}));
    EXPECT_EQ(delay.name, c.name);
    EXPECT_EQ(delay.url, url);
    ASSERT_TRUE(delay.value) << c.name;
    if (c.reachable) {
      EXPECT_GE(*delay.value, 1) << c.name;
    } else {
      EXPECT_EQ(*delay.value, -1) << c.name;
    }
  }
  EXPECT_EQ(failureOf(handler.testDelay({.proxyName = "nobody", .testUrl = url, .timeout = 3000})),
            "proxy_not_found: no proxy or proxy group is named nobody");

  const models::Traffic traffic = runUntilComplete(handler.getCurrentTraffic(true));
  EXPECT_EQ(traffic.up + traffic.down, 0);
  EXPECT_TRUE(runUntilComplete(handler.listConnections()).empty());
  EXPECT_GT(runUntilComplete(handler.getCoreMemory()).rss, 0);
  runUntilComplete(handler.requestGc());
}

TEST_F(StandInCoreTest, RefusesWhatItCannotDo) {
  start();
  init();
  // A configuration without base is the home directory's config.yaml.
  writeFile("config.yaml", "proxy-groups:\n  - {name: G, type: select, proxies: [missing]}\n");
  EXPECT_EQ(failureOf(handler.setup(models::SetupParams{})),
            "config_rejected: proxy group G names an unknown proxy: missing");
  writeFile("config.yaml", "tun: {stack: lwip}\n");
  EXPECT_EQ(failureOf(handler.setup(models::SetupParams{})), "config_rejected: unknown TUN stack: lwip");
  writeFile("config.yaml", "");
  runUntilComplete(handler.setup(models::SetupParams{}));  // an empty configuration is a valid one

  // Every TUN stack is taken, and nothing else.
  for (auto stack : records::enumValues<models::TunStack>()) {
    runUntilComplete(handler.updateConfig(models::UpdateParams{.tun = models::Tun{.stack = stack}}));
  }
  EXPECT_EQ(failureOf(handler.invoke(CoreMethod::configUpdate, Json{{"tun", {{"stack", "lwip"}}}}, std::nullopt)),
            "invalid_arguments: unknown TUN stack: lwip");

  EXPECT_EQ(failureOf(handler.invoke(CoreMethod::mitmCertificate, {}, std::nullopt)),
            "unsupported: The stand-in core does not support mitm.certificate");
  EXPECT_EQ(failureOf(handler.init(models::InitParams{.homeDir = "relative", .version = 1})),
            "invalid_arguments: home-dir must be an existing directory: relative");
}

// A configuration past the size the core runs is refused at the first byte past it, whether it
// is the given base or the home directory's config.yaml: a sparse file of a terabyte is never
// read whole.
TEST_F(StandInCoreTest, RefusesAConfigurationPastItsSizeWithoutReadingItWhole) {
  start();
  init();
  for (const char* name : {"huge.yaml", "config.yaml"}) {
    const std::string path = writeFile(QString::fromLatin1(name), "a: b\n");
    std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
    const bool isBase = name != std::string_view("config.yaml");
    const models::SetupParams params{.base = isBase ? std::optional(models::SetupBase{.path = path, .overlay = ""})
                                                    : std::nullopt};
    EXPECT_EQ(failureOf(handler.setup(params)), "config_rejected: " + path + " is larger than 33554432 bytes") << name;
    std::filesystem::remove(path);
  }
  // The core is still there and runs what fits.
  runUntilComplete(handler.setup(models::SetupParams{
      .base = models::SetupBase{.path = writeFile("small.yaml", "proxies: []\n"), .overlay = ""}}));
}

TEST_F(StandInCoreTest, LogsItsOwnWorkWhileTheLogRuns) {
  start();
  init();
  runUntilComplete(handler.startLog());
  writeFile("config.yaml", "proxies: [{name: a, type: http, server: 127.0.0.1, port: 1}]\n");
  runUntilComplete(handler.setup(models::SetupParams{}));
  runUntilComplete(handler.updateConfig(models::UpdateParams{.tun = models::Tun{.enable = true}, .mode = models::Mode::global}));
  runUntilComplete(handler.stopLog());
  runUntilComplete(handler.setup(models::SetupParams{}));
  processEventsUntil([&] { return counter.logs.size() >= 5; }, 2s);
  EXPECT_EQ(counter.logs, (std::vector<std::string>{
                              "log stream started", "configuration applied (proxies: 1, proxy groups: 0)",
                              "TUN is not available in the stand-in core; it stays off",
                              "settings updated: mode global, log level info", "log stream stopped"}));
}

TEST_F(StandInCoreTest, DeliversABurstOfTenThousandEvents) {
  start(QStringLiteral("burst=10000"));
  init();
  ASSERT_TRUE(processEventsUntil([&] { return counter.logs.size() + counter.requests >= 10'000; }, 60s));
  EXPECT_EQ(counter.logs.size(), 5'000u);
  EXPECT_EQ(counter.requests, 5'000);
  EXPECT_EQ(counter.broken, 0);
  EXPECT_EQ(counter.logs.back(), "burst event 9998");
  // Calls go on as before.
  EXPECT_TRUE(runUntilComplete(handler.isInitialized()));
}

TEST_F(StandInCoreTest, SpilledAnswersAreReadAndTheirFilesDeleted) {
  start(QStringLiteral("spill"));
  init();
  const auto data = runUntilComplete(handler.getProxiesData());
  EXPECT_EQ(data.all, (List<std::string>{"DIRECT", "REJECT", "GLOBAL"}));
  EXPECT_TRUE(runUntilComplete(handler.listConnections()).empty());
  EXPECT_TRUE(QDir(home.filePath("responses")).isEmpty());
}

// An answer that cannot be read fails its call as soon as it comes, with a time-out of
// minutes, and so does one whose id cannot be read (the oldest call's); frames that are no
// answer leave the call to its own.
TEST_F(StandInCoreTest, AnswersTheClientCannotUseFailOrEndInTimeOuts) {
  struct Case {
    QString modes;
    std::chrono::milliseconds timeout;
    std::string failure;
    int parseErrors;
  };
  const Case cases[] = {
      {"numeric-ids", 10min, "bad_response: Core answered core.initialized with a frame that cannot be read", 1},
      {"never-answer", 500ms, "Core method core.initialized timed out", 0},
      {"slow=1500", 500ms, "Core method core.initialized timed out", 0},
      {"malformed-frames", 10s, "bad_response: Core answered core.initialized with a frame that cannot be read", 3},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    start(c.modes);
    auto call = [](ClientHandler& h, std::chrono::milliseconds timeout) -> QCoro::Task<> {
      co_await h.invoke(CoreMethod::coreInitialized, {}, timeout);
    };
    EXPECT_EQ(failureOf(call(handler, c.timeout)), c.failure) << c.modes.toStdString();
    processEventsUntil([] { return false; }, 200ms);
    // A burst of them is logged as its first and the count of the rest.
    int parseErrors = 0;
    const std::string prefix = "[APP] Failed to parse transport data: ";
    for (const auto& line : capture.lines()) {
      if (line.level != LogLevel::error || !line.text.starts_with(prefix)) continue;
      const std::string rest = line.text.substr(prefix.size());
      const auto more = rest.find(" more frame");
      parseErrors += more != std::string::npos && rest.find_first_not_of("0123456789") == more
                         ? std::stoi(rest.substr(0, more))
                         : 1;
    }
    EXPECT_EQ(parseErrors, c.parseErrors) << c.modes.toStdString();
    process.kill();
    process.waitForFinished(10'000);
    processEventsUntil([&] { return binding.state() != DesktopTransportState::connected; }, 5s);
  }
}

TEST_F(StandInCoreTest, ADroppedConnectionFailsTheCallAndTheCoreStaysUp) {
  start(QStringLiteral("drop-connection"));
  EXPECT_EQ(failureOf(handler.isInitialized()), "transport_disconnected: Core transport disconnected");
  EXPECT_EQ(process.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  int code = -2;
  EXPECT_TRUE(endsWithin(10s, code));
  EXPECT_EQ(code, 0);
}

// Whether the process catches or ignores SIGTERM, as its status in /proc tells.
bool setsSigterm(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:") && !line.startsWith("SigIgn:")) continue;
    if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1))) return true;
  }
  return false;
}

TEST_F(StandInCoreTest, LeavesOnSigtermUnlessToldToIgnoreIt) {
  struct Case {
    QString modes;
    bool connects;
    bool leaves;
  };
  for (const auto& c : {Case{"", true, true}, Case{"never-connect", false, true}, Case{"ignore-sigterm", true, false}}) {
    start(c.modes, c.connects);
    if (!c.connects) {
      EXPECT_EQ(failureOf(binding.waitForConnection(500ms)), "timed out after 500 ms");
    }
    // A signal sent before the core has set what SIGTERM does would end it by default, however
    // long the wait above: a loaded machine may not have run that far yet.
    ASSERT_TRUE(processEventsUntil([&] { return setsSigterm(process.processId()); }, 10s)) << c.modes.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    int code = -2;
    EXPECT_EQ(endsWithin(c.leaves ? 10s : 1s, code), c.leaves) << c.modes.toStdString();
    if (c.leaves) {
      EXPECT_EQ(code, 0) << c.modes.toStdString();
    }
    process.kill();
    process.waitForFinished(10'000);
    processEventsUntil([&] { return binding.state() != DesktopTransportState::connected; }, 5s);
  }
}

TEST_F(StandInCoreTest, ExitsAtOnceWhenStartedWrongOrToldTo) {
  start(QStringLiteral("exit-early=7"), false);
  int code = -2;
  ASSERT_TRUE(endsWithin(10s, code));
  EXPECT_EQ(code, 7);

  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {});
  ASSERT_TRUE(endsWithin(10s, code));
  EXPECT_EQ(code, 64);
  process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {home.filePath("nobody.sock")});
  ASSERT_TRUE(endsWithin(10s, code));
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(process.readAllStandardError().contains("cannot connect"));
}

}  // namespace
}  // namespace korvel::core
