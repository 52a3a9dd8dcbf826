#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <thread>

#include "platform/async/microtask.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::http {
namespace {

using korvel::testing::FakeProxy;
using korvel::testing::FloodServer;
using korvel::testing::HostileKind;
using korvel::testing::hostileAnswer;
using korvel::testing::RawAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::gzipped;
using korvel::testing::LateServer;
using korvel::testing::runUntilComplete;
using korvel::testing::SelfSignedTlsServer;
using korvel::testing::ThreadedServer;
using korvel::testing::TunnelProxy;
using Type = HttpClientErrorType;

// The outcome of a request: the response or the client's failure.
struct Outcome {
  std::optional<HttpResponse> response;
  std::optional<HttpClientException> failure;
};

Outcome run(QCoro::Task<HttpResponse> task) {
  try {
    return {runUntilComplete(std::move(task)), std::nullopt};
  } catch (const HttpClientException& e) {
    return {std::nullopt, e};
  }
}

// Overrides whose answers a test sets.
struct FixedOverrides : HttpOverrides {
  std::string directive = "DIRECT";
  bool accept = false;
  int certificateQuestions = 0;
  QString askedHost;
  std::string findProxy(const QUrl&) override { return directive; }
  bool acceptUntrustedCertificate(const QSslCertificate&, const QString& host, int) override {
    ++certificateQuestions;
    askedHost = host;
    return accept;
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route(QStringLiteral("/hello"), [] { return QHttpServerResponse(QByteArray("hello")); });
    server.route(QStringLiteral("/big"), [] { return QHttpServerResponse(QByteArray(100'000, 'x')); });
    server.route(QStringLiteral("/loop"), [] {
      QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
      response.setHeader("Location", "/loop");
      return response;
    });
    server.route(QStringLiteral("/gzip"), [] {
      QHttpServerResponse response(QByteArray("text/plain"), gzipped(QByteArray(50'000, 'g')));
      response.setHeader("Content-Encoding", "gzip");
      return response;
    });
    server.route(QStringLiteral("/echo"), [](const QHttpServerRequest& request) {
      return QHttpServerResponse(QByteArray("authorization=") + request.value("Authorization") + " agent=" +
                                 request.value("User-Agent"));
    });
    // Redirects to the same server under the other name of loopback: another origin.
    server.route(QStringLiteral("/elsewhere"), [this] {
      QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
      response.setHeader("Location", QStringLiteral("http://localhost:%1/echo").arg(port).toUtf8());
      return response;
    });
    server.route(QStringLiteral("/here"), [] {
      QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
      response.setHeader("Location", "/echo");
      return response;
    });
    server.route(QStringLiteral("/missing"), [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound); });
    port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
  }
  void TearDown() override { setHttpOverrides(nullptr); }

  QUrl local(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path));
  }

  QHttpServer server;
  quint16 port = 0;
};

TEST_F(HttpClientTest, GetsABodyWithHeadersAndAnAgentStampedPerRequest) {
  int stamped = 0;
  HttpClient client({.defaultHeaders = {{"Authorization", "Bearer t"}},
                     .userAgent = [&] { return "agent-" + std::to_string(++stamped); }});
  const Outcome first = run(client.get(local("/echo")));
  ASSERT_TRUE(first.response) << first.failure->what();
  EXPECT_EQ(first.response->status, 200);
  EXPECT_EQ(first.response->body, "authorization=Bearer t agent=agent-1");
  const Outcome second = run(client.get(local("/echo")));
  EXPECT_EQ(second.response->body, "authorization=Bearer t agent=agent-2");
  EXPECT_TRUE(second.response->header("content-length"));
}

TEST_F(HttpClientTest, AnErrorStatusFailsWithItsStatus) {
  HttpClient client;
  QUrl url = local("/missing");
  url.setUserInfo(QStringLiteral("me:pw"));
  url.setQuery(QStringLiteral("token=abc"));
  const Outcome outcome = run(client.get(url));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->type(), Type::badResponse);
  EXPECT_EQ(outcome.failure->status(), 404);
  // Qt's own text names the URL; the client's shows it redacted.
  const std::string text = outcome.failure->what();
  EXPECT_NE(text.find("/missing?***"), std::string::npos) << text;
  EXPECT_EQ(text.find("abc"), std::string::npos) << text;
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;
}

TEST_F(HttpClientTest, RoutesEachRequestByTheDirectiveOfItsMoment) {
  FakeProxy proxy;
  std::string directive = "DIRECT";
  HttpClient client({.findProxy = [&](const QUrl&) { return directive; }});
  EXPECT_EQ(run(client.get(local("/hello"))).response->body, "hello");

  directive = "PROXY localhost:" + std::to_string(proxy.port());
  const Outcome proxied = run(client.get(local("/hello", "localhost")));
  ASSERT_TRUE(proxied.response) << proxied.failure->what();
  EXPECT_EQ(proxied.response->body, "via proxy");
  // Plain http goes through the proxy's tunnel as https does.
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0], "CONNECT localhost:" + std::to_string(port) + " HTTP/1.1");
}

TEST_F(HttpClientTest, ProxyCredentialsAnswerTheProxysChallenge) {
  FakeProxy proxy;
  proxy.requireCredentials("user", "p@ss:word");
  HttpClient client({.findProxy = [&](const QUrl&) { return "PROXY user:p@ss:word@localhost:" + std::to_string(proxy.port()); }});
  const Outcome outcome = run(client.get(local("/hello", "localhost")));
  ASSERT_TRUE(outcome.response) << outcome.failure->what();
  EXPECT_EQ(outcome.response->body, "via proxy");

  HttpClient anonymous({.findProxy = [&](const QUrl&) { return "PROXY localhost:" + std::to_string(proxy.port()); }});
  const Outcome refused = run(anonymous.get(local("/hello", "localhost")));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->status(), 407);
}

TEST_F(HttpClientTest, WithoutItsOwnResolverAClientAsksTheInstalledOverrides) {
  FakeProxy proxy;
  auto overrides = std::make_shared<FixedOverrides>();
  overrides->directive = "PROXY localhost:" + std::to_string(proxy.port());
  setHttpOverrides(overrides);
  HttpClient client;
  EXPECT_EQ(run(client.get(local("/hello", "localhost"))).response->body, "via proxy");
  overrides->directive = "DIRECT";
  EXPECT_EQ(run(client.get(local("/hello", "localhost"))).response->body, "hello");
}

TEST(ProxyDirective, Parses) {
  EXPECT_EQ(parseProxyDirective("DIRECT"), std::nullopt);
  EXPECT_EQ(parseProxyDirective("PROXY localhost:7890"), (ProxyDirective{.host = "localhost", .port = 7890}));
  EXPECT_EQ(parseProxyDirective("PROXY u:p:w@localhost:7890"),
            (ProxyDirective{.host = "localhost", .port = 7890, .user = "u", .password = "p:w"}));
  EXPECT_EQ(parseProxyDirective("PROXY localhost:0"), std::nullopt);
  EXPECT_EQ(parseProxyDirective("PROXY localhost:70000"), std::nullopt);
  EXPECT_EQ(parseProxyDirective("PROXY localhost"), std::nullopt);
}

TEST_F(HttpClientTest, ARedirectLoopEndsAtTheLimit) {
  HttpClient client({.maxRedirects = 3});
  const Outcome outcome = run(client.get(local("/loop")));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->type(), Type::unknown);
  EXPECT_STREQ(outcome.failure->what(), "Too many redirects (more than 3)");
}

TEST_F(HttpClientTest, CredentialsFollowARedirectOnlyWithinTheirOrigin) {
  HttpClient client;
  const Headers authorization{{"authorization", "Basic dTpw"}};
  const Outcome near = run(client.get(local("/here"), {.headers = authorization}));
  ASSERT_TRUE(near.response) << near.failure->what();
  EXPECT_TRUE(near.response->body.startsWith("authorization=Basic dTpw ")) << near.response->body.toStdString();
  const Outcome away = run(client.get(local("/elsewhere"), {.headers = authorization}));
  ASSERT_TRUE(away.response) << away.failure->what();
  EXPECT_TRUE(away.response->body.startsWith("authorization= ")) << away.response->body.toStdString();
  EXPECT_EQ(away.response->url, local("/echo", "localhost"));
}

TEST_F(HttpClientTest, ABodyOverItsLimitFailsAnnouncedOrDecoded) {
  HttpClient client;
  const Outcome announced = run(client.get(local("/big"), {.maxBodyBytes = 99'999}));
  ASSERT_TRUE(announced.failure);
  EXPECT_EQ(announced.failure->type(), Type::unknown);
  EXPECT_STREQ(announced.failure->what(), "The response is larger than its limit of 99999 bytes");
  EXPECT_EQ(run(client.get(local("/big"), {.maxBodyBytes = 100'000})).response->body.size(), 100'000);

  // Fewer than 1000 bytes on the wire, 50000 once decoded.
  const Outcome decoded = run(client.get(local("/gzip"), {.maxBodyBytes = 10'000}));
  ASSERT_TRUE(decoded.failure);
  EXPECT_EQ(decoded.failure->type(), Type::unknown);
}

TEST_F(HttpClientTest, ASampleKeepsTheFirstBytesOfABodyOfAnyLength) {
  HttpClient client;
  struct Case {
    const char* path;
    std::int64_t bytes;
    QByteArray body;
  };
  const Case cases[] = {
      {"/big", 1'000, QByteArray(1'000, 'x')},
      {"/big", 100'000, QByteArray(100'000, 'x')},
      {"/big", 250'000, QByteArray(100'000, 'x')},
      // Cut after decoding.
      {"/gzip", 20'000, QByteArray(20'000, 'g')},
      {"/hello", 3, "hel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bytes));
    const Outcome outcome = run(client.sample(local(QString::fromLatin1(c.path)), c.bytes, {.maxBodyBytes = 10}));
    ASSERT_TRUE(outcome.response) << outcome.failure->what();
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_EQ(outcome.response->body, c.body);
  }
  const Outcome missing = run(client.sample(local("/missing"), 10));
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->status(), 404);
}

TEST_F(HttpClientTest, GzipBodiesAreDecoded) {
  HttpClient client;
  const Outcome outcome = run(client.get(local("/gzip")));
  ASSERT_TRUE(outcome.response) << outcome.failure->what();
  EXPECT_EQ(outcome.response->body, QByteArray(50'000, 'g'));
}

TEST(HttpClientCut, ABodyShorterThanItsAnnouncedLengthFails) {
  // The server announces 200 KiB, sends 1,000 bytes and closes: gracefully, then abruptly.
  for (const bool abrupt : {false, true}) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      QTcpSocket* socket = server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, abrupt] {
        if (!socket->readAll().contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 204800\r\nConnection: close\r\n\r\n" + QByteArray(1000, '#'));
        socket->flush();
        abrupt ? socket->abort() : socket->disconnectFromHost();
      });
    });
    HttpClient client;
    const Outcome outcome = run(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/cut").arg(server.serverPort()))));
    ASSERT_TRUE(outcome.failure) << "abrupt=" << abrupt << " body=" << outcome.response->body.size();
    EXPECT_EQ(outcome.failure->type(), Type::connectionError) << abrupt;
  }
}

TEST_F(HttpClientTest, NothingWithinTheLimitFailsAndTheLateAnswerIsDiscarded) {
  LateServer late(std::chrono::milliseconds(600));
  HttpClient client;
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/s?token=abc").arg(late.port()));
  const Outcome outcome = run(client.get(url, {.timeout = std::chrono::milliseconds(150)}));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->type(), Type::receiveTimeout);
  EXPECT_EQ(outcome.failure->timeout(), std::chrono::milliseconds(150));
  EXPECT_EQ(outcome.failure->url(), "http://127.0.0.1:" + std::to_string(late.port()) + "/s?***");
  // The server still answers; nothing is left to take it.
  korvel::testing::processEventsUntil([&] { return false; }, std::chrono::milliseconds(800));
  EXPECT_EQ(late.answered(), 0) << "the connection was closed before the answer";
}

TEST_F(HttpClientTest, CancellationEndsARequestUnderWayOrBeforeItStarts) {
  LateServer silent;
  HttpClient client;
  CancelToken token;
  QTimer::singleShot(50, [token]() mutable { token.cancel(); });
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
  const Outcome underWay = run(client.get(url, {.cancelToken = token}));
  ASSERT_TRUE(underWay.failure);
  EXPECT_EQ(underWay.failure->type(), Type::cancel);

  const Outcome before = run(client.get(local("/hello"), {.cancelToken = token}));
  ASSERT_TRUE(before.failure);
  EXPECT_EQ(before.failure->type(), Type::cancel);
  EXPECT_STREQ(before.failure->what(), "The request was cancelled");

  // A reason given with the cancel is the failure's message; a later cancel keeps the first.
  CancelToken named;
  named.cancel("the fetch ended");
  named.cancel("another reason");
  const Outcome withReason = run(client.get(local("/hello"), {.cancelToken = named}));
  ASSERT_TRUE(withReason.failure);
  EXPECT_STREQ(withReason.failure->what(), "the fetch ended");
}

// The caller of a request whose owner cancels it as it goes: the outcome is recorded, and the
// request's options (held by its frame) are kept alive through `held`.
QCoro::Task<> awaitCancelled(HttpClient& client, QUrl url, CancelToken token, std::shared_ptr<int> held,
                             std::optional<Outcome>& outcome) {
  HttpRequestOptions options{.cancelToken = token};
  options.onProgress = [held](std::int64_t, std::int64_t) {};
  held.reset();
  try {
    auto request = client.get(std::move(url), std::move(options));
    HttpResponse response = co_await std::move(request);
    outcome = Outcome{std::move(response), std::nullopt};
  } catch (const HttpClientException& e) {
    outcome = Outcome{std::nullopt, e};
  }
}

// An owner that goes cancels its requests and may leave no turn of the loop after it (the
// application ending): the request ends, and its frame with it, once the pending microtasks run.
TEST_F(HttpClientTest, ARequestCancelledWhileWaitingForItsAnswerEndsWithoutAnotherTurnOfTheLoop) {
  RawHttpServer silent({.end = RawAnswer::End::stayOpen});
  HttpClient client;
  CancelToken token;
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> frame = held;
  std::optional<Outcome> outcome;
  QCoro::Task<> caller = awaitCancelled(client, silent.url(), token, std::move(held), outcome);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return silent.requests() == 1; }, korvel::testing::kSafetyTimeout));
  ASSERT_FALSE(outcome);

  token.cancel("the owner went");
  async::drainMicrotasks();
  ASSERT_TRUE(outcome) << "the request still waits for its answer";
  EXPECT_FALSE(outcome->response);
  ASSERT_TRUE(outcome->failure);
  EXPECT_EQ(outcome->failure->type(), Type::cancel);
  EXPECT_STREQ(outcome->failure->what(), "the owner went");
  EXPECT_TRUE(frame.expired()) << "the request's frame is still held";
}

TEST_F(HttpClientTest, UntrustedCertificatesAreRefusedUnlessTheOverridesAcceptThem) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  SelfSignedTlsServer tls;
  const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(tls.port()));
  auto overrides = std::make_shared<FixedOverrides>();
  overrides->accept = true;
  setHttpOverrides(overrides);

  // A verifying client never asks, whatever the overrides would say.
  HttpClient verifying({.certificates = CertificatePolicy::verify});
  const Outcome refused = run(verifying.get(url));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->type(), Type::connectionError);
  EXPECT_EQ(overrides->certificateQuestions, 0);

  HttpClient asking({.certificates = CertificatePolicy::askOverrides});
  const Outcome accepted = run(asking.get(url));
  ASSERT_TRUE(accepted.response) << accepted.failure->what();
  EXPECT_EQ(accepted.response->body, "secret");
  EXPECT_GE(overrides->certificateQuestions, 1);

  overrides->accept = false;
  HttpClient askingAgain({.certificates = CertificatePolicy::askOverrides});
  EXPECT_TRUE(run(askingAgain.get(url)).failure);
  setHttpOverrides(nullptr);
  HttpClient withoutOverrides({.certificates = CertificatePolicy::askOverrides});
  EXPECT_TRUE(run(withoutOverrides.get(url)).failure);
}

TEST_F(HttpClientTest, HttpsGoesThroughTheProxysTunnelWithTheCertificatePolicyOfTheOrigin) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  SelfSignedTlsServer tls;
  TunnelProxy proxy;
  auto overrides = std::make_shared<FixedOverrides>();
  overrides->accept = true;
  overrides->directive = "PROXY 127.0.0.1:" + std::to_string(proxy.port());
  setHttpOverrides(overrides);
  const QUrl url(QStringLiteral("https://localhost:%1/").arg(tls.port()));

  HttpClient verifying;
  const Outcome refused = run(verifying.get(url));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->type(), Type::connectionError) << refused.failure->what();

  HttpClient asking({.certificates = CertificatePolicy::askOverrides});
  const Outcome accepted = run(asking.get(url));
  ASSERT_TRUE(accepted.response) << accepted.failure->what();
  EXPECT_EQ(accepted.response->body, "secret");
  // The certificate is the origin's, asked about by the origin's name, not the proxy's.
  EXPECT_EQ(overrides->askedHost, QStringLiteral("localhost"));
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1], "CONNECT localhost:" + std::to_string(tls.port()) + " HTTP/1.1");
}

// A direct https exchange looks its name up before it makes its TLS socket: a name that does not
// resolve fails as a failed lookup, as over http, and one that does is connected by that name.
TEST_F(HttpClientTest, ANameIsLookedUpBeforeItsConnection) {
  HttpClient client;
  for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
    const Outcome outcome = run(client.get(QUrl(scheme + QStringLiteral("://nowhere.invalid/x"))));
    ASSERT_TRUE(outcome.failure) << scheme.toStdString();
    EXPECT_EQ(outcome.failure->type(), Type::connectionError);
    EXPECT_TRUE(std::string_view(outcome.failure->what()).starts_with("Failed host lookup: 'nowhere.invalid' ("))
        << outcome.failure->what();
  }
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  SelfSignedTlsServer tls;
  auto overrides = std::make_shared<FixedOverrides>();
  overrides->accept = true;
  setHttpOverrides(overrides);
  HttpClient asking({.certificates = CertificatePolicy::askOverrides});
  const Outcome accepted = run(asking.get(QUrl(QStringLiteral("https://localhost:%1/").arg(tls.port()))));
  ASSERT_TRUE(accepted.response) << accepted.failure->what();
  EXPECT_EQ(accepted.response->body, "secret");
  EXPECT_EQ(overrides->askedHost, QStringLiteral("localhost"));
}

// The check before writing is asked once the connection is open (after the proxy's tunnel and the
// TLS handshake); refused, the request fails as cancelled and not one of its bytes is written.
TEST_F(HttpClientTest, ARequestRefusedJustBeforeItIsWrittenFailsAsCancelledWithNothingSent) {
  RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  TunnelProxy proxy;
  const std::string viaProxy = "PROXY 127.0.0.1:" + std::to_string(proxy.port());
  for (const bool tunnelled : {false, true}) {
    SCOPED_TRACE(tunnelled ? "through a tunnel" : "direct");
    HttpClient client({.findProxy = [&](const QUrl&) { return tunnelled ? viaProxy : std::string("DIRECT"); }});
    std::vector<QUrl> asked;
    std::size_t tunnelsWhenAsked = 0;
    const Outcome refused = run(client.send("POST", server.url("/write"), "a body",
                                            {.beforeWrite = [&](const QUrl& url) {
                                              asked.push_back(url);
                                              tunnelsWhenAsked = proxy.requests().size();
                                              return false;
                                            }}));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->type(), Type::cancel);
    EXPECT_STREQ(refused.failure->what(), "Request became invalid before transport dispatch");
    EXPECT_EQ(asked, std::vector<QUrl>{server.url("/write")});
    EXPECT_EQ(tunnelsWhenAsked, tunnelled ? 1u : 0u);
  }

  // A check that throws refuses too, and what it threw is the failure's inner.
  HttpClient client;
  const Outcome thrown = run(client.get(server.url("/read"), {.beforeWrite = [](const QUrl&) -> bool {
                                          throw std::runtime_error("no longer wanted");
                                        }}));
  ASSERT_TRUE(thrown.failure);
  EXPECT_EQ(thrown.failure->type(), Type::cancel);
  ASSERT_TRUE(thrown.failure->inner());
  EXPECT_THROW(std::rethrow_exception(thrown.failure->inner()), std::runtime_error);

  // Accepted, it goes out as usual; what the server read is that request alone.
  const Outcome accepted = run(client.get(server.url("/read"), {.beforeWrite = [](const QUrl&) { return true; }}));
  ASSERT_TRUE(accepted.response) << accepted.failure->what();
  ASSERT_EQ(server.heads().size(), 1u);
  EXPECT_TRUE(server.heads()[0].startsWith("GET /read HTTP/1.1\r\n"));
  EXPECT_EQ(server.received(), server.heads()[0].size() + 4);

  if (!QSslSocket::supportsSsl()) return;
  SelfSignedTlsServer tls;
  auto overrides = std::make_shared<FixedOverrides>();
  overrides->accept = true;
  setHttpOverrides(overrides);
  HttpClient asking({.certificates = CertificatePolicy::askOverrides});
  int questionsWhenAsked = -1;
  const Outcome afterHandshake = run(asking.get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(tls.port())),
                                                {.beforeWrite = [&](const QUrl&) {
                                                  questionsWhenAsked = overrides->certificateQuestions;
                                                  return false;
                                                }}));
  ASSERT_TRUE(afterHandshake.failure);
  EXPECT_EQ(afterHandshake.failure->type(), Type::cancel);
  EXPECT_GE(questionsWhenAsked, 1);
}

// What goes out: the method, the origin-form target, Host, the default headers then the
// request's own (a later one of the same name replacing the earlier, where it was set), the agent, the
// body's length, and no persistent connection.
TEST(HttpClientRequest, WritesTheRequestHeadInOrderAndRefusesFieldsThatWouldEndTheirLine) {
  RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", .end = RawAnswer::End::stayOpen});
  HttpClient client({.defaultHeaders = {{"X-One", "1"}, {"Accept", "a/b"}}, .userAgent = [] { return "agent/1"; }});
  const Outcome sent =
      run(client.send("PUT", server.url("/p%20q?a=1&b"), "body", {.headers = {{"X-Two", "2"}, {"accept", "c/d"}}}));
  ASSERT_TRUE(sent.response) << sent.failure->what();
  EXPECT_EQ(sent.response->body, "ok");
  ASSERT_EQ(server.heads().size(), 1u);
  EXPECT_EQ(server.heads()[0].toStdString(),
            "PUT /p%20q?a=1&b HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nX-One: 1\r\nX-Two: 2\r\naccept: c/d\r\nUser-Agent: agent/1\r\nAccept-Encoding: gzip, deflate"
                "\r\nContent-Length: 4\r\nConnection: close");

  const Headers malformed[] = {{{"X-Evil", "a\r\nInjected: 1"}}, {{"X-Evil", "a\nb"}}, {{"X Evil", "a"}}, {{"", "a"}}};
  for (const Headers& headers : malformed) {
    const Outcome refused = run(client.get(server.url(), {.headers = headers}));
    ASSERT_TRUE(refused.failure) << headers[0].first;
    EXPECT_EQ(refused.failure->type(), Type::unknown);
    const std::string_view text = refused.failure->what();
    EXPECT_TRUE(text.starts_with("The request's header \"")) << text;
  }
  const Outcome badMethod = run(client.send("GET / HTTP/1.1\r\nX:", server.url()));
  ASSERT_TRUE(badMethod.failure);
  EXPECT_STREQ(badMethod.failure->what(), "The request's method is no method");
  EXPECT_EQ(server.heads().size(), 1u) << "nothing more went out";

  // Credentials in the address go with it, as Basic authorization.
  QUrl withCredentials = server.url("/c");
  withCredentials.setUserInfo(QStringLiteral("u:p"));
  ASSERT_TRUE(run(client.get(withCredentials)).response);
  ASSERT_EQ(server.heads().size(), 2u);
  EXPECT_TRUE(server.heads()[1].contains("\r\nAuthorization: Basic dTpw\r\n")) << server.heads()[1].toStdString();
}

// Framings a sound server uses, each read to its end without waiting for a close.
TEST(HttpClientFraming, ReadsEachFramingToItsEnd) {
  struct Case {
    const char* name;
    QByteArray method;
    QByteArray answer;
    int status;
    QByteArray body;
  };
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const QByteArray gzip = gzipped("squeezed");
  const Case cases[] = {
      {"extensions and trailers", "GET",
       chunked + "4;name=value\r\nWiki\r\n5 ; quoted=\"a;b\"\r\npedia\r\n000\r\nExpires: never\r\nX-Sum: 9\r\n\r\n",
       200, "Wikipedia"},
      {"upper-case hex and leading zeros", "GET", chunked + "00A\r\n0123456789\r\n0\r\n\r\n", 200, "0123456789"},
      {"gzip over chunks", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" +
           QByteArray::number(gzip.size(), 16) + "\r\n" + gzip + "\r\n0\r\n\r\n",
       200, "squeezed"},
      {"chunked over a length", "GET",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200, "ok"},
      {"interim answers", "GET",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       200, "ok"},
      {"HEAD with a length", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 200, ""},
      {"no content", "GET", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"bare LF head", "GET", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server({.head = c.answer, .end = RawAnswer::End::stayOpen});
    HttpClient client;
    const Outcome outcome = run(client.send(c.method, server.url()));
    ASSERT_TRUE(outcome.response) << outcome.failure->what();
    EXPECT_EQ(outcome.response->status, c.status);
    EXPECT_EQ(outcome.response->body, c.body);
  }
}

class DownloadTest : public HttpClientTest {
 protected:
  QString target() const { return dir.filePath(QStringLiteral("pkg/update.bin")); }
  QString read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<absent>");
  }
  QStringList leftovers() const {
    return QDir(dir.filePath("pkg")).entryList(QDir::Files | QDir::Hidden);
  }
  void writeOld() {
    QDir().mkpath(dir.filePath("pkg"));
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  QTemporaryDir dir;
};

TEST_F(DownloadTest, TheTargetAppearsOnlyWhenCompleteAndVerified) {
  HttpClient client;
  QString verifiedPath;
  const Outcome done = run(client.download(local("/hello"), target(), {}, [&](QString path) -> QCoro::Task<void> {
    verifiedPath = path;
    EXPECT_EQ(read(path), "hello");
    co_return;
  }));
  ASSERT_TRUE(done.response) << done.failure->what();
  EXPECT_NE(verifiedPath, target());
  EXPECT_EQ(read(target()), "hello");
  EXPECT_EQ(leftovers(), QStringList{"update.bin"});
}

TEST_F(DownloadTest, ARefusedOrFailedDownloadLeavesTheTargetAsItWas) {
  writeOld();
  HttpClient client;
  EXPECT_THROW(runUntilComplete(client.download(local("/hello"), target(), {},
                                                [](QString) -> QCoro::Task<void> {
                                                  throw std::runtime_error("checksum mismatch");
                                                  co_return;
                                                })),
               std::runtime_error);
  EXPECT_TRUE(run(client.download(local("/big"), target(), {.maxBodyBytes = 1000})).failure);
  EXPECT_TRUE(run(client.download(local("/missing"), target())).failure);
  EXPECT_EQ(read(target()), "old");
  EXPECT_EQ(leftovers(), QStringList{"update.bin"});
}

TEST_F(DownloadTest, ReportsProgress) {
  HttpClient client;
  std::int64_t last = 0;
  std::int64_t total = 0;
  const Outcome done = run(client.download(local("/big"), target(),
                                           {.onProgress = [&](std::int64_t received, std::int64_t announced) {
                                             EXPECT_GE(received, last);
                                             last = received;
                                             total = announced;
                                           }}));
  ASSERT_TRUE(done.response);
  EXPECT_EQ(last, 100'000);
  EXPECT_EQ(total, 100'000);
}


// ---- any method, every status, redirects left to the caller, phase limits ----

class SendTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    server.route(QStringLiteral("/method"), [](const QHttpServerRequest& request) {
      return QHttpServerResponse(methodName(request) + ":" + request.body());
    });
    for (const auto& [path, code] : {std::pair{"/see-other", 303}, {"/temporary", 307}, {"/moved", 301}}) {
      server.route(QString::fromLatin1(path), [code] {
        QHttpServerResponse response(static_cast<QHttpServerResponder::StatusCode>(code));
        response.setHeader("Location", "/method");
        return response;
      });
    }
    server.route(QStringLiteral("/status/<arg>"), [](int code) {
      return QHttpServerResponse(QByteArray("application/json"), QByteArray("{\"message\":\"refused\"}"),
                                 static_cast<QHttpServerResponder::StatusCode>(code));
    });
    server.route(QStringLiteral("/locked"), [] {
      QHttpServerResponse response(QByteArray("text/plain"), QByteArray("sign in"),
                                   QHttpServerResponder::StatusCode::Unauthorized);
      response.setHeader("WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\"");
      return response;
    });
  }

  static QByteArray methodName(const QHttpServerRequest& request) {
    switch (request.method()) {
      case QHttpServerRequest::Method::Get: return "GET";
      case QHttpServerRequest::Method::Put: return "PUT";
      case QHttpServerRequest::Method::Post: return "POST";
      case QHttpServerRequest::Method::Options: return "OPTIONS";
      default: return "OTHER";
    }
  }

  static bool every(int) { return true; }
};

TEST_F(SendTest, SendsTheMethodAndBodyAndFollowsRedirectsAsEachCodeSays) {
  HttpClient client;
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const char* expected;
  };
  for (const Case& c : {Case{"PUT", "/method", "bytes", "PUT:bytes"}, Case{"OPTIONS", "/method", "", "OPTIONS:"},
                        Case{"PUT", "/temporary", "kept", "PUT:kept"}, Case{"PUT", "/see-other", "dropped", "GET:"},
                        Case{"POST", "/moved", "dropped", "GET:"}, Case{"PUT", "/moved", "kept", "PUT:kept"}}) {
    const Outcome outcome = run(client.send(c.method, local(QString::fromLatin1(c.path)), c.body));
    ASSERT_TRUE(outcome.response) << c.method << " " << c.path << ": " << outcome.failure->what();
    EXPECT_EQ(outcome.response->body, c.expected) << c.method << " " << c.path;
  }
}

TEST_F(SendTest, EveryStatusAndEveryRedirectComesBackWhenTheCallerAsks) {
  HttpClient client;
  const Outcome locked = run(client.send("GET", local("/locked"), {}, {.validateStatus = every}));
  ASSERT_TRUE(locked.response) << locked.failure->what();
  EXPECT_EQ(locked.response->status, 401);
  EXPECT_EQ(locked.response->reasonPhrase, "Unauthorized");
  EXPECT_EQ(locked.response->header("www-authenticate"), "Digest realm=\"r\", nonce=\"n\"");
  EXPECT_EQ(locked.response->body, "sign in");

  const Outcome redirect =
      run(client.send("PUT", local("/temporary"), "x", {.followRedirects = false, .validateStatus = every}));
  ASSERT_TRUE(redirect.response) << redirect.failure->what();
  EXPECT_EQ(redirect.response->status, 307);
  EXPECT_EQ(redirect.response->header("location"), "/method");

  // Each status Qt files under an error of its own comes back with its body.
  for (const int code : {400, 403, 404, 405, 409, 422, 429, 500, 501, 502, 503, 504}) {
    const Outcome answered = run(client.send("POST", local(QStringLiteral("/status/%1").arg(code)), "{}",
                                             {.validateStatus = every}));
    ASSERT_TRUE(answered.response) << code << ": " << answered.failure->what();
    EXPECT_EQ(answered.response->status, code);
    EXPECT_EQ(answered.response->body, "{\"message\":\"refused\"}") << code;
  }

  // Without a status check of the caller's, both stay failures.
  EXPECT_EQ(run(client.send("GET", local("/locked"))).failure->status(), 401);
  EXPECT_EQ(run(client.send("GET", local("/temporary"), {}, {.followRedirects = false})).failure->status(), 307);
}

// Accepts connections and never reads from them, so a large request stalls once the buffers are full.
class StalledReader {
 public:
  StalledReader() {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) socket->setReadBufferSize(4096);
    });
  }
  quint16 port() const { return _server.serverPort(); }

 private:
  QTcpServer _server;
};

TEST_F(SendTest, EachPhaseFailsWithItsOwnLimit) {
  using std::chrono::milliseconds;
  LateServer silent;
  StalledReader stalled;
  HttpClient client;
  {
    const Outcome outcome = run(client.send("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port())), {},
                                            {.connectTimeout = milliseconds(10'000), .receiveTimeout = milliseconds(150)}));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->type(), Type::receiveTimeout);
    EXPECT_EQ(outcome.failure->timeout(), milliseconds(150));
  }
  {
    // Far more than the socket buffers of both ends take.
    const QByteArray body(64 << 20, 'b');
    const Outcome outcome = run(client.send("PUT", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(stalled.port())), body,
                                            {.sendTimeout = milliseconds(300), .receiveTimeout = milliseconds(10'000)}));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->type(), Type::sendTimeout) << outcome.failure->what();
  }
  if (QSslSocket::supportsSsl()) {
    // The TLS handshake never gets an answer: no connection.
    const Outcome outcome = run(client.send("GET", QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.port())), {},
                                            {.connectTimeout = milliseconds(150), .receiveTimeout = milliseconds(10'000)}));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->type(), Type::connectionTimeout) << outcome.failure->what();
  }
  // Within all three limits nothing fails.
  const Outcome fine = run(client.send("PUT", local("/method"), "ok",
                                       {.connectTimeout = milliseconds(10'000), .sendTimeout = milliseconds(10'000),
                                        .receiveTimeout = milliseconds(10'000)}));
  ASSERT_TRUE(fine.response) << fine.failure->what();
  EXPECT_EQ(fine.response->body, "PUT:ok");
}

// ---- broken and hostile servers ----

// Each answer fails with what happened, through a GET and through a download over a file that
// must survive it: the file stays as it was and nothing is left beside it.
TEST_F(DownloadTest, EveryHostileAnswerFailsWithWhatHappenedAndStoresNothing) {
  using std::chrono::milliseconds;
  struct Case {
    HostileKind kind;
    Type type;
    // The start of the failure's text.
    std::string text;
    std::optional<milliseconds> timeout;
  };
  const std::string tooLarge = "The response is larger than its limit of 1048576 bytes";
  const Case cases[] = {
      {HostileKind::shortBody, Type::connectionError, "The connection closed after 10 of 1000 bytes of the body"},
      {HostileKind::shortGzipBody, Type::connectionError, "The connection closed after "},
      {HostileKind::corruptGzip, Type::unknown, "The gzip body is corrupt ("},
      {HostileKind::unendedGzip, Type::unknown, "The gzip body ends before its end"},
      {HostileKind::closedMidBody, Type::connectionError, "The connection closed after "},
      {HostileKind::closedBeforeAnswer, Type::connectionError, "Connection closed"},
      {HostileKind::chunkSizeNoNumber, Type::unknown,
       "The response's chunked body is malformed: the chunk size line \"zz\" is no hex number"},
      {HostileKind::chunkSizeNoNumberLater, Type::unknown,
       "The response's chunked body is malformed: the chunk size line \"next\" is no hex number"},
      {HostileKind::chunkWithoutCrlf, Type::unknown,
       "The response's chunked body is malformed: the data of a chunk of 5 bytes is not followed by CRLF"},
      {HostileKind::chunkLongerThanSize, Type::unknown,
       "The response's chunked body is malformed: the data of a chunk of 5 bytes is not followed by CRLF"},
      {HostileKind::closedBeforeLastChunk, Type::connectionError,
       "The connection closed after 11 bytes of the body, before its last chunk"},
      {HostileKind::oversizedChunkSizeLine, Type::unknown,
       "The response's chunked body is malformed: a chunk size line is longer than 4096 bytes"},
      {HostileKind::endlessChunks, Type::unknown, tooLarge},
      {HostileKind::endlessUnsized, Type::unknown, tooLarge},
      {HostileKind::hugeLength, Type::unknown, tooLarge},
      {HostileKind::overflowingLength, Type::unknown, "The response's Content-Length is no length: 99999999999999999999999"},
      {HostileKind::slowDrip, Type::receiveTimeout, "No complete response within 300 ms", milliseconds(300)},
      {HostileKind::redirectLoop, Type::unknown, "Too many redirects (more than 3)"},
  };
  writeOld();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    RawHttpServer server(hostileAnswer(c.kind));
    HttpClient client({.maxRedirects = 3});
    const HttpRequestOptions options{.maxBodyBytes = 1 << 20, .timeout = c.timeout};
    for (const bool download : {false, true}) {
      const Outcome outcome =
          run(download ? client.download(server.url("/loop"), target(), options) : client.get(server.url("/loop"), options));
      ASSERT_TRUE(outcome.failure) << "download=" << download << " body=" << outcome.response->body.size();
      EXPECT_EQ(outcome.failure->type(), c.type) << outcome.failure->what();
      EXPECT_TRUE(std::string_view(outcome.failure->what()).starts_with(c.text)) << outcome.failure->what();
    }
    EXPECT_EQ(read(target()), "old");
    EXPECT_EQ(leftovers(), QStringList{"update.bin"});
  }

  // An empty body is a body: the failure, if any, is the caller's to name.
  RawHttpServer empty(hostileAnswer(HostileKind::emptyBody));
  HttpClient client;
  const Outcome outcome = run(client.get(empty.url()));
  ASSERT_TRUE(outcome.response) << outcome.failure->what();
  EXPECT_EQ(outcome.response->status, 200);
  EXPECT_TRUE(outcome.response->body.isEmpty());
}

// A body that comes faster than the client takes it waits in the server, not in the client:
// past its limit the client reads no more, so the server sends little beyond the socket
// buffers. The first progress call holds the event loop, as a slow build or a busy machine
// would; Qt would meanwhile go on reading the socket into memory without end.
TEST(HttpClientFlood, AnEndlessBodyWaitsInTheServerWhileTheClientIsBusy) {
  for (const bool relayed : {false, true}) {
    SCOPED_TRACE(relayed ? "on the network thread" : "on the event loop");
    FloodServer flood;
    HttpClient client({.connectOnNetworkThread = relayed});
    bool held = false;
    const Outcome outcome =
        run(client.get(flood.url(), {.maxBodyBytes = 1 << 20, .onProgress = [&](std::int64_t, std::int64_t) {
                                       if (!std::exchange(held, true)) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                       }
                                     }}));
    ASSERT_TRUE(outcome.failure);
    EXPECT_STREQ(outcome.failure->what(), "The response is larger than its limit of 1048576 bytes");
    // The limit, what the network side holds ahead, Qt's buffer and the buffers of both
    // sockets, which may grow to 32 MiB.
    EXPECT_LT(flood.sent(), 64 << 20);
  }
}

// ---- connections on the network thread ----

// What a request came to, as two clients can be compared on it.
struct Seen {
  std::optional<int> status;
  QByteArray body;
  std::optional<Type> failure;
  std::string message;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "status " << seen.status.value_or(0) << ", " << seen.body.size() << " bytes, failure "
             << (seen.failure ? int(*seen.failure) : -1) << " \"" << seen.message << "\"";
}

Seen seen(const Outcome& outcome) {
  if (outcome.response) return {.status = outcome.response->status, .body = outcome.response->body};
  return {.failure = outcome.failure->type(), .message = outcome.failure->what()};
}

TEST(HttpClientOnNetworkThread, EachAnswerEndsAsOnTheEventLoop) {
  struct Case {
    const char* name;
    // Served from the event loop, or (when empty) `threaded` from a thread of its own.
    std::optional<RawAnswer> raw;
    std::string threaded;
    std::int64_t maxBodyBytes = kDefaultMaxBodyBytes;
    // The first piece taken holds this thread up, so that the network side runs ahead.
    bool slowTaker = false;
  };
  const std::string mebibyte(1 << 20, 'm');
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<Case> cases = {
      {"a body with its length", RawAnswer{.head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}},
      {"chunks with extensions and trailers",
       RawAnswer{.head = QByteArray::fromStdString(chunked) + "4;name=value\r\nWiki\r\n5\r\npedia\r\n0\r\nX: 1\r\n\r\n"}},
      {"an error status", RawAnswer{.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}},
      {"a gzip body", RawAnswer{.head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                        QByteArray::number(gzipped(QByteArray(50'000, 'g')).size()) + "\r\n\r\n" +
                                        gzipped(QByteArray(50'000, 'g'))}},
      {"a body over its limit", RawAnswer{.head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}, {}, 4},
      {"a cut body", hostileAnswer(HostileKind::shortBody)},
      {"a corrupt gzip body", hostileAnswer(HostileKind::corruptGzip)},
      {"no answer before the close", hostileAnswer(HostileKind::closedBeforeAnswer)},
      {"chunk data without its CRLF", hostileAnswer(HostileKind::chunkWithoutCrlf)},
      {"a close before the last chunk", hostileAnswer(HostileKind::closedBeforeLastChunk)},
      {"a redirect loop", hostileAnswer(HostileKind::redirectLoop)},
      {"endless chunks over the limit", hostileAnswer(HostileKind::endlessChunks), {}, 1 << 20},
      {"a MiB with its length taken slowly", std::nullopt,
       "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + mebibyte, kDefaultMaxBodyBytes, true},
      {"a MiB up to the close taken slowly", std::nullopt, "HTTP/1.1 200 OK\r\n\r\n" + mebibyte,
       kDefaultMaxBodyBytes, true},
      {"a MiB of the two announced taken slowly", std::nullopt,
       "HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n" + mebibyte, kDefaultMaxBodyBytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<RawHttpServer> raw;
    std::optional<ThreadedServer> threaded;
    if (c.raw) raw.emplace(*c.raw);
    else threaded.emplace(c.threaded);
    const QUrl url = raw ? raw->url() : threaded->url();
    std::optional<Seen> here;
    for (const bool relayed : {false, true}) {
      HttpClient client({.connectOnNetworkThread = relayed});
      bool held = false;
      HttpRequestOptions options{.maxBodyBytes = c.maxBodyBytes};
      if (c.slowTaker) {
        options.onProgress = [&](std::int64_t, std::int64_t) {
          if (!std::exchange(held, true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
      }
      const Seen outcome = seen(run(client.get(url, std::move(options))));
      if (!relayed) here = outcome;
      else EXPECT_EQ(outcome, *here);
    }
  }
}

TEST(HttpClientOnNetworkThread, TheExchangeGoesOnWhileThisThreadIsBusyAndItsCallbacksRunHere) {
  ThreadedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  HttpClient client({.connectOnNetworkThread = true});
  std::vector<QThread*> ranOn;
  const auto note = [&](std::int64_t, std::int64_t) { ranOn.push_back(QThread::currentThread()); };
  korvel::testing::TaskProbe<HttpResponse> probe(client.get(server.url(), {.onProgress = note}));
  // No turn of this thread's loop: the request is read and answered all the same.
  const auto end = std::chrono::steady_clock::now() + korvel::testing::kSafetyTimeout;
  while (server.requests() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server.requests(), 1);
  EXPECT_FALSE(probe.done()) << "handed over without a turn of the loop";
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return probe.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(probe.get().body, "ok");
  EXPECT_EQ(ranOn, std::vector<QThread*>{QThread::currentThread()});

  // A check before the write runs here too, with the connection open: refused, nothing goes out.
  QThread* checkedOn = nullptr;
  const Outcome refused = run(client.get(server.url(), {.beforeWrite = [&](const QUrl&) {
                                           checkedOn = QThread::currentThread();
                                           return false;
                                         }}));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->type(), Type::cancel);
  EXPECT_STREQ(refused.failure->what(), "Request became invalid before transport dispatch");
  EXPECT_EQ(checkedOn, QThread::currentThread());
  const Outcome thrown = run(client.get(server.url(), {.beforeWrite = [](const QUrl&) -> bool {
                                          throw std::runtime_error("no longer wanted");
                                        }}));
  ASSERT_TRUE(thrown.failure);
  ASSERT_TRUE(thrown.failure->inner());
  EXPECT_THROW(std::rethrow_exception(thrown.failure->inner()), std::runtime_error);
  EXPECT_EQ(server.requests(), 1);
}

TEST(HttpClientOnNetworkThread, CancelsAndLimitsEndTheExchangeThere) {
  LateServer silent;
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
  HttpClient client({.connectOnNetworkThread = true});
  CancelToken token;
  QTimer::singleShot(50, [token]() mutable { token.cancel("the owner went"); });
  const Outcome cancelled = run(client.get(url, {.cancelToken = token}));
  ASSERT_TRUE(cancelled.failure);
  EXPECT_EQ(cancelled.failure->type(), Type::cancel);
  EXPECT_STREQ(cancelled.failure->what(), "the owner went");

  const Outcome silence = run(client.get(url, {.receiveTimeout = std::chrono::milliseconds(100)}));
  ASSERT_TRUE(silence.failure);
  EXPECT_EQ(silence.failure->type(), Type::receiveTimeout);
  const Outcome whole = run(client.get(url, {.timeout = std::chrono::milliseconds(100)}));
  ASSERT_TRUE(whole.failure);
  EXPECT_EQ(whole.failure->type(), Type::receiveTimeout);

  // Nothing listens: the connection's failure comes back as it is.
  quint16 closedPort = 0;
  {
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    closedPort = gone.serverPort();
  }
  const Outcome refused = run(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->type(), Type::connectionError);
}

}  // namespace
}  // namespace korvel::http
