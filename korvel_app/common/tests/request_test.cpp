#include "korvel_app/common/request.h"

#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslSocket>
#include <stdexcept>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/config.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/self_signed.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using http::HttpClientException;
using korvel::testing::runUntilComplete;

HttpStateReader readerOf(const HttpRoutingState& state) {
  return [state] { return state; };
}

TEST(KorvelHttpOverrides, TheProxyRule) {
  const HttpRoutingState running{.started = true, .mixedPort = 7890};
  struct Case {
    const char* name;
    HttpRoutingState state;
    const char* url;
    std::string directive;
  };
  models::AuthenticationProps noUser;
  noUser.enable = true;
  const Case cases[] = {
      {"127.0.0.1 is direct while the proxy runs", running, "http://127.0.0.1:9090/x", "DIRECT"},
      {"localhost goes through the core", running, "http://localhost:9090/x", "PROXY localhost:7890"},
      {"other loopback forms too", running, "http://[::1]:9090/x", "PROXY localhost:7890"},
      {"a remote host goes through the core", running, "https://sub.example.com/s", "PROXY localhost:7890"},
      {"not started", {.mixedPort = 7890}, "https://sub.example.com/s", "DIRECT"},
      {"started but suspended", {.started = true, .suspended = true, .mixedPort = 7890}, "https://sub.example.com/s",
       "DIRECT"},
      {"with credentials", {.started = true, .mixedPort = 7891, .credentials = {"me:p@ss"}}, "https://e.com/",
       "PROXY me:p@ss@localhost:7891"},
      {"authentication on without a user name", {.started = true, .mixedPort = 7890, .credentials = noUser.credentials()},
       "https://e.com/", "PROXY localhost:7890"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorvelHttpOverrides::findProxyFor(readerOf(c.state), QUrl(QString::fromUtf8(c.url))), c.directive)
        << c.name;
  }
}

TEST(KorvelHttpOverrides, AnUntrustedCertificateIsAcceptedOnlyWithTheCheckOff) {
  testing::LogCapture log;
  const QSslCertificate certificate = korvel::testing::makeSelfSigned().certificate;
  EXPECT_FALSE(KorvelHttpOverrides::onBadCertificate(readerOf({.checkCertificate = true}), certificate, "h.example", 443));
  EXPECT_TRUE(KorvelHttpOverrides::onBadCertificate(readerOf({.checkCertificate = false}), certificate, "h.example", 8443));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].text.find("untrusted certificate for h.example:443 issued by 127.0.0.1, check: true"),
            std::string::npos) << lines[0].text;
  EXPECT_NE(lines[1].text.find("h.example:8443 issued by 127.0.0.1, check: false"), std::string::npos);
  EXPECT_EQ(lines[0].level, LogLevel::warning);
}

// ---- the request helper against servers on this machine ----

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route(QStringLiteral("/sub"), [](const QHttpServerRequest& request) {
      QHttpServerResponse response(QByteArray("authorization=") + request.value("Authorization") +
                                   " agent=" + request.value("User-Agent") + " path=" + request.url().path().toUtf8());
      response.setHeader("subscription-userinfo", "upload=1; download=2; total=3; expire=4");
      return response;
    });
    // Redirects within the origin, and to the other name of loopback: another host.
    server.route(QStringLiteral("/back"), [] {
      QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
      response.setHeader("Location", "/sub");
      return response;
    });
    server.route(QStringLiteral("/away"), [this] {
      QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
      response.setHeader("Location", QStringLiteral("http://localhost:%1/sub").arg(port).toUtf8());
      return response;
    });
    server.route(QStringLiteral("/big"), [] { return QHttpServerResponse(QByteArray(5 << 20, 'x')); });
    server.route(QStringLiteral("/text"), [] { return QHttpServerResponse(QByteArray("caf\xc3\xa9 \xff")); });
    port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
  }
  void TearDown() override { http::setHttpOverrides(nullptr); }

  std::string local(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port) + path;
  }

  QHttpServer server;
  quint16 port = 0;
};

TEST_F(RequestTest, RoutesByTheStateOfEachRequest) {
  korvel::testing::FakeProxy proxy;
  proxy.requireCredentials("me", "p@ss");
  HttpRoutingState state{.started = true, .mixedPort = proxy.port(), .credentials = {"me:p@ss"}, .userAgent = "Vornix/v1"};
  Request helper;
  helper.setReader([&state] { return state; });
  EXPECT_THROW(helper.setReader([&state] { return state; }), std::logic_error);

  EXPECT_EQ(runUntilComplete(helper.getFileResponseForUrl(local("/sub", "localhost"))).body, "via proxy");
  EXPECT_TRUE(runUntilComplete(helper.getFileResponseForUrl(local("/sub"))).body.startsWith("authorization= "));
  state.suspended = true;
  EXPECT_NE(runUntilComplete(helper.getFileResponseForUrl(local("/sub", "localhost"))).body, "via proxy");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(RequestTest, CredentialsOfTheUrlBecomeABasicHeaderAndTheAgentIsTheApplications) {
  Request helper;
  helper.setReader([] { return HttpRoutingState{.userAgent = "Vornix/v1 clash-verge Platform/macos"}; });
  const http::HttpResponse response =
      runUntilComplete(helper.getFileResponseForUrl("http://me@mail.com:p%40ss@127.0.0.1:" + std::to_string(port) + "/sub"));
  EXPECT_EQ(response.body, "authorization=Basic " + QByteArray("me@mail.com:p@ss").toBase64() +
                               " agent=Vornix/v1 clash-verge Platform/macos path=/sub");
  EXPECT_EQ(subscriptionInfoFromHeader(response.header("subscription-userinfo")),
            (models::SubscriptionInfo{.upload = 1, .download = 2, .total = 3, .expire = 4}));
}

TEST_F(RequestTest, TheUrlsCredentialsFollowARedirectOnlyOnTheirHost) {
  Request helper;
  const std::string credentials = "http://me:p%40ss@127.0.0.1:" + std::to_string(port);
  const QByteArray basic = "authorization=Basic " + QByteArray("me:p@ss").toBase64() + " ";
  EXPECT_TRUE(runUntilComplete(helper.getTextResponseForUrl(credentials + "/back")).body.startsWith(basic));
  const http::HttpResponse away = runUntilComplete(helper.getTextResponseForUrl(credentials + "/away"));
  EXPECT_TRUE(away.body.startsWith("authorization= ")) << away.body.toStdString();
  EXPECT_TRUE(away.body.endsWith(" path=/sub")) << away.body.toStdString();
  EXPECT_EQ(away.url.host().toStdString(), "localhost");
  EXPECT_TRUE(away.url.userInfo().isEmpty());
}

TEST_F(RequestTest, ABodyOverTheLimitOfItsUseFails) {
  Request helper;
  EXPECT_EQ(runUntilComplete(helper.getFileResponseForUrl(local("/big"), DownloadUse::subscription)).body.size(), 5 << 20);
  EXPECT_THROW(runUntilComplete(helper.getFileResponseForUrl(local("/big"), DownloadUse::icon)), HttpClientException);
}

TEST_F(RequestTest, TextIsUtf8WithMalformedBytesReplaced) {
  Request helper;
  EXPECT_EQ(runUntilComplete(helper.getTextResponseForUrl(local("/text"))).body, "caf\xc3\xa9 \xef\xbf\xbd");
}

TEST_F(RequestTest, NothingForTheLimitFailsWithAReceiveTimeoutLoggedWithoutTheToken) {
  korvel::testing::LateServer silent;
  testing::LogCapture log;
  Request helper({.getTimeout = std::chrono::milliseconds(150)});
  const std::string url = "http://u:pw@127.0.0.1:" + std::to_string(silent.port()) + "/s?token=abc";
  try {
    runUntilComplete(helper.getFileResponseForUrl(url));
    FAIL() << "no failure";
  } catch (const HttpClientException& e) {
    EXPECT_EQ(e.type(), http::HttpClientErrorType::receiveTimeout);
    EXPECT_EQ(e.timeout(), std::chrono::milliseconds(150));
    EXPECT_EQ(e.url(), "http://127.0.0.1:" + std::to_string(silent.port()) + "/s?***");
  }
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("getFileResponseForUrl error HttpClientException(receive_timeout"), std::string::npos)
      << lines[0].text;
  EXPECT_EQ(lines[0].text.find("abc"), std::string::npos) << lines[0].text;
  EXPECT_EQ(lines[0].text.find("pw"), std::string::npos) << lines[0].text;
}

TEST_F(RequestTest, UserContentFollowsTheCertificateSettingAndReleasesNever) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  testing::LogCapture log;
  korvel::testing::SelfSignedTlsServer tls;
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/";
  HttpRoutingState state{.checkCertificate = true};
  http::setHttpOverrides(std::make_shared<KorvelHttpOverrides>([&state] { return state; }));
  Request helper;
  EXPECT_THROW(runUntilComplete(helper.getFileResponseForUrl(url)), HttpClientException);
  auto browser = helper.browserClient().get(QUrl(QString::fromStdString(url)));
  state.checkCertificate = false;
  EXPECT_EQ(runUntilComplete(helper.getFileResponseForUrl(url)).body, "secret");
  // Still refused with the check off: the update feed and release downloads.
  EXPECT_THROW(runUntilComplete(std::move(browser)), HttpClientException);
  EXPECT_THROW(runUntilComplete(helper.releaseClient().get(QUrl(QString::fromStdString(url)))), HttpClientException);
}

// ---- URLs and headers ----

TEST(ParseWebUrl, IsLenientAboutUserInformationOnly) {
  const std::pair<const char*, std::optional<const char*>> cases[] = {
      {"https://sub.example.com/s?t=1", "https://sub.example.com/s?t=1"},
      {"http://me@mail.com:pw@host.example/x", "http://me%40mail.com:pw@host.example/x"},
      {"ftp://files.example/a", "ftp://files.example/a"},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:me@example.com", std::nullopt},
      {"https://", std::nullopt},
      {"not a url", std::nullopt},
      {"http://a@b@/x", std::nullopt},
  };
  for (const auto& [text, parsed] : cases) {
    const auto url = parseWebUrl(text);
    EXPECT_EQ(url ? std::optional<std::string>(url->toEncoded().toStdString()) : std::nullopt,
              parsed ? std::optional<std::string>(*parsed) : std::nullopt)
        << text;
    EXPECT_EQ(isUrl(text), parsed.has_value()) << text;
  }
}

TEST(CredentialsFromUrl, SplitsDecodesAndStrips) {
  EXPECT_EQ(detail::decodeUserInfo("p%40ss"), "p@ss");
  EXPECT_EQ(detail::decodeUserInfo("100%"), "100%");
  EXPECT_EQ(detail::decodeUserInfo("bad%zzescape"), "bad%zzescape");
  EXPECT_EQ(detail::decodeUserInfo("%ff"), "%ff") << "not UTF-8";

  const auto plain = detail::credentialsFromUrl("https://host.example/s");
  EXPECT_TRUE(plain.headers.empty());
  EXPECT_EQ(plain.url, QUrl("https://host.example/s"));

  const auto escaped = detail::credentialsFromUrl("https://user:p%40ss@host.example/s");
  ASSERT_EQ(escaped.headers.size(), 1u);
  EXPECT_EQ(escaped.headers[0].first, "authorization");
  EXPECT_EQ(escaped.headers[0].second, "Basic " + QByteArray("user:p@ss").toBase64().toStdString());
  EXPECT_EQ(escaped.url, QUrl("https://host.example/s"));

  EXPECT_THROW(detail::credentialsFromUrl("http://exa mple.com/"), std::invalid_argument);
}

TEST(ContentDispositionFileName, PrefersTheDecodedExtendedName) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"attachment", std::nullopt},
      {"attachment; filename=\"plain.yaml\"; filename*=UTF-8''my%20sub.yaml", "my sub.yaml"},
      {"attachment; filename*=UTF-8''%E6%9C%BA%E5%9C%BA", "\xe6\x9c\xba\xe5\x9c\xba"},
      {"attachment; filename*=my%20sub.yaml; filename=plain.yaml", "plain.yaml"},
      {"attachment; filename=\"a; b.yaml\"", "a; b.yaml"},
      {"attachment; FILENAME=upper.yaml", "upper.yaml"},
  };
  for (const auto& [header, name] : cases) EXPECT_EQ(contentDispositionFileName(header), name) << header.value_or("none");
  EXPECT_THROW(contentDispositionFileName("attachment; filename*=UTF-8''bad%zz"), std::invalid_argument);
}

TEST(SubscriptionInfoFromHeader, SkipsWhatItCannotRead) {
  using Info = models::SubscriptionInfo;
  const std::pair<std::optional<std::string>, Info> cases[] = {
      {std::nullopt, {}},
      {"upload=10; download=20; total=2.5e2", {.upload = 10, .download = 20, .total = 250}},
      {" UPLOAD = 5 ;Download=x; expire=1700000000; other=9", {.upload = 5, .expire = 1700000000}},
      {"total=1; total=2; novalue; =3", {.total = 2}},
      {"download=-7.9; upload=inf; total=1e300", {.download = -7}},
  };
  for (const auto& [header, info] : cases) EXPECT_EQ(subscriptionInfoFromHeader(header), info) << header.value_or("none");
}

TEST(RedirectProbeStatus, CountsBelow400) {
  EXPECT_FALSE(isRedirectProbeStatusValid(std::nullopt));
  EXPECT_TRUE(isRedirectProbeStatusValid(302));
  EXPECT_FALSE(isRedirectProbeStatusValid(400));
}

}  // namespace
}  // namespace korvel::common
