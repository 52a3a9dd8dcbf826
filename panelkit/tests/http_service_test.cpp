// The HTTP service against the stand-in panel: what each kind of answer becomes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslSocket>
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/exceptions/sdk_error.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/http/http_client.h"
#include "platform/http/tests/test_servers.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;
using outside::panel::PanelServer;

constexpr const char* kLogin = "POST /api/v1/passport/auth/login";
constexpr const char* kGuestConfig = "GET /api/v1/guest/comm/config";
constexpr const char* kRegister = "POST /api/v1/passport/auth/register";

class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    service = std::make_unique<HttpService>(server.url().toString().toStdString() + "/", tokens,
                                            HttpServiceHooks{.onBusinessRejection =
                                                                 [this](const SdkBusinessRejection& r) {
                                                                   rejections.push_back(r);
                                                                 },
                                                             .allowLoopbackHttp = true});
    previousHook = SdkLogger::setOnLog([this](LogLevel level, const std::string& message, const std::exception_ptr&) {
      logs.push_back({level, message});
    });
    korvel::testing::runUntilComplete(tokens.ready());
  }
  void TearDown() override {
    SdkLogger::setOnLog(previousHook);
    http::setHttpOverrides(nullptr);
  }

  // What the request fails with: the exception's kind and text, or "" when it succeeds.
  std::string failureOf(QCoro::Task<Json> task) {
    try {
      korvel::testing::runUntilComplete(std::move(task));
      return "";
    } catch (const RequestNotDispatchedException& e) {
      return std::string("not dispatched: ") + e.what();
    } catch (const EndpointException& e) {
      return std::string("endpoint: ") + e.what();
    } catch (const AuthException& e) {
      return std::string("auth: ") + e.what();
    } catch (const ApiException& e) {
      return std::string("api: ") + e.what();
    } catch (const NetworkException& e) {
      return std::string("network: ") + e.what();
    } catch (const records::DecodeError& e) {
      return std::string("unreadable: ") + e.what();
    }
  }

  bool logged(LogLevel level, std::string_view part) const {
    for (const auto& [l, message] : logs)
      if (l == level && message.find(part) != std::string::npos) return true;
    return false;
  }

  PanelServer server;
  TokenManager tokens{std::make_shared<MemoryTokenStorage>()};
  std::unique_ptr<HttpService> service;
  std::vector<SdkBusinessRejection> rejections;
  std::vector<std::pair<LogLevel, std::string>> logs;
  SdkLogger::Hook previousHook;
};

TEST_F(HttpServiceTest, AGuestReadComesBackAsTheNormalisedMap) {
  const Json answer = korvel::testing::runUntilComplete(service->getRequest("/api/v1/guest/comm/config"));
  EXPECT_EQ(answer.value("success", false), true);
  EXPECT_TRUE(answer.contains("data"));
  ASSERT_EQ(server.requests().size(), 1u);
  const auto& sent = server.requests()[0];
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_NE(sent.header("User-Agent").value_or("").indexOf("Safari/605.1.15"), -1);
}

TEST_F(HttpServiceTest, EachStandInFaultBecomesItsException) {
  const std::string unavailable = "服务暂时不可用，请稍后重试（HTTP ";
  struct Case {
    Fault fault;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Fault::htmlPage(), "endpoint: XBoardException(200): " + unavailable + "200"},
      {Fault::redirect(301, "https://example.invalid/"), "endpoint: XBoardException(301): " + unavailable + "301"},
      {Fault::serverStatus(405), "endpoint: XBoardException(405): " + unavailable + "405"},
      {Fault::serverStatus(502), "endpoint: XBoardException(502): " + unavailable + "502"},
      {Fault::cdnBlock(), "endpoint: XBoardException(403): " + unavailable + "403"},
      {Fault::plainText("OK"), "endpoint: XBoardException(200): " + unavailable + "200"},
      {Fault::notFound(false), "endpoint: XBoardException(404): " + unavailable + "404"},
      {Fault::notFound(true), "api: XBoardException(404): "},
      {Fault::unauthenticated(403), "auth: XBoardException(403): Unauthenticated"},
      {Fault::unauthenticated(401), "auth: XBoardException(401): Unauthenticated"},
  };
  // A write is never retried, so each fault is the answer.
  for (const Case& c : cases) {
    server.addFaults(kRegister, {c.fault});
    const std::string failure = failureOf(service->postRequest("/api/v1/passport/auth/register", Json::object()));
    EXPECT_TRUE(failure.starts_with(c.expected)) << failure << " / " << c.expected;
  }
}

TEST_F(HttpServiceTest, ALoginRefusalIsABusinessRejectionNotAFailedRequest) {
  server.addFaults(kLogin, {Fault::rejected("邮箱或密码错误")});
  const std::string failure =
      failureOf(service->postRequest("/api/v1/passport/auth/login", Json{{"email", "a@b.c"}, {"password", "12345678"}}));
  EXPECT_EQ(failure, "api: XBoardException(400): 邮箱或密码错误");
  ASSERT_EQ(rejections.size(), 1u);
  EXPECT_EQ(rejections[0].reason, "business_rule");
  EXPECT_EQ(rejections[0].path, "/api/v1/passport/auth/login");
  EXPECT_FALSE(logged(LogLevel::warning, "API request failed"));
  EXPECT_TRUE(logged(LogLevel::info, "[HttpService] Business rejection (POST /api/v1/passport/auth/login; status: 400)"));
  for (const auto& [level, message] : logs) EXPECT_EQ(message.find("12345678"), std::string::npos) << message;
}

TEST_F(HttpServiceTest, ALoggedRefusalShowsNoSecretOfItsBody) {
  server.addFaults(kLogin, {Fault::json(400, R"({"status": "fail", "message": "Incorrect email or password",
                                                 "auth_data": "Bearer canary-auth", "token": "canary-token"})")});
  EXPECT_TRUE(failureOf(service->postRequest("/api/v1/passport/auth/login", Json::object())).starts_with("api:"));
  ASSERT_TRUE(logged(LogLevel::info, "[HttpService] Business rejection (POST /api/v1/passport/auth/login"));
  for (const auto& [level, message] : logs) EXPECT_EQ(message.find("canary"), std::string::npos) << message;
}

TEST_F(HttpServiceTest, ARefusalWithATextFarBeyondAnyRealOneIsRefusedUnloggedAndUnshown) {
  const std::string huge(8 << 20, 'x');
  const struct {
    const char* what;
    Json body;
  } cases[] = {
      {"its message", Json{{"status", "fail"}, {"message", huge}}},
      {"a field error", Json{{"message", "The given data was invalid."}, {"errors", Json{{"email", Json::array({huge})}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs.clear();
    server.addFaults(kLogin, {Fault::json(c.body.contains("errors") ? 422 : 400, QByteArray::fromStdString(c.body.dump()))});
    const std::string failure = failureOf(service->postRequest("/api/v1/passport/auth/login", Json::object()));
    EXPECT_LT(failure.size(), 1000u) << failure.substr(0, 200);
    EXPECT_NE(failure.find("text longer than 65536 bytes"), std::string::npos) << failure.substr(0, 200);
    for (const auto& [level, message] : logs) EXPECT_LT(message.size(), 10'000u) << message.substr(0, 200);
  }
  // The same for a refusal inside a successful answer.
  EXPECT_THROW(throwIfRejected(Json{{"success", false}, {"message", huge}}), records::DecodeError);
}

TEST_F(HttpServiceTest, AValidationRefusalCarriesItsFieldErrors) {
  server.addFaults("POST /api/v1/passport/auth/register",
                   {Fault::invalid(QJsonObject{{"email", QJsonArray{"The email must be a valid email address."}}}),
                    // The plain form, with no envelope key.
                    Fault::json(422, R"({"message": "The email must be a valid email address.",
                                        "errors": {"email": ["The email must be a valid email address."]}})")});
  for (int answer = 0; answer < 2; ++answer) {
    try {
      korvel::testing::runUntilComplete(service->postRequest("/api/v1/passport/auth/register", Json{{"email", "x"}}));
      ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.statusCode(), 422);
      ASSERT_TRUE(e.errors()) << answer;
      EXPECT_EQ(e.errors()->at("email"), std::vector<std::string>{"The email must be a valid email address."});
    }
  }
  ASSERT_EQ(rejections.size(), 2u);
  EXPECT_EQ(rejections[0].reason, "validation");
  EXPECT_EQ(rejections[1].reason, "validation");
}

TEST_F(HttpServiceTest, BrokenJsonIsReportedOnlyInASuccessAndNeverQuoted) {
  const std::string secret = "hunter2-secret";
  server.addFaults(kRegister, {Fault::json(200, QByteArray::fromStdString(R"({"token": ")" + secret)),
                               Fault::json(400, QByteArray::fromStdString(R"({"message": ")" + secret))});
  const std::string broken = "[HttpService] ⚠️ 响应疑似 JSON 但解析失败(可能截断/损坏)， status=";
  const std::string first = failureOf(service->postRequest("/api/v1/passport/auth/register", Json::object()));
  EXPECT_TRUE(first.starts_with("endpoint:")) << first;
  EXPECT_TRUE(logged(LogLevel::warning, broken + "200, len=" + std::to_string(11 + secret.size()) + ": "));
  logs.clear();
  EXPECT_TRUE(failureOf(service->postRequest("/api/v1/passport/auth/register", Json::object())).starts_with("api:"));
  EXPECT_FALSE(logged(LogLevel::warning, broken));
  for (const auto& [level, message] : logs) EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

TEST_F(HttpServiceTest, AFailureOutsideTheLibraryReachesTheCallerAsAnApiException) {
  // A body that is no valid UTF-8 cannot be written as JSON.
  EXPECT_THROW(korvel::testing::runUntilComplete(
                   service->postRequest("/api/v1/passport/auth/register", Json{{"email", std::string("\xff")}})),
               ApiException);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpServiceTest, AScopeThatEndedOrASessionThatMovedOnSendsNothing) {
  bool wanted = false;
  const ValidityScope ended = ValidityScope().narrowed([&] { return wanted; });
  EXPECT_EQ(failureOf(service->getRequest("/api/v1/guest/comm/config", {}, ended)),
            "not dispatched: XBoardException: 请求已失效，尚未发送");
  // A narrowed scope holds only while its parent does.
  wanted = true;
  bool parent = false;
  const ValidityScope nested = ValidityScope().narrowed([&] { return parent; }).narrowed([&] { return wanted; });
  EXPECT_FALSE(nested.isValid());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(service->sendCount(), 0);
}

TEST_F(HttpServiceTest, AScopedBodyStartsAtOnceAndItsScopeReachesTheRequestsAfterItsAwaits) {
  // A body that throws before it answers its task fails the task, not the call.
  std::optional<QCoro::Task<Json>> thrown;
  EXPECT_NO_THROW(thrown.emplace(service->runInValidityScope(
      [](ValidityScope) -> QCoro::Task<Json> { throw ParameterException("bad argument"); }, [] { return true; })));
  ASSERT_TRUE(thrown);
  EXPECT_THROW(korvel::testing::runUntilComplete(std::move(*thrown)), ParameterException);

  // The body's captures live as long as it runs.
  bool wanted = true;
  bool started = false;
  auto body = [this, &wanted, &started, path = std::string("/api/v1/guest/comm/config")](
                  ValidityScope scope) -> QCoro::Task<Json> {
    started = true;
    co_await service->getRequest(path, {}, scope);
    wanted = false;
    co_return co_await service->getRequest(path, {}, scope);
  };
  auto task = service->runInValidityScope(std::move(body), [&] { return wanted; });
  EXPECT_TRUE(started);
  EXPECT_EQ(failureOf(std::move(task)), "not dispatched: XBoardException: 请求已失效，尚未发送");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpServiceTest, TheBaseUrlLosesOneFinalSlashAndSwitches) {
  EXPECT_EQ(service->baseUrl(), server.url().toString().toStdString());
  service->switchBaseUrl("https://panel.example/");
  EXPECT_EQ(service->baseUrl(), "https://panel.example");
  EXPECT_TRUE(logged(LogLevel::info, "[HttpService] baseUrl switched → https://panel.example"));
}

TEST(PanelAddresses, OnlyHttpsOrAnAllowedLoopbackHttpIsSentTo) {
  struct Case {
    const char* url;
    bool allowLoopbackHttp;
    bool allowed;
  };
  const Case cases[] = {
      {"https://panel.example/api/v1/user/info", false, true},
      {"http://panel.example/api/v1/user/info", false, false},
      {"http://panel.example/api/v1/user/info", true, false},
      {"http://127.0.0.1:8080/api", false, false},
      {"http://127.0.0.1:8080/api", true, true},
      {"http://[::1]:8080/api", true, true},
      {"http://localhost/api", true, true},
      {"ftp://127.0.0.1/api", true, false},
      {"/api/v1/user/info", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isAllowedPanelAddress(c.url, c.allowLoopbackHttp), c.allowed) << c.url << " " << c.allowLoopbackHttp;
}

TEST_F(HttpServiceTest, APlainHttpPanelIsNeverSentToUnlessLoopbackIsAllowed) {
  HttpService strict(server.url().toString().toStdString(), tokens);
  EXPECT_THROW(korvel::testing::runUntilComplete(strict.getRequest("/api/v1/guest/comm/config")), ConfigException);
  EXPECT_TRUE(server.requests().empty());
}

// Overrides as the application installs them: the proxy route, and the user's certificate check.
struct RoutingOverrides : http::HttpOverrides {
  std::string directive = "DIRECT";
  bool acceptUntrusted = false;
  int certificateQuestions = 0;
  std::string findProxy(const QUrl&) override { return directive; }
  bool acceptUntrustedCertificate(const QSslCertificate&, const QString&, int) override {
    ++certificateQuestions;
    return acceptUntrusted;
  }
};

// The window between the last check of the service and the first byte on the wire: here the
// scope ends while the proxy opens the request's tunnel.
TEST_F(HttpServiceTest, AScopeEndingWhileTheConnectionOpensStopsTheRequestBeforeItsFirstByte) {
  korvel::testing::TunnelProxy proxy;
  auto overrides = std::make_shared<RoutingOverrides>();
  overrides->directive = "PROXY 127.0.0.1:" + std::to_string(proxy.port());
  http::setHttpOverrides(overrides);
  bool wanted = true;
  proxy.onTunnel([&] { wanted = false; });
  const std::string failure = failureOf(
      service->getRequest("/api/v1/guest/comm/config", {}, ValidityScope().narrowed([&] { return wanted; })));
  EXPECT_EQ(failure, "not dispatched: XBoardException: 请求在派发前已失效，尚未发送");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(logged(LogLevel::warning, "API request failed"));
}

// Panel requests carry passwords and tokens: a certificate that cannot be verified fails them even
// with the user's certificate check switched off.
TEST_F(HttpServiceTest, APanelRequestToAnUntrustedCertificateFailsWhateverTheUsersSetting) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  korvel::testing::SelfSignedTlsServer tls;
  auto overrides = std::make_shared<RoutingOverrides>();
  overrides->acceptUntrusted = true;
  http::setHttpOverrides(overrides);
  HttpService secure("https://127.0.0.1:" + std::to_string(tls.port()), tokens);
  const std::string failure = failureOf(
      secure.postRequest("/api/v1/passport/auth/register", Json{{"email", "a@b.c"}, {"password", "12345678"}}));
  EXPECT_TRUE(failure.starts_with("network: XBoardException: TLS handshake failed")) << failure;
  EXPECT_EQ(overrides->certificateQuestions, 0);
}

// A server that answers every request with a head and then one byte now and then, for ever:
// no phase of the exchange ever falls silent long enough to time out.
TEST(HttpServiceWrites, EveryWriteAgainstADrippingServerEndsAsATimeOutWhoseOutcomeIsUnknown) {
  korvel::testing::RawHttpServer dripping(korvel::testing::RawAnswer{
      .head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{",
      .repeat = " ",
      .every = std::chrono::milliseconds(250)});
  TokenManager tokens{std::make_shared<MemoryTokenStorage>()};
  korvel::testing::runUntilComplete(tokens.ready());
  HttpService service(dripping.url().toString().toStdString(), tokens, HttpServiceHooks{.allowLoopbackHttp = true});
  const std::vector<std::string> writes = {
      "/api/v1/user/order/save",         "/api/v1/user/order/checkout",      "/api/v1/user/order/cancel",
      "/api/v1/passport/auth/register",  "/api/v1/passport/comm/sendEmailVerify", "/api/v1/passport/auth/forget",
      "/api/v1/user/transfer",           "/api/v1/user/ticket/withdraw",     "/api/v1/user/invite/save"};
  std::vector<std::unique_ptr<korvel::testing::TaskProbe<Json>>> probes;
  for (const std::string& path : writes) {
    ASSERT_FALSE(isRecoverableRoute("POST", path)) << path;
    probes.push_back(std::make_unique<korvel::testing::TaskProbe<Json>>(
        service.postRequest(path, Json{{"trade_no", "2027010112345678"}})));
  }
  // Far past the attempt's 5 s, far short of the drip's end.
  korvel::testing::processEventsUntil(
      [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p->done(); }); },
      std::chrono::seconds(60));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    ASSERT_TRUE(probes[i]->done()) << writes[i];
    try {
      probes[i]->get();
      ADD_FAILURE() << writes[i] << " succeeded";
    } catch (const NetworkException& e) {
      // A time-out, not a cancellation: the write may have been carried out.
      const SdkError error = mapToSdkError(e, "write");
      ASSERT_TRUE(std::holds_alternative<NetworkError>(error)) << writes[i] << ": " << e.what();
      EXPECT_EQ(std::get<NetworkError>(error).kind, NetworkErrorKind::timeout) << writes[i] << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << writes[i] << ": " << e.what();
    }
  }
  // Each sent once: a write is never repeated.
  EXPECT_EQ(dripping.requests(), static_cast<int>(writes.size()));
}

TEST(RequestUrl, JoinsCollapsesAndAppends) {
  EXPECT_EQ(requestUrlOf("https://a.example", "/api/v1/user/info"), "https://a.example/api/v1/user/info");
  EXPECT_EQ(requestUrlOf("https://a.example/", "//api//v1/x"), "https://a.example/api/v1/x");
  EXPECT_EQ(requestUrlOf("https://a.example", "/x?a=1", {{"b", "2"}, {"c", ""}}), "https://a.example/x?a=1&b=2&c");
  EXPECT_EQ(requestUrlOf("https://a.example", "https://b.example/y"), "https://b.example/y");
}

TEST(RecoverableRoutes, AreTheListedReadsAndTheLogin) {
  EXPECT_TRUE(isRecoverableRoute("get", "/api/v1/user/info?x=1"));
  EXPECT_TRUE(isRecoverableRoute("POST", "/api/v1/passport/auth/login"));
  EXPECT_FALSE(isRecoverableRoute("POST", "/api/v1/user/order/save"));
  EXPECT_FALSE(isRecoverableRoute("GET", "/api/v1/user/infox"));
}

}  // namespace
}  // namespace korvel::panelkit

namespace korvel::panelkit {
namespace {

// Retries of failed reads without an endpoint recovery, on a clock moved by hand.
class HttpServiceRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    previousHook = SdkLogger::setOnLog(
        [this](LogLevel, const std::string& message, const std::exception_ptr&) { logs.push_back(message); });
    korvel::testing::runUntilComplete(tokens.ready());
  }
  void TearDown() override { SdkLogger::setOnLog(previousHook); }

  std::unique_ptr<HttpService> serviceWithJitter(int jitter) {
    return std::make_unique<HttpService>(server.url().toString().toStdString(), tokens,
                                         HttpServiceHooks{.clock = &clock, .jitter = [jitter] { return jitter; }, .allowLoopbackHttp = true});
  }

  // Runs the request to its end, moving the clock on whenever the loop has nothing left.
  Json finish(QCoro::Task<Json> task) {
    korvel::testing::TaskProbe<Json> probe(std::move(task));
    for (int i = 0; i < 200 && !probe.done(); ++i) {
      korvel::testing::processEventsUntil([&] { return probe.done(); }, std::chrono::milliseconds(20));
      clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(probe.done());
    return probe.get();
  }

  bool logged(std::string_view part) const {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  PanelServer server;
  korvel::testing::ManualClock clock;
  TokenManager tokens{std::make_shared<MemoryTokenStorage>()};
  std::vector<std::string> logs;
  SdkLogger::Hook previousHook;
};

TEST_F(HttpServiceRetryTest, AReadFailingTwiceIsRetriedTwiceWithGrowingJitteredDelays) {
  for (const auto& [jitter, first, second] : {std::tuple{0, "after 300ms", "after 800ms"},
                                              std::tuple{400, "after 700ms", "after 1200ms"}}) {
    logs.clear();
    auto service = serviceWithJitter(jitter);
    server.addFaults(kGuestConfig, {Fault::serverStatus(502), Fault::serverStatus(503)});
    const Json answer = finish(service->getRequest("/api/v1/guest/comm/config"));
    EXPECT_EQ(answer.value("success", false), true);
    EXPECT_TRUE(logged(std::string("(attempt 1/2) ") + first)) << jitter;
    EXPECT_TRUE(logged(std::string("(attempt 2/2) ") + second)) << jitter;
    EXPECT_TRUE(logged("[HttpService] API recovered: retry succeeded"));
    EXPECT_EQ(service->sendCount(), 3);
    // Each pass through the chain is logged as an outgoing request.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("[XBoardSDK] 📡 GET "); }),
              3);
  }
}

TEST_F(HttpServiceRetryTest, ThreeFailuresEndTheReadAndAWriteIsNeverRetried) {
  auto service = serviceWithJitter(200);
  server.addFaults(kGuestConfig, {Fault::serverStatus(502), Fault::serverStatus(502), Fault::serverStatus(502)});
  EXPECT_THROW(finish(service->getRequest("/api/v1/guest/comm/config")), EndpointException);
  EXPECT_EQ(service->sendCount(), 3);
  // One failure line for the request, after its last attempt.
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& l) {
                            return l == "[HttpService] API request failed: GET /api/v1/guest/comm/config (HTTP 502)";
                          }),
            1);

  server.addFaults("POST /api/v1/passport/auth/register", {Fault::serverStatus(502)});
  EXPECT_THROW(finish(service->postRequest("/api/v1/passport/auth/register", Json{{"email", "a@b.c"}})),
               EndpointException);
  EXPECT_EQ(service->sendCount(), 4);
  // Nor an order save: a second one could make a second order.
  server.addFaults("POST /api/v1/user/order/save", {Fault::serverStatus(502)});
  EXPECT_THROW(finish(service->postRequest("/api/v1/user/order/save", Json{{"plan_id", 1}, {"period", "month_price"}})),
               EndpointException);
  EXPECT_EQ(service->sendCount(), 5);
  // A refusal of the panel is an answer, not a failure to retry.
  server.addFaults(kLogin, {Fault::rejected("Incorrect email or password")});
  EXPECT_THROW(finish(service->postRequest("/api/v1/passport/auth/login", Json{{"email", "a@b.c"}})), ApiException);
  EXPECT_EQ(service->sendCount(), 6);
}

}  // namespace
}  // namespace korvel::panelkit
