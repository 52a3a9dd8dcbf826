#include "panelkit/src/core/logging/sdk_logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "panelkit/src/core/http/business_rejection.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::panelkit {
namespace {

// Puts the process-wide logger back as the test found it.
class SdkLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasEnabled = SdkLogger::enabled();
    _previous = SdkLogger::setOnLog({});
    _previousRejection = SdkLogger::setOnBusinessRejection({});
  }
  void TearDown() override {
    SdkLogger::setEnabled(_wasEnabled);
    SdkLogger::setOnLog(std::move(_previous));
    SdkLogger::setOnBusinessRejection(std::move(_previousRejection));
  }

 private:
  bool _wasEnabled = false;
  SdkLogger::Hook _previous;
  SdkLogger::RejectionHook _previousRejection;
};

TEST_F(SdkLoggerTest, WithoutAHookEnabledLinesReachThePlatformLogWithTheirError) {
  korvel::testing::LogHookCapture platform;
  SdkLogger::setEnabled(false);
  SdkLogger::log(LogLevel::info, "[TokenManager] dropped");
  SdkLogger::setEnabled(true);
  SdkLogger::log(LogLevel::warning, "[TokenManager] kept", std::make_exception_ptr(std::runtime_error("disk full")));

  const auto lines = platform.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, LogSeverity::warning);
  EXPECT_EQ(lines[0].text, "[TokenManager] kept: disk full");
}

TEST_F(SdkLoggerTest, AHookTakesEveryLineAndItsFailureStaysInside) {
  korvel::testing::LogHookCapture platform;
  SdkLogger::setEnabled(true);
  std::vector<std::string> seen;
  SdkLogger::setOnLog([&](LogLevel level, const std::string& message, const std::exception_ptr& error) {
    seen.push_back(message);
    if (level == LogLevel::error && !error) throw std::runtime_error("hook broke");
  });
  SdkLogger::log(LogLevel::debug, "first");
  EXPECT_NO_THROW(SdkLogger::log(LogLevel::error, "second"));

  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  const auto lines = platform.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "SdkLogger.onLog hook raised: hook broke");
}

TEST_F(SdkLoggerTest, ABusinessRejectionReachesItsHookWhoseFailureStaysInside) {
  korvel::testing::LogHookCapture platform;
  const SdkBusinessRejection rejection{.reason = "authentication",
                                       .method = "POST",
                                       .path = "/api/v1/passport/auth/login",
                                       .statusCode = 400,
                                       .message = "Incorrect email or password"};
  EXPECT_NO_THROW(SdkLogger::reportBusinessRejection(rejection)) << "no hook: nothing happens";

  std::vector<std::string> seen;
  SdkLogger::setOnBusinessRejection([&](const SdkBusinessRejection& r) {
    seen.push_back(r.reason + " " + r.path);
    throw std::runtime_error("context lost");
  });
  for (const bool enabled : {false, true}) {
    SdkLogger::setEnabled(enabled);
    EXPECT_NO_THROW(SdkLogger::reportBusinessRejection(rejection));
  }
  EXPECT_EQ(seen, (std::vector<std::string>(2, "authentication /api/v1/passport/auth/login")));
  const auto lines = platform.lines();
  ASSERT_EQ(lines.size(), 1u) << "written only while enabled";
  EXPECT_EQ(lines[0].severity, LogSeverity::error);
  EXPECT_EQ(lines[0].text, "SdkLogger business context hook failed: context lost");
}

TEST_F(SdkLoggerTest, WithAHookSetNothingReachesThePlatformLog) {
  korvel::testing::LogHookCapture platform;
  SdkLogger::setEnabled(true);
  int seen = 0;
  SdkLogger::setOnLog([&](LogLevel, const std::string&, const std::exception_ptr&) { ++seen; });
  for (const LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error})
    SdkLogger::log(level, "[HttpService] line");
  EXPECT_EQ(seen, 4);
  EXPECT_TRUE(platform.lines().empty());
}

}  // namespace
}  // namespace korvel::panelkit
