// The window channel's table against a real widget: the checks of each method and their
// order, the binding, and the events the window reports.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWindow>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/window/window_plugin.h"
#include "korvel_app/common/tests/log_capture.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::channels::Value;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

// How a call ended: "ok", "not implemented", or the error's code and message.
std::string outcome(MethodChannel& channel, const std::string& method, const Value& arguments) {
  try {
    runUntilComplete(channel.invokeMethod(method, arguments));
    return "ok";
  } catch (const korvel::channels::PlatformError& error) {
    return error.code() + " " + error.message().value_or("");
  } catch (const korvel::channels::MissingPluginError&) {
    return "not implemented";
  }
}

// Delivers the calls and events already queued.
void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

struct WindowChannel : ::testing::Test {
  korvel::testing::ManualClock clock;
  korvel::channels::Messenger messenger;
  MethodChannel app{messenger, "window", Side::application};
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
  QWidget* viewWindow = window.get();
  WindowPlugin plugin{MethodChannel(messenger, "window", Side::host), [this] { return viewWindow; }, clock};
  std::vector<std::string> events;

  WindowChannel() {
    window->resize(640, 480);
    app.setMethodCallHandler([this](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
      if (call.method == "onEvent") events.push_back(call.arguments.value("name", ""));
      result.success();
    });
  }

  Value call(const std::string& method, const Value& arguments = nullptr) {
    return runUntilComplete(app.invokeMethod(method, arguments));
  }
  void bind() { ASSERT_EQ(outcome(app, "ensureInitialized", nullptr), "ok"); }
  std::vector<std::string> takeEvents() {
    drain();
    return std::exchange(events, {});
  }
};

constexpr const char* kUnbound = "not_initialized ensureInitialized has not run";

// Each row: a call, how it ends before the window is bound, and once it is.
TEST_F(WindowChannel, EveryMethodChecksItsArgumentsBeforeTheBinding) {
  const struct {
    const char* method;
    Value arguments;
    std::string unbound;
    std::string bound;
  } cases[] = {
      {"show", nullptr, "bad_args show: inactive", "bad_args show: inactive"},
      {"show", {{"inactive", "no"}}, "bad_args show: inactive", "bad_args show: inactive"},
      {"show", {{"inactive", true}}, kUnbound, "ok"},
      {"hide", nullptr, kUnbound, "ok"},
      {"isVisible", Value::array({1, 2}), kUnbound, "ok"},
      {"focus", nullptr, kUnbound, "ok"},
      {"setPreventClose", {{"value", nullptr}}, "bad_args setPreventClose: value", "bad_args setPreventClose: value"},
      {"setPreventClose", {{"value", false}}, kUnbound, "ok"},
      {"isMaximized", nullptr, kUnbound, "ok"},
      {"isMinimized", nullptr, kUnbound, "ok"},
      {"isFullScreen", nullptr, kUnbound, "ok"},
      {"setFullScreen", nullptr, "bad_args setFullScreen: value", "bad_args setFullScreen: value"},
      {"setFullScreen", {{"value", false}}, kUnbound, "ok"},
      {"getBounds", nullptr, kUnbound, "ok"},
      {"setBounds", {{"x", 1}, {"width", "wide"}}, "bad_args setBounds: width", "bad_args setBounds: width"},
      {"setBounds", {{"x", "left"}, {"width", "wide"}}, "bad_args setBounds: x", "bad_args setBounds: x"},
      {"setBounds", {{"width", nullptr}}, kUnbound, "ok"},
      {"setBounds", {{"x", std::numeric_limits<double>::infinity()}}, "bad_args setBounds: x", "bad_args setBounds: x"},
      {"setBounds", {{"x", 1e300}, {"y", -1e300}}, kUnbound, "ok"},
      {"isPositionSupported", nullptr, kUnbound, "ok"},
      {"setMinimumSize", {{"width", 1000}}, "bad_args setMinimumSize: height", "bad_args setMinimumSize: height"},
      {"setMinimumSize", {{"height", 680}}, "bad_args setMinimumSize: width", "bad_args setMinimumSize: width"},
      {"setMinimumSize", {{"width", 100.5}, {"height", 68}}, kUnbound, "ok"},
      {"isAlwaysOnTop", nullptr, kUnbound, "ok"},
      {"setAlwaysOnTop", {{"value", 1}}, "bad_args setAlwaysOnTop: value", "bad_args setAlwaysOnTop: value"},
      {"setTitleBarStyle", {{"windowButtonVisibility", true}}, "bad_args setTitleBarStyle: style",
       "bad_args setTitleBarStyle: style"},
      {"setTitleBarStyle", {{"style", "hidden"}}, "bad_args setTitleBarStyle: windowButtonVisibility",
       "bad_args setTitleBarStyle: windowButtonVisibility"},
      {"setTitleBarStyle", {{"style", "hidden"}, {"windowButtonVisibility", true}}, kUnbound, "ok"},
      {"setSkipTaskbar", nullptr, "bad_args setSkipTaskbar: value", "bad_args setSkipTaskbar: value"},
      {"setSkipTaskbar", {{"value", true}}, kUnbound, "ok"},
      {"setRoundedCorners", {{"value", true}}, kUnbound, "ok"},
      {"isEffectSupported", {{"effect", "Blur"}}, "bad_args isEffectSupported: effect",
       "bad_args isEffectSupported: effect"},
      {"isEffectSupported", {{"effect", "mica"}}, kUnbound, "ok"},
      // Unsupported effects fail before the binding is asked for.
      {"setEffect", {{"effect", "mica"}}, "unsupported effect mica is not supported",
       "unsupported effect mica is not supported"},
      {"setEffect", {{"effect", "glass"}, {"brightness", "dark"}}, "unsupported effect glass is not supported",
       "unsupported effect glass is not supported"},
      {"setEffect", {{"effect", "blur"}}, "unsupported effect blur is not supported",
       "unsupported effect blur is not supported"},
      {"setEffect", {{"effect", "acrylic"}}, "unsupported effect acrylic is not supported",
       "unsupported effect acrylic is not supported"},
      {"setEffect", {{"effect", "none"}, {"brightness", "Dark"}}, "bad_args setEffect: brightness",
       "bad_args setEffect: brightness"},
      {"setEffect", {{"effect", "none"}, {"tint", "red"}}, "bad_args setEffect: tint", "bad_args setEffect: tint"},
      {"setEffect", {{"effect", 3}}, "bad_args setEffect: effect", "bad_args setEffect: effect"},
      {"setEffect", {{"effect", "none"}, {"tint", nullptr}, {"brightness", "light"}}, kUnbound, "ok"},
      {"startDragging", nullptr, kUnbound, "ok"},
      {"focusBorrowedWindow", nullptr, "bad_args focusBorrowedWindow: handle", "bad_args focusBorrowedWindow: handle"},
      {"focusBorrowedWindow", {{"handle", 424242}}, "bad_args focusBorrowedWindow: handle",
       "bad_args focusBorrowedWindow: handle"},
      {"focusBorrowedWindow", {{"handle", 1e30}}, "bad_args focusBorrowedWindow: handle",
       "bad_args focusBorrowedWindow: handle"},
      {"openDevTools", nullptr, "not implemented", "not implemented"},
  };
  for (const bool bound : {false, true}) {
    if (bound) bind();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + c.arguments.dump() + (bound ? " bound" : " unbound"));
      EXPECT_EQ(outcome(app, c.method, c.arguments), bound ? c.bound : c.unbound);
    }
  }
}

TEST_F(WindowChannel, BindingNeedsTheViewsWindowAndMayBeRetried) {
  viewWindow = nullptr;
  EXPECT_EQ(outcome(app, "ensureInitialized", nullptr), "not_initialized the application's view is not in a window");
  EXPECT_EQ(outcome(app, "getBounds", nullptr), kUnbound);
  viewWindow = window.get();
  bind();
  bind();  // the same window again changes nothing
  EXPECT_EQ(call("isVisible"), Value(false));
}

TEST_F(WindowChannel, ShowAndHideReportOnlyRealChanges) {
  bind();
  takeEvents();
  call("show", {{"inactive", false}});
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(call("isVisible"), Value(true));
  call("show", {{"inactive", false}});
  call("hide");
  call("hide");
  EXPECT_FALSE(window->isVisible());
  std::vector<std::string> shownAndHidden;
  for (const std::string& event : takeEvents()) {
    if (event == "show" || event == "hide") shownAndHidden.push_back(event);
  }
  EXPECT_EQ(shownAndHidden, (std::vector<std::string>{"show", "hide"}));
}

// Without X11 there is no task-bar state to set: the call succeeds and the log says once why
// the entry stays.
TEST_F(WindowChannel, WithoutX11TheTaskBarEntryStaysAndTheLogSaysSoOnce) {
  ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
  korvel::common::testing::LogCapture log;
  bind();
  call("show", {{"inactive", true}});
  call("setSkipTaskbar", {{"value", true}});
  call("hide");
  call("setSkipTaskbar", {{"value", true}});
  call("setSkipTaskbar", {{"value", false}});
  std::vector<std::string> said;
  for (const auto& line : log.lines()) said.push_back(line.text);
  EXPECT_EQ(said, std::vector<std::string>{"[APP] the task-bar entry stays as it is: the platform " +
                                           QGuiApplication::platformName().toStdString() + " is not X11"});
}

TEST_F(WindowChannel, BoundsPlaceTheTopLeftCornerAndPartialOnesLeaveTheRest) {
  bind();
  call("show", {{"inactive", true}});
  call("setBounds", {{"x", 40}, {"y", 30.0}, {"width", 700}, {"height", 500}});
  EXPECT_EQ(call("getBounds"), (Value{{"x", 40.0}, {"y", 30.0}, {"width", 700.0}, {"height", 500.0}}));
  call("setBounds", {{"width", 900}});  // without a height the size stays
  call("setBounds", {{"x", 300}});      // without a y the position stays
  EXPECT_EQ(call("getBounds"), (Value{{"x", 40.0}, {"y", 30.0}, {"width", 700.0}, {"height", 500.0}}));
  call("setBounds", {{"width", 800}, {"height", 600}});
  EXPECT_EQ(call("getBounds"), (Value{{"x", 40.0}, {"y", 30.0}, {"width", 800.0}, {"height", 600.0}}));
  EXPECT_EQ(outcome(app, "setBounds", {{"x", 0}, {"y", 0}, {"width", "wide"}, {"height", 10}}),
            "bad_args setBounds: width");
  EXPECT_EQ(window->pos() - WindowController::screenOrigin(), QPoint(40, 30)) << "a refused call changes nothing";
  call("setMinimumSize", {{"width", 1000}, {"height", 680}});
  EXPECT_EQ(window->minimumSize(), QSize(1000, 680));
}

TEST_F(WindowChannel, ZoomFullScreenAndLevelFollowTheirCalls) {
  bind();
  call("show", {{"inactive", true}});
  takeEvents();
  call("maximize");
  EXPECT_EQ(call("isMaximized"), Value(true));
  call("maximize");  // already zoomed: nothing
  call("unmaximize");
  call("unmaximize");
  EXPECT_EQ(call("isMaximized"), Value(false));
  std::vector<std::string> zoom;
  for (const std::string& event : takeEvents()) {
    if (event == "maximize" || event == "unmaximize") zoom.push_back(event);
  }
  EXPECT_EQ(zoom, (std::vector<std::string>{"maximize", "unmaximize"}));

  call("setFullScreen", {{"value", true}});
  EXPECT_EQ(call("isFullScreen"), Value(true));
  call("setFullScreen", {{"value", true}});
  EXPECT_EQ(call("isFullScreen"), Value(true)) << "the same state again toggles nothing";
  call("setFullScreen", {{"value", false}});
  EXPECT_EQ(call("isFullScreen"), Value(false));
  const std::vector<std::string> screen = takeEvents();
  EXPECT_EQ(std::count(screen.begin(), screen.end(), "enter-full-screen"), 1);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), "leave-full-screen"), 1);

  call("setAlwaysOnTop", {{"value", true}});
  EXPECT_EQ(call("isAlwaysOnTop"), Value(true));
  EXPECT_TRUE(window->isVisible()) << "a shown window stays shown when its level changes";
  call("setAlwaysOnTop", {{"value", false}});
  EXPECT_EQ(call("isAlwaysOnTop"), Value(false));

  call("minimize");
  EXPECT_EQ(call("isMinimized"), Value(true));
  call("restore");
  EXPECT_EQ(call("isMinimized"), Value(false));
  const std::vector<std::string> minimised = takeEvents();
  EXPECT_EQ(std::count(minimised.begin(), minimised.end(), "minimize"), 1);
  EXPECT_EQ(std::count(minimised.begin(), minimised.end(), "restore"), 1);
}

TEST_F(WindowChannel, OnlyNoneAndTransparentAreSupportedAndATintIsArgb) {
  bind();
  for (const char* effect : {"none", "transparent", "blur", "acrylic", "mica", "glass"}) {
    const bool supported = std::string(effect) == "none" || std::string(effect) == "transparent";
    EXPECT_EQ(call("isEffectSupported", {{"effect", effect}}), Value(supported)) << effect;
  }
  call("setEffect", {{"effect", "transparent"}, {"tint", 0x80FF0000LL}, {"brightness", "dark"}});
  const WindowStyle& style = plugin.controller().style();
  EXPECT_EQ(style.effect, WindowEffect::transparent);
  ASSERT_TRUE(style.tint);
  EXPECT_EQ(style.tint->red(), 255);
  EXPECT_EQ(style.tint->green(), 0);
  EXPECT_NEAR(style.tint->alphaF(), 0.5, 0.01);
  EXPECT_EQ(style.appearance, WindowAppearance::dark);
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  call("setEffect", {{"effect", "none"}});
  EXPECT_FALSE(style.tint);
  EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(window->autoFillBackground()) << "opaque, on the palette's window colour";
}

// A window already on screen gets a native window with an alpha channel, and stays where it
// was; the hidden title bar keeps the effect, as the whole style is applied each time.
TEST_F(WindowChannel, TransparentOnAShownWindowRemakesItsNativeWindowWithAlpha) {
  bind();
  call("show", {{"inactive", true}});
  call("setBounds", {{"x", 40}, {"y", 50}, {"width", 640}, {"height", 420}});
  const Value bounds = call("getBounds");
  const WId before = window->windowHandle()->winId();
  ASSERT_FALSE(window->windowHandle()->requestedFormat().hasAlpha());
  call("setEffect", {{"effect", "transparent"}});
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_TRUE(window->windowHandle()->requestedFormat().hasAlpha());
  EXPECT_NE(window->windowHandle()->winId(), before) << "a native window made anew, which takes the alpha channel";
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->autoFillBackground());
  EXPECT_EQ(call("getBounds"), bounds);
  call("setTitleBarStyle", {{"style", "hidden"}, {"windowButtonVisibility", false}});
  EXPECT_EQ(plugin.controller().style().effect, WindowEffect::transparent);
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  call("setEffect", {{"effect", "none"}});
  EXPECT_FALSE(window->windowHandle()->requestedFormat().hasAlpha()) << "and gives it up again";
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowChannel, CloseReportsCloseAndPreventionKeepsTheWindow) {
  bind();
  call("show", {{"inactive", true}});
  call("setPreventClose", {{"value", true}});
  takeEvents();
  call("close");
  EXPECT_TRUE(window->isVisible());
  window->close();  // as the title bar's button does
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close", "close"}));
  call("setPreventClose", {{"value", false}});
  call("close");
  EXPECT_FALSE(window->isVisible());
  const std::vector<std::string> closing = takeEvents();
  EXPECT_EQ(closing.front(), "close");
}

TEST_F(WindowChannel, ABurstOfMovesAndResizesIsOneGeometryChange) {
  bind();
  call("show", {{"inactive", true}});
  clock.advance(1s);
  takeEvents();
  const auto geometryEvents = [this] {
    const std::vector<std::string> seen = takeEvents();
    return std::count(seen.begin(), seen.end(), "geometry-changed");
  };
  for (int step = 1; step <= 5; ++step) {
    call("setBounds", {{"x", 10 * step}, {"y", 20}, {"width", 600 + step}, {"height", 400}});
    drain();
    clock.advance(100ms);
    EXPECT_EQ(geometryEvents(), 0) << "step " << step;
  }
  clock.advance(49ms);
  EXPECT_EQ(geometryEvents(), 0);
  clock.advance(1ms);
  EXPECT_EQ(geometryEvents(), 1);
  clock.advance(10s);
  EXPECT_EQ(geometryEvents(), 0);
}

TEST_F(WindowChannel, ABorrowedWindowIsFoundAmongOurOwnWindows) {
  QWidget browser;
  browser.show();
  browser.setWindowState(Qt::WindowMinimized);
  drain();
  ASSERT_NE(browser.internalWinId(), 0u);
  EXPECT_EQ(outcome(app, "focusBorrowedWindow", {{"handle", static_cast<std::int64_t>(browser.internalWinId())}}), "ok")
      << "works before the binding";
  EXPECT_FALSE(browser.isMinimized());
  EXPECT_TRUE(browser.isVisible());
}

}  // namespace
}  // namespace vornix
