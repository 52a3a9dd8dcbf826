// The application's end of "wifi_ssid" against a host end that answers from a table.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace korvel::wifi_ssid {
namespace {

using channels::Value;
using korvel::testing::runUntilComplete;

struct WifiSsidManagerTest : ::testing::Test {
  WifiSsidManagerTest() {
    host.setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
      methods.push_back(call.method);
      result.success(reply);
    });
  }

  channels::Messenger messenger;
  channels::MethodChannel host{messenger, "wifi_ssid", channels::Side::host};
  WifiSsidManager manager{channels::MethodChannel(messenger, "wifi_ssid", channels::Side::application)};
  Value reply;
  std::vector<std::string> methods;
};

TEST_F(WifiSsidManagerTest, TheNameIsTextOrAbsent) {
  reply = "Home Net";
  EXPECT_EQ(runUntilComplete(manager.getSsid()), std::optional<std::string>("Home Net"));
  reply = nullptr;
  EXPECT_EQ(runUntilComplete(manager.getSsid()), std::nullopt);
  EXPECT_EQ(methods, (std::vector<std::string>{"getSsid", "getSsid"}));
  reply = 7;
  try {
    runUntilComplete(manager.getSsid());
    FAIL() << "a number is no name";
  } catch (const channels::PlatformError& error) {
    EXPECT_EQ(error.code(), "bad_result");
  }
}

TEST_F(WifiSsidManagerTest, PermissionRepliesMapToTheirStates) {
  const struct {
    Value reply;
    WifiSsidPermission permission;
  } cases[] = {
      {0, WifiSsidPermission::granted},
      {1, WifiSsidPermission::denied},
      {nullptr, WifiSsidPermission::denied},
      {2, WifiSsidPermission::permanentlyDenied},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    EXPECT_EQ(runUntilComplete(manager.checkPermission()), c.permission) << c.reply.dump();
    EXPECT_EQ(runUntilComplete(manager.requestPermission()), c.permission) << c.reply.dump();
  }
  EXPECT_EQ(methods.front(), "checkPermission");
  EXPECT_EQ(methods.back(), "requestPermission");
}

TEST_F(WifiSsidManagerTest, AnyOtherPermissionReplyFailsTheCaller) {
  for (const Value& bad : {Value(3), Value(-1), Value("0"), Value(0.5), Value(true)}) {
    reply = bad;
    try {
      runUntilComplete(manager.checkPermission());
      FAIL() << bad.dump() << " was taken as a permission";
    } catch (const channels::PlatformError& error) {
      EXPECT_EQ(error.code(), "INVALID_PERMISSION_STATE");
      EXPECT_EQ(error.message(), "Native wifi_ssid returned an invalid permission state.");
      EXPECT_EQ(error.details(), bad);
    }
  }
}

TEST_F(WifiSsidManagerTest, AHostWithoutThePluginFailsTheCall) {
  host.setMethodCallHandler({});
  EXPECT_THROW(runUntilComplete(manager.getSsid()), channels::MissingPluginError);
}

}  // namespace
}  // namespace korvel::wifi_ssid
