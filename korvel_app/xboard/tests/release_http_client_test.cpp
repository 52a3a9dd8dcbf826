#include "korvel_app/xboard/util/release_http_client.h"

#include <memory>
#include <string>
#include <vector>

#include <QSslSocket>
#include <gtest/gtest.h>

#include "platform/http/http_error.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::RawAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::runUntilComplete;

struct TrustingOverrides : http::HttpOverrides {
  std::string directive = "DIRECT";
  int certificateQuestions = 0;
  std::string findProxy(const QUrl&) override { return directive; }
  bool acceptUntrustedCertificate(const QSslCertificate&, const QString&, int) override {
    ++certificateQuestions;
    return true;
  }
};

struct ReleaseClient : ::testing::Test {
  void TearDown() override { http::setHttpOverrides(nullptr); }
  ReleaseHttpClient release = createReleaseHttpClient(5s);

  http::HttpResponse get(const QUrl& url) { return runUntilComplete(release.client->get(url, release.requestOptions())); }
};

RawAnswer redirectTo(const QUrl& next) {
  return {.head = "HTTP/1.1 302 Found\r\nLocation: " + next.toEncoded() + "\r\nContent-Length: 0\r\n\r\n"};
}

TEST_F(ReleaseClient, FollowsTenRedirectsButNotAnEleventh) {
  RawHttpServer last({.head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
  // hops[i] sends on to hops[i + 1], the last of them to `last`.
  std::vector<std::unique_ptr<RawHttpServer>> hops(11);
  QUrl next = last.url(QStringLiteral("/end"));
  for (int i = 10; i >= 0; --i) {
    hops[static_cast<std::size_t>(i)] = std::make_unique<RawHttpServer>(redirectTo(next));
    next = hops[static_cast<std::size_t>(i)]->url(QStringLiteral("/hop"));
  }
  EXPECT_EQ(get(hops[1]->url(QStringLiteral("/hop"))).body, "done");
  EXPECT_THROW(get(hops[0]->url(QStringLiteral("/hop"))), http::HttpClientException);
}

TEST_F(ReleaseClient, SendsItsUserAgentOnAConnectionOfItsOwn) {
  RawHttpServer server({.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"});
  // Any status is an answer for the caller to judge.
  EXPECT_EQ(get(server.url(QStringLiteral("/a"))).status, 404);
  get(server.url(QStringLiteral("/b")));
  ASSERT_EQ(server.heads().size(), 2u);
  for (const QByteArray& head : server.heads()) {
    EXPECT_TRUE(head.contains(QByteArray("User-Agent: ") + kReleaseUserAgent)) << head.toStdString();
    EXPECT_TRUE(head.toLower().contains("connection: close")) << head.toStdString();
  }
}

TEST_F(ReleaseClient, GoesThroughTheOverridesProxyButNeverAcceptsAnUntrustedCertificate) {
  auto overrides = std::make_shared<TrustingOverrides>();
  korvel::testing::TunnelProxy proxy;
  overrides->directive = "PROXY 127.0.0.1:" + std::to_string(proxy.port());
  http::setHttpOverrides(overrides);
  RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  EXPECT_EQ(get(server.url()).body, "ok");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].rfind("CONNECT 127.0.0.1:" + std::to_string(server.port()), 0), 0u);

  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  overrides->directive = "DIRECT";
  korvel::testing::SelfSignedTlsServer tls;
  EXPECT_THROW(get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(tls.port()))), http::HttpClientException);
  EXPECT_EQ(overrides->certificateQuestions, 0);
}

TEST_F(ReleaseClient, ASilentServerFailsAfterTheClientsTimeOut) {
  ReleaseHttpClient quick = createReleaseHttpClient(200ms);
  RawHttpServer silent({.head = {}, .end = RawAnswer::End::stayOpen});
  try {
    runUntilComplete(quick.client->get(silent.url(), quick.requestOptions()));
    ADD_FAILURE() << "no failure";
  } catch (const http::HttpClientException& e) {
    EXPECT_EQ(e.type(), http::HttpClientErrorType::receiveTimeout);
    EXPECT_EQ(e.timeout(), 200ms);
  }
}

}  // namespace
}  // namespace korvel::xboard
