#include "window/desktop_window.h"

#include <gtest/gtest.h>

#include "platform/testsupport/event_loop.h"
#include "window/tests/fake_host.h"

namespace korvel::window {
namespace {

using channels::Value;
using korvel::testing::runUntilComplete;

struct Recorder : WindowListener {
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> onClose;
  Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void onWindowClose() override {
    log->push_back(name + " close");
    if (onClose) onClose();
  }
  void onWindowGeometryChanged() override { log->push_back(name + " geometry"); }
  void onWindowShouldTerminate() override { log->push_back(name + " terminate"); }
  void onWindowActivate() override { log->push_back(name + " activate"); }
};

struct Client : ::testing::Test {
  testing::FakeHost fake;
  DesktopWindow window{fake.app};

  Value event(Value arguments) { return runUntilComplete(fake.host.invokeMethod("onEvent", std::move(arguments))); }
};

TEST_F(Client, EveryOperationSendsItsMethodAndArguments) {
  const struct {
    std::function<QCoro::Task<>()> run;
    const char* method;
    Value arguments;
  } cases[] = {
      {[&] { return window.ensureInitialized(); }, "ensureInitialized", nullptr},
      {[&] { return window.setTitleBarStyle(TitleBarStyle::hidden); }, "setTitleBarStyle",
       {{"style", "hidden"}, {"windowButtonVisibility", true}}},
      {[&] { return window.setBounds(std::nullopt, QSizeF(1280, 800)); }, "setBounds",
       {{"width", 1280.0}, {"height", 800.0}}},
      {[&] { return window.setBounds(QPointF(10, 20), QSizeF(1280, 800)); }, "setBounds",
       {{"x", 10.0}, {"y", 20.0}, {"width", 1280.0}, {"height", 800.0}}},
      {[&] { return window.setMinimumSize(); }, "setMinimumSize", {{"width", 1000.0}, {"height", 680.0}}},
      {[&] { return window.setPreventClose(); }, "setPreventClose", {{"value", true}}},
      {[&] { return window.show(); }, "show", {{"inactive", false}}},
      {[&] { return window.focus(); }, "focus", nullptr},
      {[&] { return window.hide(); }, "hide", nullptr},
      {[&] { return window.close(); }, "close", nullptr},
      {[&] { return window.setSkipTaskbar(true); }, "setSkipTaskbar", {{"value", true}}},
      {[&] { return window.startDragging(); }, "startDragging", nullptr},
      {[&] { return window.maximize(); }, "maximize", nullptr},
      {[&] { return window.unmaximize(); }, "unmaximize", nullptr},
      {[&] { return window.setFullScreen(false); }, "setFullScreen", {{"value", false}}},
      {[&] { return window.setEffect(WindowEffect::glass, Brightness::dark); }, "setEffect",
       {{"effect", "glass"}, {"tint", nullptr}, {"brightness", "dark"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    fake.calls.clear();
    runUntilComplete(c.run());
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].method, c.method);
    EXPECT_EQ(fake.calls[0].arguments, c.arguments);
  }
}

TEST_F(Client, RequiredRepliesMustHaveTheirTypeAndHostErrorsPassThrough) {
  fake.answer("isVisible", true);
  fake.answer("isEffectSupported", false);
  EXPECT_TRUE(runUntilComplete(window.isVisible()));
  EXPECT_FALSE(runUntilComplete(window.isEffectSupported(WindowEffect::blur)));
  EXPECT_EQ(fake.calls.back().arguments, (Value{{"effect", "blur"}}));
  fake.answer("getBounds", {{"x", 10}, {"y", 20.5}, {"width", 300}, {"height", 200}});
  EXPECT_EQ(runUntilComplete(window.getBounds()), (WindowRect{10, 20.5, 310, 220.5}));

  const auto badResult = [](std::function<void()> run) -> std::string {
    try {
      run();
    } catch (const channels::PlatformError& error) {
      return error.code() + " " + error.message().value_or("");
    }
    return "no error";
  };
  fake.answer("getBounds", nullptr);
  EXPECT_EQ(badResult([&] { runUntilComplete(window.getBounds()); }), "bad_result getBounds answered null");
  fake.answer("isMaximized", nullptr);
  EXPECT_EQ(badResult([&] { runUntilComplete(window.isMaximized()); }), "bad_result isMaximized answered null");
  fake.answer("isFullScreen", "yes");
  EXPECT_EQ(badResult([&] { runUntilComplete(window.isFullScreen()); }), "bad_result isFullScreen answered string");
  fake.answer("getBounds", {{"x", 10}, {"y", "20"}, {"width", 300}, {"height", 200}});
  EXPECT_EQ(badResult([&] { runUntilComplete(window.getBounds()); }), "bad_result getBounds answered no number for y");
  fake.answers["hide"] = [](const channels::MethodCall&, channels::MethodResult& result) {
    result.error("not_initialized", "ensureInitialized has not run");
  };
  EXPECT_EQ(badResult([&] { runUntilComplete(window.hide()); }), "not_initialized ensureInitialized has not run");
}

TEST_F(Client, EventsReachEveryListenerInOrderAndUnknownOnesNone) {
  std::vector<std::string> log;
  Recorder first(&log, "first"), second(&log, "second");
  window.addListener(&first);
  window.addListener(&second);
  window.addListener(&first);
  EXPECT_TRUE(event({{"name", "geometry-changed"}}).is_null());
  EXPECT_EQ(log, (std::vector<std::string>{"first geometry", "second geometry", "first geometry"}));
  log.clear();
  event({{"name", "resize"}});
  event(nullptr);
  event({{"name", 3}});
  EXPECT_TRUE(log.empty());
  window.removeListener(&first);  // one of the two
  event({{"name", "should-terminate"}});
  event({{"name", "activate"}});
  EXPECT_EQ(log, (std::vector<std::string>{"second terminate", "first terminate", "second activate", "first activate"}));
  EXPECT_THROW(runUntilComplete(fake.host.invokeMethod("resize")), channels::MissingPluginError);
  window.removeListener(&first);
  window.removeListener(&second);
}

TEST_F(Client, AListenerRemovedDuringAnEventMissesItAndOneAddedWaits) {
  std::vector<std::string> log;
  Recorder first(&log, "first"), second(&log, "second"), late(&log, "late");
  first.onClose = [&] {
    window.removeListener(&second);
    window.addListener(&late);
  };
  window.addListener(&first);
  window.addListener(&second);
  event({{"name", "close"}});
  EXPECT_EQ(log, (std::vector<std::string>{"first close"}));
  first.onClose = nullptr;
  event({{"name", "close"}});
  EXPECT_EQ(log, (std::vector<std::string>{"first close", "first close", "late close"}));
  window.removeListener(&first);
  window.removeListener(&late);
}

}  // namespace
}  // namespace korvel::window
