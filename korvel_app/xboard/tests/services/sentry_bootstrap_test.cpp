#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "platform/base/soft_assert.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using testing::ReportingTest;

std::exception_ptr failure(const std::string& text) { return std::make_exception_ptr(std::runtime_error(text)); }

// The hook in place, left in place.
UncaughtErrorHook currentHook() {
  UncaughtErrorHook hook = setUncaughtErrorHook({});
  setUncaughtErrorHook(hook);
  return hook;
}

using SentryBootstrapTest = ReportingTest;

TEST_F(SentryBootstrapTest, TagsKeptBeforeTheStartAreOnTheFirstEventAndLaterTagsAtOnce) {
  SentryBootstrap::setTag("auth.state", "unauthenticated");
  SentryBootstrap::captureError(failure("before the start"));
  EXPECT_TRUE(events->empty());

  start();
  ASSERT_TRUE(SentryBootstrap::enabled());
  SentryBootstrap::captureError(failure("first"), "frame 1", "main initialization");
  SentryBootstrap::setTag("endpoint.current", "https://api.example");
  SentryBootstrap::captureError(failure("second"));

  ASSERT_EQ(events->size(), 2u);
  const auto& first = events->at(0);
  EXPECT_EQ(first.at("tags").at("auth.state"), "unauthenticated");
  EXPECT_EQ(first.at("tags").at("flavor.id"), "brand_a");
  EXPECT_EQ(first.at("tags").at("bootstrap.stage"), "early_startup");
  EXPECT_EQ(first.at("tags").at("xb.platform"), "macos");
  EXPECT_EQ(first.at("tags").at("xb.arch"), "amd64");
  EXPECT_EQ(first.at("tags").at("swallowed.where"), "main initialization");
  EXPECT_EQ(first.at("exception").at("value"), "first");
  EXPECT_EQ(first.at("exception").at("stacktrace"), "frame 1");
  EXPECT_EQ(first.at("release"), "brand_a@0.0.1+57");
  EXPECT_EQ(first.at("environment"), "brand_a");
  EXPECT_FALSE(first.contains("user"));
  EXPECT_FALSE(first.at("tags").contains("endpoint.current"));
  // The label belongs to its event only.
  EXPECT_FALSE(events->at(1).at("tags").contains("swallowed.where"));
  EXPECT_EQ(events->at(1).at("tags").at("endpoint.current"), "https://api.example");
}

TEST_F(SentryBootstrapTest, TheRecoveredRetryLineAddsOneBreadcrumbAndNoEvent) {
  start();
  SentryBootstrap::forwardLog("info", std::string(kRecoveredRetryLine));
  EXPECT_TRUE(events->empty());

  SentryBootstrap::captureError(failure("later"));
  ASSERT_EQ(events->size(), 1u);
  const auto recovered = crumbs(events->at(0), "sdk.http.recovered");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].at("message"), "API recovered after a retry");
  EXPECT_EQ(recovered[0].at("type"), "http");
  EXPECT_EQ(recovered[0].at("level"), "info");
}

TEST_F(SentryBootstrapTest, OnlyFatalErrorAndWarningLinesAreSent) {
  start();
  struct Case {
    const char* level;
    bool withError;
    const char* expectedLevel;  // null: nothing is sent
  };
  const Case cases[] = {
      {"info", false, nullptr},        {"info", true, nullptr},      {"debug", false, nullptr},
      {"verbose", false, nullptr},     {"warning", false, "warning"}, {"warning", true, "warning"},
      {"error", false, "error"},       {"fatal", true, "fatal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + (c.withError ? " with an error" : ""));
    events->clear();
    SentryBootstrap::forwardLog(c.level, "[TokenManager] something happened",
                                c.withError ? failure("disk full") : nullptr, c.withError ? "frame 0" : "");
    if (!c.expectedLevel) {
      EXPECT_TRUE(events->empty());
      continue;
    }
    ASSERT_EQ(events->size(), 1u);
    const auto& event = events->at(0);
    EXPECT_EQ(event.at("level"), c.expectedLevel);
    EXPECT_EQ(event.at("message"), "[TokenManager] something happened");
    EXPECT_EQ(event.contains("exception"), c.withError);
    if (c.withError) {
      EXPECT_EQ(event.at("exception").at("value"), "disk full");
      EXPECT_EQ(event.at("exception").at("stacktrace"), "frame 0");
    }
  }
}

TEST_F(SentryBootstrapTest, ABlankDsnConfiguresNothingAndNothingFails) {
  for (const char* dsn : {"", "   "}) {
    SCOPED_TRACE(std::string("DSN '") + dsn + "'");
    SentryBootstrap::resetForTesting();
    start(dsn);
    EXPECT_FALSE(SentryBootstrap::enabled());
    EXPECT_FALSE(SentryBootstrap::restartRequired());
    SentryBootstrap::setTag("connectivity.online", "true");
    SentryBootstrap::captureError(failure("x"), "", "api:getPlans");
    SentryBootstrap::forwardLog("error", "[HttpService] broken", failure("y"));
    SentryBootstrap::recordBusinessRejection({.reason = "validation", .method = "POST", .path = "/p", .statusCode = 422});
    SentryBootstrap::chainUiErrorHook();
    EXPECT_NO_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(false)));
    EXPECT_TRUE(events->empty());
  }
}

TEST_F(SentryBootstrapTest, AnOptedOutStartSendsNothing) {
  start(kDsn, false);
  EXPECT_FALSE(SentryBootstrap::enabled());
  SentryBootstrap::captureError(failure("x"));
  EXPECT_TRUE(events->empty());
  EXPECT_EQ(SentryBootstrap::takeStartupPreferenceRead(), false);
  EXPECT_EQ(SentryBootstrap::takeStartupPreferenceRead(), std::nullopt);
}

TEST_F(SentryBootstrapTest, AFailedPreferenceReadMeansNoReportingAndIsKeptForTheSettings) {
  runUntilComplete(SentryBootstrap::startEarly(
      config(), []() -> QCoro::Task<bool> { throw std::runtime_error("store broken"); }, true));
  EXPECT_FALSE(SentryBootstrap::enabled());
  EXPECT_THROW(SentryBootstrap::takeStartupPreferenceRead(), std::runtime_error);
}

TEST_F(SentryBootstrapTest, OptingOutWhileRunningStopsAtOnceAndOptingInAgainStaysOff) {
  start();
  ASSERT_TRUE(SentryBootstrap::enabled());

  TaskProbe<void> optOut(SentryBootstrap::setUserOptOut(true));
  EXPECT_FALSE(SentryBootstrap::enabled());
  SentryBootstrap::captureError(failure("after opting out"));
  EXPECT_TRUE(events->empty());
  runUntilComplete(SentryBootstrap::enqueue([]() -> QCoro::Task<void> { co_return; }));
  ASSERT_TRUE(optOut.done());
  EXPECT_THROW(optOut.get(), SentryRestartRequiredException);
  EXPECT_TRUE(SentryBootstrap::restartRequired());

  EXPECT_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(false)), SentryRestartRequiredException);
  EXPECT_FALSE(SentryBootstrap::enabled());
  SentryBootstrap::captureError(failure("after opting in"));
  EXPECT_TRUE(events->empty());
}

TEST_F(SentryBootstrapTest, AnUnchangedChoiceIsAppliedAgain) {
  start();
  runUntilComplete(SentryBootstrap::setUserOptOut(false));
  EXPECT_TRUE(SentryBootstrap::enabled());
  EXPECT_FALSE(SentryBootstrap::restartRequired());
  SentryBootstrap::captureError(failure("still on"));
  EXPECT_EQ(events->size(), 1u);
}

TEST_F(SentryBootstrapTest, TheEarlyStartRunsOncePerProcess) {
  int reads = 0;
  auto counting = [&reads]() -> QCoro::Task<bool> {
    ++reads;
    co_return true;
  };
  auto first = SentryBootstrap::startEarly(config(), counting);
  auto second = SentryBootstrap::startEarly(config(), reader(false));
  runUntilComplete(std::move(first));
  runUntilComplete(std::move(second));
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(SentryBootstrap::enabled());
}

TEST_F(SentryBootstrapTest, AStartThatCannotInitialiseRequiresARestart) {
  SentryBootstrap::setTransportFactory([](const CrashClientOptions&) -> std::unique_ptr<CrashTransport> {
    throw std::runtime_error("no client");
  });
  start();
  EXPECT_FALSE(SentryBootstrap::enabled());
  EXPECT_TRUE(SentryBootstrap::restartRequired());
  EXPECT_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(false)), SentryRestartRequiredException);
}

TEST_F(SentryBootstrapTest, TheDefaultTransportRefusesADsnThatIsNotHttps) {
  SentryBootstrap::setTransportFactory({});
  start("http://public@crash.example/42");
  EXPECT_FALSE(SentryBootstrap::enabled());
  EXPECT_TRUE(SentryBootstrap::restartRequired());
}

TEST_F(SentryBootstrapTest, TheHookChainReachesTheClientThenThePreviousHook) {
  std::vector<std::string> order;
  const UncaughtErrorHook original = setUncaughtErrorHook([&](const std::exception_ptr&) {
    order.push_back("previous after " + std::to_string(events->size()) + " events");
  });
  start();
  SentryBootstrap::chainUiErrorHook();
  SentryBootstrap::chainUiErrorHook();  // once in place, it stays the one wrapper

  currentHook()(failure("unguarded"));
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->at(0).at("exception").at("value"), "unguarded");
  EXPECT_EQ(order, std::vector<std::string>{"previous after 1 events"});

  // An error of another thread reaches the client on the event loop.
  std::thread([hook = currentHook()] { hook(failure("off the loop")); }).join();
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(events->size(), 1u);
  ASSERT_TRUE(processEventsUntil([&] { return events->size() == 2; }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(events->at(1).at("exception").at("value"), "off the loop");
  order.pop_back();
  events->pop_back();

  // Stopping puts the previous hook back.
  EXPECT_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(true)), SentryRestartRequiredException);
  currentHook()(failure("after the stop"));
  EXPECT_EQ(events->size(), 1u);
  EXPECT_EQ(order.size(), 2u);
  setUncaughtErrorHook(original);
}

TEST_F(SentryBootstrapTest, NoEventHoldsATokenPasswordAddressOrBody) {
  start();
  // As the panel library logs a refused login and a failed answer.
  common::commonPrint().log("[XboardModule] sign-in for someone@example.com with token=tok-console-1");
  SentryBootstrap::recordBusinessRejection(
      {.reason = "authentication",
       .method = "POST",
       .path = "/api/v1/passport/auth/login?email=someone@example.com",
       .statusCode = 422,
       .message = "Incorrect email or password",
       .response = {{"message", "Incorrect email or password"}, {"password", "hunter2-body"}}});
  SentryBootstrap::forwardLog("warning",
                              "[HttpService] Business rejection (POST /api/v1/passport/auth/login; status: 422): "
                              "{\"email\":\"someone@example.com\",\"password\":\"hunter2-line\"}");
  SentryBootstrap::forwardLog("warning", "[HttpService] API request failed: GET /api/v1/user/info?token=tok-query-1 "
                                         "(HTTP 500)");
  SentryBootstrap::forwardLog("error", "[AuthInterceptor] Error in onRequest",
                              failure("Authorization: Bearer tok-bearer-1 refused: <html><body>secret page "
                                      "hunter2-html</body></html>"));
  SentryBootstrap::captureError(failure("answer {\"data\":{\"auth_data\":\"tok-body-1\"}} was not confirmed"));

  ASSERT_EQ(events->size(), 4u);
  for (const auto& event : *events) {
    const std::string text = event.dump();
    SCOPED_TRACE(text);
    for (const char* secret : {"someone@example.com", "hunter2", "tok-console-1", "tok-query-1", "tok-bearer-1",
                               "tok-body-1", "secret page"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_FALSE(event.contains("user"));
  }
  const auto rejections = crumbs(events->back(), "sdk.http.business_rejection");
  ASSERT_EQ(rejections.size(), 1u);
  EXPECT_EQ(rejections[0].at("message"), "Incorrect email or password");
  const nlohmann::json data = rejections[0].at("data");
  EXPECT_EQ(data.size(), 4u);
  EXPECT_EQ(data.at("reason"), "authentication");
  EXPECT_EQ(data.at("method"), "POST");
  EXPECT_EQ(data.at("status_code"), 422);
  EXPECT_EQ(data.at("path").get<std::string>().rfind("/api/v1/passport/auth/login", 0), 0u);
  // What stays of the lines is still worth reading.
  EXPECT_NE(events->at(0).at("message").get<std::string>().find("Business rejection (POST"), std::string::npos);
  EXPECT_EQ(crumbs(events->back(), "console").empty(), false);
}

TEST_F(SentryBootstrapTest, PlatformTagsNameTheRunningSystem) {
  SentryBootstrap::setPlatformTagsForTesting(std::nullopt);
  const auto tags = SentryBootstrap::platformTags();
  ASSERT_EQ(tags.size(), 2u);
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(tags.at("xb.platform"), "linux");
  EXPECT_EQ(tags.at("xb.arch"), "amd64");
#else
  EXPECT_TRUE(tags.contains("xb.platform"));
#endif
}

TEST_F(SentryBootstrapTest, TheStartUpsReporterReportsThroughTheGateway) {
  const auto reporter = SentryBootstrap::crashReporter();
  runUntilComplete(reporter->startEarly(config(), [] { return true; }));
  ASSERT_TRUE(SentryBootstrap::enabled());
  EXPECT_EQ(SentryBootstrap::takeStartupPreferenceRead(), true);
  reporter->reportError(failure("init failed"), "trace", "main initialization");
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->at(0).at("tags").at("swallowed.where"), "main initialization");
}

}  // namespace
}  // namespace korvel::xboard
