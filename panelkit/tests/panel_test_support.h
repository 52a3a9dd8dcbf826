#pragma once

// What the tests against the stand-in panel share: a library over a fresh stand-in, and the
// outcome of a call as one line of text, so that tables of cases can say what each answer gives.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "outside/panel/panel_server.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/exceptions/sdk_result.h"
#include "panelkit/src/core/logging/tests/sdk_log_capture.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::panelkit::testing {

inline std::string statusText(const XBoardException& e) {
  return e.statusCode() ? std::to_string(*e.statusCode()) : std::string("-");
}

// "ok " and the shown value, or the failure's kind, status and message.
template <class T>
std::string outcomeOf(QCoro::Task<T> task, const std::function<std::string(const T&)>& show) {
  try {
    return "ok " + show(korvel::testing::runUntilComplete(std::move(task)));
  } catch (const ParameterException& e) {
    return "parameter: " + e.message();
  } catch (const EndpointException& e) {
    return "endpoint(" + statusText(e) + "): " + e.message();
  } catch (const ApiException& e) {
    return "api(" + statusText(e) + "): " + e.message();
  } catch (const AuthException& e) {
    return "auth(" + statusText(e) + "): " + e.message();
  } catch (const NetworkException& e) {
    return "network(" + statusText(e) + "): " + e.message();
  }
}

inline std::string errorKindOf(const SdkError& error) {
  static const char* const kinds[] = {"unauthorized", "server", "network", "security", "rateLimit", "business",
                                      "unexpected"};
  return kinds[error.index()];
}

// "success " and the shown value, or "failure", the error's kind and its message.
template <class T>
std::string resultOf(QCoro::Task<SdkResult<T>> task, const std::function<std::string(const T&)>& show) {
  const SdkResult<T> result = korvel::testing::runUntilComplete(std::move(task));
  if (result.isSuccess()) return "success " + show(result.value());
  return "failure " + errorKindOf(result.error()) + " " + sdkErrorMessage(result.error());
}

// The library over a stand-in panel of its own, with a memory token storage and a hand-driven
// clock for the retries' waits; the library's log lines are collected.
class StandInPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { startPanel({}); }
  void TearDown() override { SdkLogger::setEnabled(false); }

  // `storage`: where the library keeps its token; none: in memory.
  void startPanel(outside::panel::PanelOptions options, std::shared_ptr<TokenStorage> storage = nullptr) {
    sdk = std::make_unique<XBoardSDK>();
    server = std::make_unique<outside::panel::PanelServer>(std::move(options));
    ASSERT_TRUE(server->start());
    const bool inMemory = storage == nullptr;
    korvel::testing::runUntilComplete(sdk->initialize({.baseUrl = server->url().toString().toStdString(),
                                                       .customStorage = std::move(storage),
                                                       .enableLogging = true,
                                                       .useMemoryStorage = inMemory,
                                                       .clock = &clock,
                                                       .jitter = [] { return 0; },
                                                       .allowLoopbackHttp = true}));
  }

  // The next answer of `route` ("POST /api/v1/…") is `body` with status 200.
  void answerOnce(const char* route, const char* body) {
    server->addFaults(QString::fromLatin1(route), {outside::panel::Fault::json(200, QByteArray(body))});
  }
  std::size_t requestCount() const { return server->requests().size(); }
  // Requests of `route` ("GET /api/v1/…") so far.
  std::size_t sentTo(const char* route) const {
    std::size_t count = 0;
    for (const auto& request : server->requests()) count += request.route() == QLatin1String(route) ? 1 : 0;
    return count;
  }
  // The body of the last request, as it was sent.
  std::string lastBody() const {
    return server->requests().empty() ? std::string("(none)") : server->requests().back().body.toStdString();
  }

  // A new account signed in through the library: its token is the session's.
  std::string signIn(const std::string& email, const std::string& password = "correct horse") {
    server->accounts().create(QString::fromStdString(email), QString::fromStdString(password));
    const QString token = server->accounts().openSession(QString::fromStdString(email));
    EXPECT_TRUE(korvel::testing::runUntilComplete(
        sdk->saveTokenIfRevision(token.toStdString(), sdk->sessionRevision().revision)));
    return token.toStdString();
  }

  // Runs `task`, moving the clock on whenever a retry waits.
  template <class T>
  T withRetries(QCoro::Task<T> task) {
    korvel::testing::TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(korvel::testing::processEventsUntil(
        [&] {
          if (clock.pendingTimerCount() > 0) clock.advance(std::chrono::seconds(5));
          return probe.done();
        },
        korvel::testing::kSafetyTimeout));
    return probe.get();
  }

  SdkLogCapture logs;
  korvel::testing::ManualClock clock;
  std::unique_ptr<XBoardSDK> sdk;
  std::unique_ptr<outside::panel::PanelServer> server;
};

// The same, with one account signed in from the start.
class SignedInPanelTest : public StandInPanelTest {
 protected:
  static constexpr const char* kEmail = "ada@example.org";

  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn(kEmail);
  }
  // A new session of the same account: a new token and session revision.
  void newSession() {
    const std::string token = server->accounts().openSession(kEmail).toStdString();
    ASSERT_TRUE(korvel::testing::runUntilComplete(sdk->saveTokenIfRevision(token, sdk->sessionRevision().revision)));
  }
  // "" or what the call fails with.
  template <class T>
  static std::string failureOf(QCoro::Task<T> task) {
    return outcomeOf<T>(std::move(task), [](const T&) { return std::string(); });
  }
  // Restarts the panel in another envelope, signed in again.
  void restart(outside::panel::PanelOptions options) {
    startPanel(std::move(options));
    signIn(kEmail);
  }
};

}  // namespace korvel::panelkit::testing
