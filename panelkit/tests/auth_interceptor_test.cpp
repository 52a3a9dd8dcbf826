// The bearer token, replaced sessions and expiry, against the stand-in panel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/auth_interceptor.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using outside::panel::Fault;
using outside::panel::PanelServer;

// Memory that can hold its writes and deletions until released, as a keyring still saving a
// login's token or deleting it at a logout.
class HeldStorage final : public TokenStorage {
 public:
  QCoro::Task<void> ready() override { co_return; }
  QCoro::Task<std::optional<std::string>> readToken() override { co_return std::optional<std::string>(token); }
  QCoro::Task<void> writeToken(std::string value) override {
    if (gate) {
      const async::Completer<void> waiting = *gate;
      co_await waiting;
    }
    token = std::move(value);
  }
  QCoro::Task<void> deleteToken() override {
    if (deleteGate) {
      const async::Completer<void> waiting = *deleteGate;
      co_await waiting;
    }
    token.reset();
  }

  std::optional<std::string> token;
  std::optional<async::Completer<void>> gate;
  std::optional<async::Completer<void>> deleteGate;
};

class AuthInterceptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    service = std::make_unique<HttpService>(server.url().toString().toStdString(), tokens,
                                            HttpServiceHooks{.allowLoopbackHttp = true});
    previousHook = SdkLogger::setOnLog(
        [this](LogLevel, const std::string& message, const std::exception_ptr&) { logs.push_back(message); });
    runUntilComplete(tokens.ready());
  }
  void TearDown() override { SdkLogger::setOnLog(previousHook); }

  // Signs in on the stand-in and keeps the token as a login would.
  std::string signIn() {
    server.accounts().create("user@example.com", "correct-horse");
    const QString token = server.accounts().openSession("user@example.com");
    const int revision = tokens.currentSnapshot().revision;
    EXPECT_TRUE(runUntilComplete(tokens.saveTokenIfRevision(token.toStdString(), revision)));
    return token.toStdString();
  }

  std::size_t requestsOf(const QString& route) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.route() == route;
    return n;
  }

  int countLogs(std::string_view part) const {
    int n = 0;
    for (const auto& line : logs) n += line.find(part) != std::string::npos;
    return n;
  }

  PanelServer server;
  std::shared_ptr<HeldStorage> storage = std::make_shared<HeldStorage>();
  TokenManager tokens{storage};
  std::unique_ptr<HttpService> service;
  std::vector<std::string> logs;
  SdkLogger::Hook previousHook;
};

TEST(PublicPaths, AQueryOrASubpathStaysPublicFurtherLettersDoNot) {
  EXPECT_TRUE(AuthInterceptor::isPublicPath("/api/v1/guest/comm/config"));
  EXPECT_TRUE(AuthInterceptor::isPublicPath("/api/v1/guest/comm/config?lang=en"));
  EXPECT_TRUE(AuthInterceptor::isPublicPath("https://panel.example/api/v1/passport/auth/login"));
  EXPECT_TRUE(AuthInterceptor::isPublicPath("/api/v1/guest/share/url/x"));
  EXPECT_FALSE(AuthInterceptor::isPublicPath("/api/v1/guest/comm/configx"));
  EXPECT_FALSE(AuthInterceptor::isPublicPath("/api/v1/user/info"));
}

TEST_F(AuthInterceptorTest, AProtectedRequestCarriesTheBearerTokenAndAPublicOneDoesNot) {
  const std::string token = signIn();
  const Json info = runUntilComplete(service->getRequest("/api/v1/user/info"));
  EXPECT_EQ(info.value("success", false), true);
  runUntilComplete(service->getRequest("/api/v1/guest/comm/config"));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray::fromStdString("Bearer " + token));
  EXPECT_EQ(server.requests()[1].header("Authorization"), std::nullopt);
  for (const auto& line : logs) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(AuthInterceptorTest, ARequestOfASessionReplacedWhileItWaitedForTheTokenIsNeverSent) {
  server.accounts().create("user@example.com", "correct-horse");
  const std::string token = server.accounts().openSession("user@example.com").toStdString();
  // A login still saving its token, then a logout still deleting it; each time the request
  // starts under the revision before and waits behind it in the token queue.
  using Gate = std::optional<async::Completer<void>> HeldStorage::*;
  const std::vector<std::pair<Gate, std::function<QCoro::Task<bool>()>>> changes = {
      {&HeldStorage::gate,
       [&]() -> QCoro::Task<bool> {
         co_return (co_await tokens.saveTokenIfRevision(token, tokens.currentSnapshot().revision)).has_value();
       }},
      {&HeldStorage::deleteGate, [&] { return tokens.clearSessionIfRevision(tokens.currentSnapshot().revision); }},
  };
  for (const auto& [gate, change] : changes) {
    (*storage.*gate).emplace();
    TaskProbe<bool> changing(change());
    TaskProbe<Json> request(service->getRequest("/api/v1/user/info"));
    (*storage.*gate)->complete();
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return request.done() && changing.done(); },
                                                     korvel::testing::kSafetyTimeout));
    EXPECT_TRUE(changing.get());
    try {
      request.get();
      ADD_FAILURE() << "the request was sent";
    } catch (const NetworkException& e) {
      EXPECT_EQ(e.message(), "Request belongs to a replaced authentication session");
    }
    (*storage.*gate).reset();
  }
  EXPECT_EQ(tokens.authState(), AuthState::unauthenticated);
  EXPECT_EQ(requestsOf("GET /api/v1/user/info"), 0u);
}

TEST_F(AuthInterceptorTest, ConcurrentUnauthenticatedAnswersEndTheSessionOnce) {
  signIn();
  server.addFaults("GET /api/v1/user/info", {Fault::unauthenticated(401), Fault::unauthenticated(403)});
  TaskProbe<Json> first(service->getRequest("/api/v1/user/info"));
  TaskProbe<Json> second(service->getRequest("/api/v1/user/info"));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first.done() && second.done(); },
                                                   korvel::testing::kSafetyTimeout));
  EXPECT_THROW(first.get(), AuthException);
  EXPECT_THROW(second.get(), AuthException);
  EXPECT_EQ(tokens.authState(), AuthState::unauthenticated);
  EXPECT_EQ(countLogs("[AuthInterceptor] current authentication session expired"), 1);
}

TEST_F(AuthInterceptorTest, WithoutATokenARequestGoesOutBareAndItsRefusalEndsNothing) {
  server.addFaults("GET /api/v1/user/info", {Fault::unauthenticated(401)});
  EXPECT_THROW(runUntilComplete(service->getRequest("/api/v1/user/info")), AuthException);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(countLogs("session expired"), 0);
}

TEST_F(AuthInterceptorTest, AForbiddenAnswerThatSaysNothingOfTheLoginKeepsTheSession) {
  signIn();
  server.addFaults("GET /api/v1/user/info", {Fault::json(403, R"({"message":"Forbidden"})")});
  EXPECT_THROW(runUntilComplete(service->getRequest("/api/v1/user/info")), ApiException);
  EXPECT_EQ(tokens.authState(), AuthState::authenticated);
}

}  // namespace
}  // namespace korvel::panelkit
