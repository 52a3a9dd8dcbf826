#include "korvel_app/common/network_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "korvel_app/core/desktop/transport.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/core/desktop/model.h"
#include "korvel_app/core/method.h"
#include "platform/async/timeout.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/self_signed.h"
#include "platform/prefs/prefs_store.h"
#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using core::CoreMethodException;
using core::DesktopCoreFailure;
using core::DesktopCorePhase;
using http::HttpClientException;
using http::SocketError;
using http::TlsError;
using http::HttpProtocolError;
using korvel::testing::makeSelfSigned;
using korvel::testing::SelfSigned;
using korvel::testing::processEventsUntil;
using Kind = Failure::Kind;

// A failure as the core reports it: its error object, code and all, comes over the wire.
std::exception_ptr coreError(const std::string& code, const std::string& message, Json details = nullptr) {
  return std::make_exception_ptr(CoreMethodException(
      core::CoreMethodError{.code = code, .message = message, .details = AnyValue(std::move(details))}));
}

std::exception_ptr httpError(HttpClientException::Type type, const std::string& message = "",
                             std::optional<int> status = std::nullopt, std::exception_ptr inner = nullptr) {
  return std::make_exception_ptr(
      HttpClientException({.type = type, .message = message, .status = status, .inner = std::move(inner)}));
}

TEST(NetworkFailureText, CoreRequestsAreToldByCodeDetailsAndReason) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"a status in the details", coreError("request_bad_response", "bad", {{"statusCode", 404}}),
       "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
      {"a status as the message's first word", coreError("request_bad_response", "503 Service Unavailable"),
       "The server ran into a problem (HTTP 503). Try again later"},
      {"a status that is text and no number in the message",
       coreError("request_bad_response", "upstream said no", {{"statusCode", "404"}}),
       "Network request failed: upstream said no"},
      {"a dns reason whatever the message", coreError("request_error", "timeout 30 s", {{"reason", "dns"}}),
       "Couldn't resolve the server address. Check that the URL is correct and DNS is working"},
      {"a time-out reason", coreError("request_error", "x", {{"reason", "timeout"}}),
       "The request timed out. Check your network or proxy, then try again"},
      {"a tls reason", coreError("request_error", "x", {{"reason", "tls"}}),
       "Secure connection failed. The server's certificate may be invalid, or the connection is being intercepted"},
      {"a connection reason", coreError("request_error", "x", {{"reason", "connection"}}),
       "Couldn't connect to the server. Check your network connection or proxy settings"},
      {"no reason and no message", coreError("request_error", ""), "Unknown network error"},
      {"another code is not a request failure", coreError("rule_set_empty", "empty"), std::nullopt},
      {"nor is any other error", std::make_exception_ptr(std::runtime_error("disk full")), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(networkFailureText(c.error), c.text) << c.name;
}

TEST(NetworkFailureText, HttpClientAndWebDavFailures) {
  using Type = HttpClientException::Type;
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string text;
  };
  const Case cases[] = {
      {"a bad response without a status", httpError(Type::badResponse), "Unknown network error"},
      {"a receive time-out", httpError(Type::receiveTimeout),
       "The request timed out. Check your network or proxy, then try again"},
      {"a bad certificate", httpError(Type::badCertificate),
       "Secure connection failed. The server's certificate may be invalid, or the connection is being intercepted"},
      {"a cancellation", httpError(Type::cancel), "The request was cancelled"},
      {"a failed lookup underneath",
       httpError(Type::connectionError, "", std::nullopt,
                 std::make_exception_ptr(SocketError("Failed host lookup: 'example.invalid'"))),
       "Couldn't resolve the server address. Check that the URL is correct and DNS is working"},
      {"a refused connection underneath",
       httpError(Type::connectionError, "", std::nullopt, std::make_exception_ptr(SocketError("Connection refused"))),
       "Couldn't connect to the server. Check your network connection or proxy settings"},
      {"a time-out underneath an unknown failure",
       httpError(Type::unknown, "", std::nullopt, std::make_exception_ptr(async::TimeoutError(std::chrono::seconds(1)))),
       "The request timed out. Check your network or proxy, then try again"},
      {"an unknown failure with its own text", httpError(Type::unknown, "  stream reset  "),
       "Network request failed: stream reset"},
      {"an unknown failure with only an inner text",
       httpError(Type::unknown, " ", std::nullopt, std::make_exception_ptr(std::runtime_error("odd"))),
       "Network request failed: odd"},
      {"WebDAV with a status", std::make_exception_ptr(DAVException("PUT", "/backup.zip", 401, "Unauthorized")),
       "The server denied access (HTTP 401). The link may have expired, or the credentials are wrong"},
      {"WebDAV without one", std::make_exception_ptr(DAVException("PROPFIND", "/")),
       "Couldn't connect to the server. Check your network connection or proxy settings"},
  };
  for (const auto& c : cases) EXPECT_EQ(networkFailureText(c.error), c.text) << c.name;
}

TEST(DAVException, TextNamesTheRequestAndWhatTheServerSaid) {
  struct Case {
    std::optional<int> status;
    std::optional<std::string> message;
    std::string detail;
  };
  const Case cases[] = {
      {404, "  Not Found \n", "404 Not Found"},
      {206, std::nullopt, "206"},
      {507, "   ", "507"},
      {std::nullopt, " Gateway gone ", "Gateway gone"},
      {std::nullopt, "", "no response"},
      {std::nullopt, std::nullopt, "no response"},
  };
  for (const auto& c : cases) {
    const DAVException error("GET", "/korvel/backup.zip", c.status, c.message);
    EXPECT_EQ(std::string(error.what()), "WebDAV GET /korvel/backup.zip failed: " + c.detail) << c.detail;
    EXPECT_EQ(error.statusCode(), c.status);
    EXPECT_EQ(error.message(), c.message);
  }
}

TEST(NetworkFailureText, StatusCodesFallIntoTheirGroups) {
  struct Case {
    int status;
    std::string text;
  };
  const Case cases[] = {
      {407, "The server denied access (HTTP 407). The link may have expired, or the credentials are wrong"},
      {410, "Nothing was found at this address (HTTP 410). Check that the URL is correct"},
      {429, "Too many requests (HTTP 429). Wait a moment and try again"},
      {418, "The server rejected the request (HTTP 418)"},
      {500, "The server ran into a problem (HTTP 500). Try again later"},
      {599, "The server ran into a problem (HTTP 599). Try again later"},
      {600, "The server rejected the request (HTTP 600)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText(Failure{.kind = Kind::httpStatus, .status = c.status}), c.text) << c.status;
  }
  EXPECT_EQ(failureText(Failure{.kind = Kind::httpStatus}), "The server rejected the request (HTTP 0)");
}

TEST(NetworkFailureText, LocalisedTextsReplaceTheEnglishOnes) {
  const TextLookup german = [](std::string_view key, const std::vector<std::string>& arguments) -> std::optional<std::string> {
    if (key == "networkNotFoundError") return "Nichts gefunden (HTTP " + arguments.at(0) + ")";
    return std::nullopt;
  };
  EXPECT_EQ(networkFailureText(std::make_exception_ptr(DAVException("GET", "/x", 404)), german), "Nichts gefunden (HTTP 404)");
  // A key the table lacks keeps the English text.
  EXPECT_EQ(networkFailureText(std::make_exception_ptr(DAVException("GET", "/x", 503)), german),
            "The server ran into a problem (HTTP 503). Try again later");
}

TEST(LocalizedErrorText, TakesTheFirstRuleThatKnowsTheError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string text;
  };
  const Case cases[] = {
      {"a request failure", coreError("request_error", "x", {{"reason", "dns"}}),
       "Couldn't resolve the server address. Check that the URL is correct and DNS is working"},
      {"a start the system refused by policy",
       std::make_exception_ptr(
           DesktopCoreFailure({.code = core::DesktopCoreFailureCode::startFailed,
                               .phase = DesktopCorePhase::starting,
                               .revision = 1,
                               .cause = std::make_exception_ptr(process::ProcessException("blocked", EACCES))})),
       "The system refused to run the Korvel core (error 13). Its file may have lost its execute permission, lie on "
       "a file system mounted without exec rights, or be blocked by a security policy such as AppArmor or SELinux; "
       "reinstall Korvel or allow it in that policy, then try again."},
      {"a core that never connected",
       std::make_exception_ptr(DesktopCoreFailure(
           {.code = core::DesktopCoreFailureCode::startFailed,
            .phase = DesktopCorePhase::starting,
            .revision = 1,
            .cause = std::make_exception_ptr(core::TransportTimeoutError("Core transport connection timed out", std::chrono::seconds(10)))})),
       "The core could not be started: Core transport connection timed out"},
      {"a lost core", std::make_exception_ptr(DesktopCoreFailure({.code = core::DesktopCoreFailureCode::unexpectedDisconnect})),
       "The connection to the core was lost"},
      {"an empty rule set", coreError("rule_set_empty", "e"), "The rule set has no usable entries"},
      {"a mixed rule set", coreError("rule_set_mixed", "m"),
       "The rule set mixes domains and IP ranges, so its type cannot be told"},
      {"an unreadable rule set", coreError("rule_set_invalid", "i"), "This mrs file cannot be read"},
      {"another core code shows the core's message", coreError("profile_invalid", "line 3: bad indent"),
       "line 3: bad indent"},
      {"an update that failed its checksum", std::make_exception_ptr(ReleaseNotVerifiedException("Korvel.dmg")),
       "The downloaded update could not be verified."},
      {"an update download that failed, whatever underneath",
       std::make_exception_ptr(UpdateDownloadException(
           "download failed", httpError(HttpClientException::Type::receiveTimeout, "no answer"))),
       "The update could not be downloaded."},
      {"a profile that needs its age key", std::make_exception_ptr(AgeSecretKeyRequiredException()),
       "This profile is encrypted with age and needs an age secret key to decrypt"},
      {"anything else shows its own text", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      // The last rule is the shared describer: a failed store's error used to read "unknown
      // error", and a parser's text showed the input it quoted.
      {"a store's error shows its description",
       std::make_exception_ptr(Error{.code = prefs::PrefsError::writeFailed, .message = "no space"}),
       "prefs.write_failed: no space"},
      {"a parser's quoted input is left out",
       std::make_exception_ptr(std::runtime_error("parse error at 9; last read: '\"token\": \"abc'; unexpected end")),
       "parse error at 9; unexpected end"},
      {"no error", nullptr, "unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(localizedErrorText(c.error), c.text) << c.name;
}

// ---- real failures of requests on this machine ----

class RealRequestFailure : public ::testing::Test {
 protected:
  // The text for the failure of a GET of `url`, made by Qt's HTTP client.
  std::optional<std::string> failureOf(const QUrl& url, int transferTimeoutMs = 10'000) {
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    EXPECT_TRUE(processEventsUntil([&] { return reply->isFinished(); }, std::chrono::seconds(15)));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    return networkFailureText(std::make_exception_ptr(HttpClientException::fromReply(*reply)));
  }

  QNetworkAccessManager manager;
};

TEST_F(RealRequestFailure, AClosedPortIsAConnectionFailure) {
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  }
  EXPECT_EQ(failureOf(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))),
            "Couldn't connect to the server. Check your network connection or proxy settings");
}

TEST_F(RealRequestFailure, AHostThatCannotBeLookedUpIsAHostLookupFailure) {
  // A URL without a host fails the lookup here; a name under .invalid would send a query to
  // the system's resolver, which may be off this machine.
  EXPECT_EQ(failureOf(QUrl(QStringLiteral("http:///generate_204"))),
            "Couldn't resolve the server address. Check that the URL is correct and DNS is working");
}

TEST_F(RealRequestFailure, ASelfSignedCertificateIsATlsFailure) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const SelfSigned pair = makeSelfSigned();
  QSslServer server;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(pair.certificate);
  configuration.setPrivateKey(pair.key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  server.setSslConfiguration(configuration);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  EXPECT_EQ(failureOf(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()))),
            "Secure connection failed. The server's certificate may be invalid, or the connection is being "
            "intercepted");
}

TEST_F(RealRequestFailure, AnErrorStatusIsToldByItsGroup) {
  QHttpServer server;
  server.route(QStringLiteral("/gone"), [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound); });
  server.route(QStringLiteral("/busy"),
               [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::ServiceUnavailable); });
  server.route(QStringLiteral("/teapot"), [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::ImATeapot); });
  const quint16 port = server.listen(QHostAddress::LocalHost);
  ASSERT_NE(port, 0);
  const auto url = [port](const char* path) { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)); };
  EXPECT_EQ(failureOf(url("/gone")), "Nothing was found at this address (HTTP 404). Check that the URL is correct");
  EXPECT_EQ(failureOf(url("/busy")), "The server ran into a problem (HTTP 503). Try again later");
  EXPECT_EQ(failureOf(url("/teapot")), "The server rejected the request (HTTP 418)");
}

TEST_F(RealRequestFailure, AServerThatNeverAnswersTimesOut) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  EXPECT_EQ(failureOf(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), 300),
            "The request timed out. Check your network or proxy, then try again");
}

TEST_F(RealRequestFailure, ARequestTheCallerAbortsIsCancelled) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  std::unique_ptr<QNetworkReply> reply(
      manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())))));
  reply->abort();
  ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }, std::chrono::seconds(5)));
  EXPECT_EQ(networkFailureText(std::make_exception_ptr(HttpClientException::fromReply(*reply, true))),
            "The request was cancelled");
}

}  // namespace
}  // namespace korvel::common
