// Launch at login as the application asks the host for it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel_app/common/auto_launch.h"
#include "korvel_app/common/tests/log_capture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using channels::MethodChannel;
using channels::Side;
using korvel::testing::runUntilComplete;

// The host's end: a registration flag, and every call it was asked.
struct FakeLaunchHost {
  channels::Messenger messenger;
  MethodChannel host{messenger, "launch_at_startup", Side::host};
  AutoLaunch autoLaunch{MethodChannel(messenger, "launch_at_startup", Side::application)};
  bool enabled = false;
  bool refuseSet = false;
  std::vector<std::string> calls;

  FakeLaunchHost() {
    host.setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
      calls.push_back(call.method + (call.arguments.is_null() ? "" : " " + call.arguments.dump()));
      if (call.method == "launchAtStartupIsEnabled") return result.success(enabled);
      if (refuseSet) return result.error("set_failed", "read-only");
      enabled = call.arguments.at("setEnabledValue").get<bool>();
      result.success();
    });
  }
};

TEST(AutoLaunch, UpdateStatusChangesTheRegistrationOnlyWhenItDiffers) {
  FakeLaunchHost fake;
  runUntilComplete(fake.autoLaunch.updateStatus(false));
  EXPECT_EQ(fake.calls, std::vector<std::string>{"launchAtStartupIsEnabled"}) << "already as wanted";
  fake.calls.clear();
  runUntilComplete(fake.autoLaunch.updateStatus(true));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"launchAtStartupIsEnabled",
                                                  R"(launchAtStartupSetEnabled {"setEnabledValue":true})"}));
  EXPECT_TRUE(runUntilComplete(fake.autoLaunch.isEnable()));
  EXPECT_TRUE(runUntilComplete(fake.autoLaunch.disable()));
  EXPECT_FALSE(fake.enabled);
}

TEST(AutoLaunch, ARefusedChangeAnswersFalseAndIsLogged) {
  testing::LogCapture logs;
  FakeLaunchHost fake;
  fake.refuseSet = true;
  EXPECT_FALSE(runUntilComplete(fake.autoLaunch.enable()));
  ASSERT_EQ(logs.lines().size(), 1U);
  EXPECT_EQ(logs.lines()[0].level, LogLevel::warning);
  EXPECT_NE(logs.lines()[0].text.find("launch at login not enabled"), std::string::npos) << logs.lines()[0].text;
}

TEST(AutoLaunch, AHostWithoutTheChannelOrWithANullAnswerFailsTheQuestion) {
  channels::Messenger messenger;
  AutoLaunch absent{MethodChannel(messenger, "launch_at_startup", Side::application)};
  EXPECT_THROW(runUntilComplete(absent.isEnable()), channels::MissingPluginError);
  MethodChannel host(messenger, "launch_at_startup", Side::host);
  host.setMethodCallHandler([](const channels::MethodCall&, channels::MethodResult result) { result.success(); });
  try {
    runUntilComplete(absent.isEnable());
    ADD_FAILURE() << "a null answer passed";
  } catch (const channels::PlatformError& error) {
    EXPECT_EQ(error.code(), "bad_result");
  }
}

}  // namespace
}  // namespace korvel::common
