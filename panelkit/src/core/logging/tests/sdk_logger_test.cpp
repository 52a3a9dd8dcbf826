#include "panelkit/src/core/logging/sdk_logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/testsupport/log_hook_capture.h"

namespace korvel::panelkit {
namespace {

// Puts the process-wide logger back as the test found it.
class SdkLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasEnabled = SdkLogger::enabled();
    _previous = SdkLogger::setOnLog({});
  }
  void TearDown() override {
    SdkLogger::setEnabled(_wasEnabled);
    SdkLogger::setOnLog(std::move(_previous));
  }

 private:
  bool _wasEnabled = false;
  SdkLogger::Hook _previous;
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

}  // namespace
}  // namespace korvel::panelkit
