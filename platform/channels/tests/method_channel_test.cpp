#include "platform/channels/method_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/testsupport/event_loop.h"

namespace korvel::channels {
namespace {

using korvel::testing::runUntilComplete;

struct Channels : ::testing::Test {
  Messenger messenger;
  MethodChannel host{messenger, "window", Side::host};
  MethodChannel app{messenger, "window", Side::application};
};

TEST_F(Channels, ACallReachesTheOtherEndWithItsArgumentsAndReturnsTheValue) {
  std::vector<MethodCall> seen;
  host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    seen.push_back(call);
    result.success(Value{{"width", call.arguments["width"].get<double>() * 2}});
  });
  const Value answer = runUntilComplete(app.invokeMethod("double", Value{{"width", 21.5}}));
  EXPECT_EQ(answer, (Value{{"width", 43.0}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "double");
  // An empty success is a null value.
  host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
  EXPECT_TRUE(runUntilComplete(app.invokeMethod("hide")).is_null());
}

TEST_F(Channels, EveryKindOfFailureReachesTheCallerAsItsOwnError) {
  const struct {
    const char* method;
    const char* code;  // null: not implemented
    const char* message;
  } cases[] = {
      {"refuse", "bad_args", "show: inactive"},
      {"throw", "error", "broken"},
      {"drop", "no_reply", "drop was not answered"},
      {"unknown", nullptr, nullptr},
  };
  host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "refuse") result.error("bad_args", "show: inactive");
    else if (call.method == "throw") throw std::runtime_error("broken");
    else if (call.method == "drop") return;
    else result.notImplemented();
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    try {
      runUntilComplete(app.invokeMethod(c.method));
      ADD_FAILURE() << "answered with a value";
    } catch (const PlatformError& error) {
      ASSERT_NE(c.code, nullptr) << error.what();
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.message(), std::optional<std::string>(c.message));
      EXPECT_TRUE(error.details().is_null());
    } catch (const MissingPluginError&) {
      EXPECT_EQ(c.code, nullptr);
    }
  }
}

TEST_F(Channels, OnlyTheFirstAnswerCountsAndALateAnswerStillArrives) {
  std::optional<MethodResult> kept;
  host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
    kept = result;
    EXPECT_FALSE(result.answered());
  });
  auto call = app.invokeMethod("later");
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return kept.has_value(); }, korvel::testing::kSafetyTimeout));
  kept->success(1);
  EXPECT_TRUE(kept->answered());
  kept->error("late", "dropped");
  kept->notImplemented();
  kept.reset();
  EXPECT_EQ(runUntilComplete(std::move(call)), Value(1));
}

TEST_F(Channels, AHandlerRunsOnALaterTurnNeverInsideTheCall) {
  bool handled = false;
  host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
    handled = true;
    result.success(true);
  });
  auto call = app.invokeMethod("isVisible");
  EXPECT_FALSE(handled);
  EXPECT_EQ(runUntilComplete(std::move(call)), Value(true));
  EXPECT_TRUE(handled);
}

TEST_F(Channels, EachEndServesOnlyCallsFromTheOtherEndOfTheSameName) {
  std::vector<std::string> appSaw, hostSaw;
  app.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    appSaw.push_back(call.method + " " + call.arguments["name"].get<std::string>());
    result.success();
  });
  host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    hostSaw.push_back(call.method);
    result.success();
  });
  MethodChannel tray(messenger, "tray", Side::application);
  EXPECT_THROW(runUntilComplete(tray.invokeMethod("openMenu")), MissingPluginError);
  host.send("onEvent", Value{{"name", "show"}});
  EXPECT_TRUE(runUntilComplete(host.invokeMethod("onEvent", Value{{"name", "hide"}})).is_null());
  EXPECT_EQ(appSaw, (std::vector<std::string>{"onEvent show", "onEvent hide"}));
  EXPECT_TRUE(hostSaw.empty());
  // A cleared handler serves nothing.
  host.setMethodCallHandler({});
  EXPECT_THROW(runUntilComplete(app.invokeMethod("show")), MissingPluginError);
}

TEST(ChannelsWithoutMessenger, ACallAfterTheMessengerWentIsNotImplemented) {
  std::optional<MethodChannel> app;
  {
    Messenger messenger;
    app.emplace(messenger, "window", Side::application);
  }
  EXPECT_THROW(runUntilComplete(app->invokeMethod("show")), MissingPluginError);
}

}  // namespace
}  // namespace korvel::channels
