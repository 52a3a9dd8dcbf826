// The stand-in panel in the same process: its accounts, its envelopes, its fault scripts and
// its record, over real HTTP on loopback.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"
#include "platform/http/http_error.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::outside::panel {
namespace {

using namespace std::chrono_literals;
using testing::bearer;
using testing::Reply;

constexpr auto kLogin = "/api/v1/passport/auth/login";
constexpr auto kRegister = "/api/v1/passport/auth/register";
constexpr auto kForget = "/api/v1/passport/auth/forget";
constexpr auto kSendCode = "/api/v1/passport/comm/sendEmailVerify";
constexpr auto kUserInfo = "/api/v1/user/info";
constexpr auto kGuestConfig = "/api/v1/guest/comm/config";
constexpr auto kSubscription = "/api/v1/user/getSubscribe";

class PanelServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(PanelOptions options) {
    server = std::make_unique<PanelServer>(std::move(options));
    ASSERT_TRUE(server->start());
  }
  Reply post(const char* path, const QJsonObject& body, http::Headers headers = {}) {
    return testing::send("POST", server->url(QString::fromLatin1(path)), body, std::move(headers));
  }
  Reply get(const char* path, http::Headers headers = {}) {
    return testing::send("GET", server->url(QString::fromLatin1(path)), {}, std::move(headers));
  }
  // The code the panel wrote to its log for the address: the latest one.
  QString requestCode(const QString& email) {
    const Reply reply = post(kSendCode, {{"email", email}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().value("data"), QJsonValue(true));
    const QRegularExpression line("e-mail code for " + QRegularExpression::escape(email) + ": (\\d{6})$");
    QString code;
    for (const auto& entry : log.lines()) {
      const auto match = line.match(QString::fromStdString(entry.text));
      if (match.hasMatch()) code = match.captured(1);
    }
    EXPECT_FALSE(code.isEmpty()) << "no code in the log";
    return code;
  }

  korvel::testing::LogHookCapture log;
  std::unique_ptr<PanelServer> server;
};

TEST_F(PanelServerTest, ANewUserRegistersLogsInAndReadsTheirInfo) {
  start({.guest = {.emailVerify = true}});
  const QString code = requestCode("ada@example.org");
  const Reply registered =
      post(kRegister, {{"email", "ada@example.org"}, {"password", "correct horse"}, {"email_code", code}});
  ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
  EXPECT_EQ(registered.json().value("status"), "success");
  EXPECT_FALSE(registered.data().value("auth_data").toString().trimmed().isEmpty());

  const Reply login = post(kLogin, {{"email", "ada@example.org"}, {"password", "correct horse"}});
  ASSERT_EQ(login.status, 200) << login.body.toStdString();
  const QString token = login.data().value("auth_data").toString();
  EXPECT_EQ(login.data().value("token").toString(), token);
  EXPECT_NE(token, registered.data().value("auth_data").toString());

  // Both sessions are live.
  for (const QString& session : {token, registered.data().value("auth_data").toString()}) {
    const Reply info = get(kUserInfo, bearer(session));
    ASSERT_EQ(info.status, 200) << info.body.toStdString();
    const QJsonObject user = info.data();
    EXPECT_EQ(user.value("email"), "ada@example.org");
    EXPECT_FALSE(user.value("uuid").toString().isEmpty());
    EXPECT_TRUE(user.value("last_login_at").isDouble());
    EXPECT_EQ(user.size(), 16);
  }
}

TEST_F(PanelServerTest, EachUserHasASubscriptionAddressOfTheirOwn) {
  QStringList addresses;
  for (const char* email : {"ada@example.org", "bob@example.org"}) {
    const Reply registered = post(kRegister, {{"email", email}, {"password", "correct horse"}});
    ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
    const Reply reply = get(kSubscription, bearer(registered.data().value("auth_data").toString()));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject subscription = reply.data();
    EXPECT_EQ(subscription.size(), 14);
    EXPECT_EQ(subscription.value("email"), email);
    EXPECT_TRUE(subscription.value("plan").isNull());
    const QString token = subscription.value("token").toString();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(subscription.value("subscribe_url"), server->url("/api/v1/client/subscribe/" + token).toString());
    addresses << subscription.value("subscribe_url").toString();
  }
  EXPECT_NE(addresses[0], addresses[1]);
  EXPECT_EQ(get(kSubscription).status, 403);
}

TEST_F(PanelServerTest, GuestConfigurationSaysWhatRegistrationNeeds) {
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify);
    start({.guest = {.emailVerify = verify}});
    const Reply reply = get(kGuestConfig);
    ASSERT_EQ(reply.status, 200);
    const QJsonObject config = reply.data();
    EXPECT_EQ(config.value("is_email_verify"), verify ? 1 : 0);
    EXPECT_EQ(config.value("email_whitelist_suffix"), 0);
    EXPECT_EQ(config.value("app_url"), server->url().toString());
    EXPECT_EQ(config.size(), 14);
  }
}

TEST_F(PanelServerTest, GuestConfigurationListsTheMailDomainsRegistrationTakes) {
  start({.guest = {.emailSuffixes = {"example.org", "mail.example.net"}}});
  const Reply reply = get(kGuestConfig);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.data().value("email_whitelist_suffix"), (QJsonArray{"example.org", "mail.example.net"}));
}

TEST_F(PanelServerTest, RefusesWithThePanelsOwnMessages) {
  start({.guest = {.emailVerify = true}});
  server->accounts().create("known@example.org", "the password");
  const QString issued = server->accounts().issueCode("known@example.org");
  const QString wrongCode = issued == "111111" ? "222222" : "111111";
  server->accounts().issueCode("new@example.org");
  struct Case {
    const char* what;
    QByteArray method;
    const char* path;
    QJsonObject body;
    http::Headers headers;
    int status;
    QString message;
    const char* errorField;
  };
  const Case cases[] = {
      {"a wrong password", "POST", kLogin, {{"email", "known@example.org"}, {"password", "not the password"}}, {},
       400, "Incorrect email or password", nullptr},
      {"an unknown address", "POST", kLogin, {{"email", "nobody@example.org"}, {"password", "the password"}}, {},
       400, "Incorrect email or password", nullptr},
      {"a login without a password", "POST", kLogin, {{"email", "known@example.org"}}, {},
       422, "The password field is required.", "password"},
      {"an address taken", "POST", kRegister,
       {{"email", "KNOWN@example.org"}, {"password", "another one"}, {"email_code", issued}}, {},
       400, "Email already exists", nullptr},
      {"no e-mail code", "POST", kRegister, {{"email", "new@example.org"}, {"password", "long enough"}}, {},
       400, "Email verification code cannot be empty", nullptr},
      {"a wrong e-mail code", "POST", kRegister,
       {{"email", "known@example.org"}, {"password", "long enough"}, {"email_code", wrongCode}}, {},
       400, "Incorrect email verification code", nullptr},
      {"an address that is none", "POST", kRegister, {{"email", "not-an-address"}, {"password", "long enough"}}, {},
       422, "The email must be a valid email address.", "email"},
      {"a short password", "POST", kRegister, {{"email", "new@example.org"}, {"password", "short"}}, {},
       422, "The password must be at least 8 characters.", "password"},
      {"a reset for an unknown address", "POST", kForget,
       {{"email", "nobody@example.org"}, {"password", "long enough"}, {"email_code", "123456"}}, {},
       400, "This email is not registered in the system", nullptr},
      {"a reset with a wrong code", "POST", kForget,
       {{"email", "known@example.org"}, {"password", "long enough"}, {"email_code", wrongCode}}, {},
       400, "Incorrect email verification code", nullptr},
      {"user info without a token", "GET", kUserInfo, {}, {}, 403, "未登录或登陆已过期", nullptr},
      {"user info with a made-up token", "GET", kUserInfo, {}, bearer("0123abcd"), 403, "未登录或登陆已过期", nullptr},
      {"user info with another scheme", "GET", kUserInfo, {}, {{"Authorization", "Basic a25vd246cGFzcw=="}},
       403, "未登录或登陆已过期", nullptr},
      {"a route's other method", "GET", kLogin, {}, {}, 405, "The GET method is not supported for this route.",
       nullptr},
      {"a route that is none", "GET", "/api/v1/user/nothing", {}, {}, 404, "Not Found", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = testing::send(c.method, server->url(QString::fromLatin1(c.path)), c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_EQ(reply.message(), c.message);
    if (c.status != 404 && c.status != 405) {
      EXPECT_EQ(reply.json().value("status"), "fail");
    }
    if (c.errorField) {
      EXPECT_EQ(reply.json().value("errors").toObject().value(c.errorField).toArray().first().toString(), c.message);
    }
  }
  // A refused attempt uses nothing up.
  EXPECT_EQ(post(kForget, {{"email", "known@example.org"}, {"password", "long enough"}, {"email_code", issued}}).status,
            200);
}

TEST_F(PanelServerTest, APasswordResetEndsTheSessionsAndUsesTheCodeUp) {
  server->accounts().create("grace@example.org", "first password");
  const QString oldToken = post(kLogin, {{"email", "grace@example.org"}, {"password", "first password"}})
                               .data()
                               .value("auth_data")
                               .toString();
  ASSERT_EQ(get(kUserInfo, bearer(oldToken)).status, 200);

  const QString code = requestCode("grace@example.org");
  const QJsonObject reset{{"email", "grace@example.org"}, {"password", "second password"}, {"email_code", code}};
  const Reply done = post(kForget, reset);
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_EQ(done.json().value("data"), QJsonValue(true));

  EXPECT_EQ(get(kUserInfo, bearer(oldToken)).status, 403);
  EXPECT_EQ(post(kLogin, {{"email", "grace@example.org"}, {"password", "first password"}}).status, 400);
  EXPECT_EQ(post(kLogin, {{"email", "grace@example.org"}, {"password", "second password"}}).status, 200);
  EXPECT_EQ(post(kForget, reset).message(), "Incorrect email verification code");
}

TEST_F(PanelServerTest, AnswersInTheEnvelopeItIsGiven) {
  struct Case {
    EnvelopeShape shape;
    QJsonObject success;  // the markers of a success besides data
    QJsonObject failure;  // the whole refusal
  };
  const Case cases[] = {
      {EnvelopeShape::status, {{"status", "success"}, {"message", "操作成功"}},
       {{"status", "fail"}, {"message", "Incorrect email or password"}}},
      {EnvelopeShape::success, {{"success", true}, {"message", "操作成功"}},
       {{"success", false}, {"message", "Incorrect email or password"}}},
      {EnvelopeShape::page, {{"total", 1}, {"current_page", 1}, {"per_page", 1}, {"last_page", 1}},
       {{"message", "Incorrect email or password"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    start({.shape = c.shape});
    server->accounts().create("ada@example.org", "correct horse");
    QJsonObject ok = post(kLogin, {{"email", "ada@example.org"}, {"password", "correct horse"}}).json();
    EXPECT_TRUE(ok.take("data").toObject().contains("auth_data"));
    EXPECT_EQ(ok, c.success);
    EXPECT_EQ(post(kLogin, {{"email", "ada@example.org"}, {"password", "wrong horse"}}).json(), c.failure);
  }
}

TEST_F(PanelServerTest, ARoutesFaultsAreConsumedInOrder) {
  server->addFaults("POST /api/v1/passport/auth/login",
                    {Fault::htmlPage(), Fault::serverStatus(502), Fault::rejected("Your account has been suspended")});
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::plainText()});
  const QJsonObject login{{"email", "ada@example.org"}, {"password", "correct horse"}};

  EXPECT_EQ(get(kGuestConfig).body, "OK");
  EXPECT_TRUE(post(kLogin, login).body.contains("<html"));
  // Another route, and the same route with a query, take from their own scripts.
  EXPECT_EQ(get(kUserInfo).status, 403);
  EXPECT_EQ(testing::send("POST", server->url(QString(kLogin) + "?lang=en"), login).status, 502);
  const Reply third = post(kLogin, login);
  EXPECT_EQ(third.status, 400);
  EXPECT_EQ(third.message(), "Your account has been suspended");
  // The script is used up: the route answers for itself.
  EXPECT_EQ(post(kLogin, login).message(), "Incorrect email or password");
  EXPECT_EQ(get(kGuestConfig).status, 200);
  EXPECT_EQ(server->pendingFaults("POST /api/v1/passport/auth/login"), 0U);
}

// A test that drives a running client scripts each step's faults over HTTP; the subscription's
// route is named with its token masked, as its log line shows it.
TEST_F(PanelServerTest, AScriptSentOverHttpIsAppendedAndTheMaskedSubscriptionRouteServesEveryToken) {
  const QString ada = server->accounts().create("ada@example.org", "correct horse").subscribeToken;
  const QString bob = server->accounts().create("bob@example.org", "correct horse").subscribeToken;
  const QString encrypted = QStringLiteral("/api/v1/client/subscribe/encrypted/");
  server->addFaults("GET " + encrypted + ada, {Fault::serverStatus(503)});
  const QJsonObject script{
      {"GET /api/v1/client/subscribe/encrypted/***", QJsonArray{QJsonObject{{"fault", "status"}, {"status", 502}}}},
      {"POST /api/v1/passport/auth/login", QJsonArray{QJsonObject{{"fault", "rate-limited"}, {"minutes", 2}}}}};
  const Reply added = testing::send("POST", server->url("/_control/faults"), script);
  ASSERT_EQ(added.status, 200) << added.body.toStdString();
  EXPECT_EQ(added.json().value("routes"), 2);
  const auto subscription = [&](const QString& token) {
    return testing::send("GET", server->url(encrypted + token), {}).status;
  };
  // The token's own script first, then the masked one, then the route itself.
  EXPECT_EQ(subscription(ada), 503);
  EXPECT_EQ(subscription(bob), 502);
  EXPECT_NE(subscription(ada), 502);
  const Reply limited = post(kLogin, {{"email", "ada@example.org"}, {"password", "correct horse"}});
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.message(), "There are too many password errors, please try again after 2 minutes.");
  // A wrong script adds nothing and says what is wrong.
  const Reply wrong = testing::send(
      "POST", server->url("/_control/faults"),
      QJsonObject{{"POST /api/v1/passport/auth/login", QJsonArray{QJsonObject{{"fault", "unheard-of"}}}}});
  EXPECT_EQ(wrong.status, 422);
  EXPECT_FALSE(wrong.message().isEmpty());
  EXPECT_EQ(server->pendingFaults("POST /api/v1/passport/auth/login"), 0U);
}

TEST_F(PanelServerTest, EachFaultAnswersAsABrokenOrRefusingPanelWould) {
  struct Case {
    const char* what;
    Fault fault;
    QByteArray method;
    const char* path;
    int status;
    const char* contentType;
    QByteArray bodyHas;
    std::pair<const char*, const char*> header;
  };
  const Case cases[] = {
      {"an HTML page", Fault::htmlPage(), "GET", kUserInfo, 200, "text/html", "<!DOCTYPE html>", {}},
      {"a moved endpoint", Fault::redirect(301, "https://elsewhere.example/api"), "GET", kUserInfo, 301,
       "text/html", "", {"Location", "https://elsewhere.example/api"}},
      {"a found elsewhere", Fault::redirect(302, "/login"), "GET", kUserInfo, 302, "text/html", "",
       {"Location", "/login"}},
      {"a method refused", Fault::serverStatus(405), "GET", kUserInfo, 405, "application/json",
       "Method Not Allowed", {}},
      {"a server error", Fault::serverStatus(500), "GET", kUserInfo, 500, "application/json", "Server Error", {}},
      {"a bad gateway", Fault::serverStatus(502), "GET", kUserInfo, 502, "text/html", "502 Bad Gateway", {}},
      {"an unavailable service", Fault::serverStatus(503), "GET", kUserInfo, 503, "text/html", "<title>503", {}},
      {"a gateway time-out", Fault::serverStatus(504), "GET", kUserInfo, 504, "text/html", "<title>504", {}},
      {"the CDN's block", Fault::cdnBlock(), "GET", kUserInfo, 403, "application/json", "\"error_code\":1034", {}},
      {"401", Fault::unauthenticated(401), "GET", kUserInfo, 401, "application/json",
       "\"message\":\"Unauthenticated\"", {}},
      {"403", Fault::unauthenticated(403), "GET", kUserInfo, 403, "application/json",
       "\"message\":\"Unauthenticated\"", {}},
      {"a business refusal", Fault::rejected("Incorrect email or password"), "POST", kLogin, 400,
       "application/json", "\"status\":\"fail\"", {}},
      {"field errors", Fault::invalid({{"email", QJsonArray{"The email has already been taken."}}}), "POST",
       kRegister, 422, "application/json", "\"errors\":{\"email\":[\"The email has already been taken.\"]}", {}},
      {"too many passwords", Fault::rateLimited(3), "POST", kLogin, 429, "application/json",
       "There are too many password errors, please try again after 3 minutes.", {"Retry-After", "180"}},
      {"too many registrations", Fault::rateLimited(123456), "POST", kRegister, 429, "application/json",
       "Register frequently, please try again after 123456 minute\"", {}},
      {"too many anything", Fault::rateLimited(1), "GET", kUserInfo, 429, "application/json",
       "Too Many Attempts.", {"Retry-After", "60"}},
      {"a message of its own", Fault::rateLimited(5, "请 :minute 分钟后再试"), "GET", kUserInfo, 429,
       "application/json", "请 5 分钟后再试", {}},
      {"text that is no JSON", Fault::plainText("all good"), "GET", kGuestConfig, 200, "text/plain", "all good", {}},
      {"404 as text", Fault::notFound(false), "GET", kGuestConfig, 404, "text/plain", "404 page not found", {}},
      {"404 as JSON", Fault::notFound(true), "GET", kGuestConfig, 404, "application/json",
       "\"message\":\"Not Found\"", {}},
      {"a bare list", Fault::json(200, "[1,2]"), "GET", kGuestConfig, 200, "application/json", "[1,2]", {}},
      {"cut-off JSON", Fault::json(200, "{\"data\":"), "GET", kGuestConfig, 200, "application/json",
       "{\"data\":", {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->addFaults(QString::fromLatin1(c.method + ' ' + c.path), {c.fault});
    const Reply reply = testing::send(c.method, server->url(c.path));
    EXPECT_EQ(reply.status, c.status);
    const std::string contentType = reply.header("Content-Type").value_or("");
    EXPECT_EQ(contentType.rfind(c.contentType, 0), 0U) << contentType;
    EXPECT_TRUE(reply.body.contains(c.bodyHas)) << reply.body.toStdString();
    if (c.header.first) {
      EXPECT_EQ(reply.header(c.header.first), c.header.second);
    }
  }
}

TEST_F(PanelServerTest, ADelayedAnswerIsTheRoutesOwnAnswerLate) {
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::delayed(300ms)});
  QElapsedTimer clock;
  clock.start();
  const Reply reply = get(kGuestConfig);
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.data().value("app_url"), server->url().toString());
}

TEST_F(PanelServerTest, AnAnswerThatNeverComesLeavesTheClientWaiting) {
  server->addFaults("GET /api/v1/user/info", {Fault::never()});
  try {
    testing::send("GET", server->url(kUserInfo), {}, {}, 200ms);
    FAIL() << "an answer came";
  } catch (const http::HttpClientException& e) {
    EXPECT_EQ(e.type(), http::HttpClientErrorType::receiveTimeout) << e.what();
  }
  ASSERT_EQ(server->requests().size(), 1U);
  EXPECT_EQ(server->requests()[0].route(), "GET /api/v1/user/info");
  // The route answers again once its script is used up.
  EXPECT_EQ(get(kUserInfo).status, 403);
}

// A download broken off: the head names the whole length and the body stops half-way through,
// the route's own answer up to there.
TEST_F(PanelServerTest, ACutAnswerEndsHalfWayThroughTheLengthItNames) {
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::cutHalfWay()});
  const QByteArray half = [&] {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server->url().port()));
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5s));
    socket.write(QByteArray("GET ") + kGuestConfig + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    korvel::testing::processEventsUntil(
        [&] {
          received += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5s);
    received += socket.readAll();
    const qsizetype split = received.indexOf("\r\n\r\n");
    const QRegularExpressionMatch length =
        QRegularExpression(QStringLiteral("Content-Length: (\\d+)")).match(QString::fromLatin1(received.left(split)));
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.toStdString();
    const QByteArray body = received.mid(split + 4);
    EXPECT_EQ(body.size(), length.captured(1).toLongLong() / 2) << received.toStdString();
    return body;
  }();
  const Reply next = get(kGuestConfig);
  ASSERT_EQ(next.status, 200);
  EXPECT_TRUE(next.body.startsWith(half));
  EXPECT_EQ(half.size(), next.body.size() / 2);
  EXPECT_EQ(log.count("[panel] GET /api/v1/guest/comm/config -> 200 cut half-way (scripted)"), 1U);
}

TEST_F(PanelServerTest, AClientThatLeftBeforeALateAnswerTakesItAlong) {
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::delayed(400ms)});
  EXPECT_THROW(testing::send("GET", server->url(kGuestConfig), {}, {}, 50ms), http::HttpClientException);
  // The answer's time passes with no one to write to; the server goes on serving.
  korvel::testing::processEventsUntil([] { return false; }, 500ms);
  EXPECT_EQ(get(kGuestConfig).status, 200);
}

TEST_F(PanelServerTest, RecordsEveryRequestAsItCame) {
  EXPECT_TRUE(server->requests().empty());
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::serverStatus(502)});
  get(kGuestConfig);
  testing::send("POST", server->url(QString(kLogin) + "?lang=en"), {{"email", "ada@example.org"}, {"password", "pw"}},
                {{"Authorization", "Bearer abc"}, {"X-Trace", "one"}});

  const std::vector<RecordedRequest>& requests = server->requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kGuestConfig);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, QByteArray(kLogin) + "?lang=en");
  EXPECT_EQ(requests[1].route(), "POST /api/v1/passport/auth/login");
  EXPECT_EQ(requests[1].header("authorization"), "Bearer abc");
  EXPECT_EQ(requests[1].header("X-TRACE"), "one");
  EXPECT_EQ(requests[1].header("X-Missing"), std::nullopt);
  EXPECT_EQ(QJsonDocument::fromJson(requests[1].body).object().value("password"), "pw");

  start({.recordRequests = false});
  get(kGuestConfig);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(PanelServerTest, ItsLogNeverShowsAPasswordOrAToken) {
  start({.guest = {.emailVerify = true}});
  const QString code = requestCode("ada@example.org");
  const QJsonObject account{{"email", "ada@example.org"}, {"password", "first secret"}, {"email_code", code}};
  const QString registered = post(kRegister, account).data().value("auth_data").toString();
  const QString token = post(kLogin, {{"email", "ada@example.org"}, {"password", "first secret"}})
                            .data()
                            .value("auth_data")
                            .toString();
  ASSERT_FALSE(token.isEmpty());
  get(kUserInfo, bearer(token));
  testing::send("GET", server->url(QString(kUserInfo) + "?token=" + token));
  const QString resetCode = requestCode("ada@example.org");
  post(kForget, {{"email", "ada@example.org"}, {"password", "second secret"}, {"email_code", resetCode}});

  ASSERT_GT(log.count("[panel] POST /api/v1/passport/auth/login -> 200"), 0U);
  EXPECT_EQ(log.count("[panel] GET /api/v1/user/info?*** -> 403"), 1U);
  for (const auto& line : log.lines()) {
    SCOPED_TRACE(line.text);
    for (const QString& secret : {QString("first secret"), QString("second secret"), registered, token}) {
      EXPECT_EQ(line.text.find(secret.toStdString()), std::string::npos);
    }
    EXPECT_EQ(line.text.find("Bearer"), std::string::npos);
  }
}

TEST_F(PanelServerTest, ListensOnLoopbackOnly) {
  ASSERT_FALSE(server->servers().isEmpty());
  for (const QTcpServer* listening : server->servers()) EXPECT_EQ(listening->serverAddress(), QHostAddress::LocalHost);
  PanelServer second;
  EXPECT_FALSE(second.start(server->port()));
}

TEST(PanelAccountsTest, KeepsPasswordsOnlyAsSaltedHashes) {
  Accounts accounts;
  const Account& first = accounts.create("one@example.org", "same password");
  const Account& second = accounts.create("two@example.org", "same password");
  EXPECT_EQ(first.passwordHash.size(), 32);
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.passwordHash, second.passwordHash);
  EXPECT_FALSE(first.passwordHash.contains("same password"));
  EXPECT_TRUE(accounts.checkPassword("ONE@example.org", "same password"));
  EXPECT_FALSE(accounts.checkPassword("one@example.org", "same passwore"));
  EXPECT_FALSE(accounts.checkPassword("three@example.org", "same password"));
}

}  // namespace
}  // namespace korvel::outside::panel
