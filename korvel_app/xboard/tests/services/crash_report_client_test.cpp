#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/xboard/services/crash_report_client.h"
#include "korvel_app/xboard/services/crash_scrub.h"
#include "korvel_app/xboard/services/crash_transport.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "platform/testsupport/event_loop.h"
#include <QTcpServer>
#include <QTcpSocket>

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using testing::Events;
using testing::RecordingTransport;

// A collector on loopback: keeps each whole request (head and body) and answers 200, or
// keeps silent when it does not answer.
class Collector : public QTcpServer {
 public:
  explicit Collector(bool answers = true) : _answers(answers) {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
      }
    });
  }
  std::vector<QByteArray> heads;
  std::vector<QByteArray> bodies;
  // Connections the sender closed or lost.
  int closed = 0;

 private:
  void read(QTcpSocket* socket) {
    const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
    socket->setProperty("seen", seen);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = seen.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n')) {
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    if (seen.size() < end + 4 + length) return;
    heads.push_back(head);
    bodies.push_back(seen.mid(end + 4, length));
    if (!_answers) return;
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  }

  bool _answers;
};

struct ClientFixture {
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::unique_ptr<CrashReportClient> client(CrashClientOptions options = {}) {
    options.release = "brand_a@0.0.1+57";
    return std::make_unique<CrashReportClient>(std::move(options), std::make_unique<RecordingTransport>(events));
  }
};

TEST(CrashReportClient, KeepsTheNewestBreadcrumbsInABoundedRing) {
  ClientFixture fixture;
  auto client = fixture.client({.consoleBreadcrumbs = false, .maxBreadcrumbs = 3});
  for (int i = 0; i < 5; ++i) client->addBreadcrumb({.message = "step " + std::to_string(i), .category = "test"});
  client->captureMessage("done", CrashLevel::warning);
  ASSERT_EQ(fixture.events->size(), 1u);
  const auto& crumbs = fixture.events->at(0).at("breadcrumbs");
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[0].at("message"), "step 2");
  EXPECT_EQ(crumbs[2].at("message"), "step 4");
}

TEST(CrashReportClient, ConsoleLinesBecomeRedactedBreadcrumbsWhileTheClientRuns) {
  ClientFixture fixture;
  common::CommonPrint& print = common::commonPrint();
  std::vector<std::string> written;
  const auto original = print.setConsoleWriter([&](common::LogLevel, std::string_view line) { written.emplace_back(line); });
  {
    auto client = fixture.client();
    print.log("[XbUpdateService] fetched https://dl.example/a?sig=s3cr3t for a@b.example");
    client->captureMessage("after", CrashLevel::error);
    client->close();
    print.log("[XbUpdateService] after the close");
    client->captureMessage("closed", CrashLevel::error);
  }
  print.setConsoleWriter(original);

  // The console still got every line.
  ASSERT_EQ(written.size(), 2u);
  ASSERT_EQ(fixture.events->size(), 2u);
  const auto& crumbs = fixture.events->at(0).at("breadcrumbs");
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].at("category"), "console");
  EXPECT_EQ(crumbs[0].at("type"), "debug");
  EXPECT_EQ(crumbs[0].at("level"), "debug");
  const std::string message = crumbs[0].at("message");
  EXPECT_NE(message.find("[XbUpdateService] fetched https://dl.example/a"), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(message.find("a@b.example"), std::string::npos);
  EXPECT_EQ(fixture.events->at(1).at("breadcrumbs").size(), 1u);
}

TEST(CrashReportClient, AnIsolatedEventCarriesNothingOfTheScope) {
  ClientFixture fixture;
  auto client = fixture.client({.consoleBreadcrumbs = false});
  client->setTag("flavor.id", "brand_a");
  client->addBreadcrumb({.message = "earlier", .category = "test"});
  CrashEvent event;
  event.message = "alone";
  event.tags = {{"core.event", "desktop_core_start"}};
  client->captureIsolated(event);
  ASSERT_EQ(fixture.events->size(), 1u);
  const auto& sent = fixture.events->at(0);
  EXPECT_EQ(sent.at("tags"), (nlohmann::json{{"core.event", "desktop_core_start"}}));
  EXPECT_TRUE(sent.at("breadcrumbs").empty());
  EXPECT_EQ(sent.at("contexts").at("trace").at("span_id").get<std::string>().size(), 16u);
  EXPECT_EQ(sent.at("release"), "brand_a@0.0.1+57");
  EXPECT_EQ(sent.at("event_id").get<std::string>().size(), 32u);
}

TEST(CrashScrub, KeepsBodiesSecretsAndAddressesOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"[HttpService] Business rejection (POST /login; status: 422): {\"password\":\"x\"}",
       "[HttpService] Business rejection (POST /login; status: 422): <body omitted>"},
      {"[HttpService] answer [1,2,3]", "[HttpService] answer <body omitted>"},
      {"refused: <!DOCTYPE html><p>hi</p>", "refused: <body omitted>"},
      {"mail me at first.last+tag@mail.example.org", "mail me at ***"},
      {"Authorization: Bearer abc.def-ghi", "Authorization: ***"},
      {"sent Bearer abc.def-ghi", "sent Bearer ***"},
      {"GET https://panel.example/api?token=t1 failed", "GET https://panel.example/api?*** failed"},
      {"a < b and c > d", "a < b and c > d"},
      {"[TokenManager] plain line", "[TokenManager] plain line"},
      {"[APP] [XboardModule] got [\"a\"]", "[APP] [XboardModule] got <body omitted>"},
      {"[a b] quoted", "<body omitted>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrubbedReportText(c.in), c.out) << c.in;
  }
  EXPECT_EQ(scrubbedReportText("std::vector<int> at f [x]", false), "std::vector<int> at f [x]");
}

TEST(CrashDsn, ReadsTheCollectorAddress) {
  const auto dsn = parseCrashDsn(" https://pub@crash.example:8443/prefix/42 ");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->endpoint.toString().toStdString(), "https://crash.example:8443/prefix/api/42/events");
  EXPECT_EQ(dsn->publicKey, "pub");
  EXPECT_EQ(dsn->projectId, "42");

  for (const char* refused : {"", "crash.example/42", "https://crash.example/42", "https://pub@crash.example/",
                              "https://pub:secret@crash.example/42", "https://pub@crash.example/42?x=1",
                              "http://pub@crash.example/42", "http://pub@127.0.0.1:9/42", "ftp://pub@crash.example/42"}) {
    EXPECT_EQ(parseCrashDsn(refused), std::nullopt) << refused;
  }
  EXPECT_TRUE(parseCrashDsn("http://pub@127.0.0.1:9/42", true));
  EXPECT_EQ(parseCrashDsn("http://pub@crash.example/42", true), std::nullopt);
}

TEST(CrashTransport, PostsTheEventToALoopbackCollector) {
  Collector collector;
  const std::string dsn = "http://pub@127.0.0.1:" + std::to_string(collector.serverPort()) + "/7";
  SentryBootstrap::resetForTesting();
  SentryBootstrap::setTransportFactory([](const CrashClientOptions& options) {
    return makeHttpCrashTransport(*parseCrashDsn(options.dsn, true));
  });
  startup::XboardConfig config = startup::XboardConfig::placeholder();
  config.crashReportDsn = dsn;
  runUntilComplete(SentryBootstrap::startEarly(config, []() -> QCoro::Task<bool> { co_return true; }));
  ASSERT_TRUE(SentryBootstrap::enabled());
  SentryBootstrap::captureError(std::make_exception_ptr(std::runtime_error("sent")));
  ASSERT_TRUE(processEventsUntil([&] { return collector.bodies.size() == 1; }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(collector.heads[0].startsWith("POST /api/7/events HTTP/1.1"));
  EXPECT_TRUE(collector.heads[0].toLower().contains("content-type: application/json"));
  const auto event = nlohmann::json::parse(collector.bodies[0].toStdString());
  EXPECT_EQ(event.at("exception").at("value"), "sent");
  EXPECT_EQ(event.at("tags").at("flavor.id"), "brand_a");
  SentryBootstrap::resetForTesting();
  startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
}

// A send still waiting for the collector's answer when its transport goes ends there, its
// connection closed, rather than waiting out its time limit (or, at the application's end, for ever).
TEST(CrashTransport, ATransportThatGoesEndsTheSendStillWaitingForItsAnswer) {
  Collector collector(/*answers=*/false);
  const std::string dsn = "http://pub@127.0.0.1:" + std::to_string(collector.serverPort()) + "/7";
  std::unique_ptr<CrashTransport> transport = makeHttpCrashTransport(*parseCrashDsn(dsn, true));
  transport->send(nlohmann::json{{"message", "waiting"}});
  ASSERT_TRUE(processEventsUntil([&] { return collector.bodies.size() == 1; }, korvel::testing::kSafetyTimeout));
  ASSERT_EQ(collector.closed, 0);

  transport.reset();
  // Well inside the send's own time limit of 15 s.
  EXPECT_TRUE(processEventsUntil([&] { return collector.closed == 1; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace korvel::xboard
