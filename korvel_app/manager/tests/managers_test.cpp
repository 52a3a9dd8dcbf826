// The managers over the application's container with a fake core: what a profile switch,
// the log setting and bursts of core events do.

#include <gtest/gtest.h>

#include <array>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "brisel_ui/core/view_scope.h"
#include "korvel_app/common/auto_launch.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/system_dns.h"
#include "korvel_app/core/event.h"
#include "korvel_app/manager/app_state_manager.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/manager/core_manager.h"
#include "korvel_app/manager/core_recovery.h"
#include "korvel_app/manager/proxy_manager.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/manager/theme_manager.h"
#include "korvel_app/manager/window_header.h"
#include "korvel_app/manager/window_manager.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/process/command_runner.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "window/tests/fake_host.h"
#include "window/window_visibility_controller.h"

namespace korvel::manager {
namespace {

using core::CoreMethod;
using namespace std::chrono_literals;

class CoreManagerTest : public providers::testing::ActionsTest {
 protected:
  CoreManagerTest() {
    manager = std::make_unique<CoreManager>(
        container(), events, debouncer, throttler,
        CoreManager::Options{.runAfterFrame = [this](std::function<void()> callback) { afterFrame.push_back(callback); },
                             .state = &state});
  }
  ~CoreManagerTest() override { manager.reset(); }

  void runFrames() {
    while (!afterFrame.empty()) {
      auto callbacks = std::exchange(afterFrame, {});
      for (auto& callback : callbacks) callback();
    }
  }
  std::size_t calls(CoreMethod method) const {
    return std::count_if(core->calls.begin(), core->calls.end(), [&](const auto& call) { return call.method == method; });
  }
  void setStatus(models::CoreStatus status) { container().read(providers::coreStatusProvider.notifier())->setState(status); }
  void setOpenLogs(bool open) {
    auto settings = container().read(providers::appSettingProvider.notifier());
    auto next = settings->state();
    next.openLogs = open;
    settings->setState(next);
  }
  void send(models::CoreEventType type, Json data) {
    events.sendEvent(models::CoreEvent{.type = type, .data = AnyValue(std::move(data))});
    korvel::testing::processEventsUntil([] { return false; }, 20ms);
  }

  core::CoreEventManager events;
  common::Throttler throttler{clock};
  std::unique_ptr<CoreManager> manager;
};

TEST_F(CoreManagerTest, ProfileSwitchEmptiesTheLiveBuffersAndAppliesWithForce) {
  setInitialized();
  container().read(providers::requestCountProvider.notifier())->setState(7);
  container().read(providers::currentProfileIdProvider.notifier())->setValue(5);
  EXPECT_EQ(builds, 0) << "the setup waits for the next frame";
  runFrames();
  settle([&] { return builds == 1 && calls(CoreMethod::configSetup) == 1; });
  EXPECT_EQ(container().read(providers::requestCountProvider), 0);
}

TEST_F(CoreManagerTest, ProfileSwitchBeforeTheStartUpFinishedDoesNothing) {
  container().read(providers::currentProfileIdProvider.notifier())->setValue(5);
  runFrames();
  korvel::testing::processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(builds, 0);
}

TEST_F(CoreManagerTest, LogStreamFollowsTheSettingOnlyWhileConnected) {
  setStatus(models::CoreStatus::disconnected);
  setOpenLogs(true);
  EXPECT_EQ(calls(CoreMethod::logStart), 0u) << "nothing is sent to a core that is not there";
  setStatus(models::CoreStatus::connected);
  settle([&] { return calls(CoreMethod::logStart) == 1; });
  setOpenLogs(false);
  settle([&] { return calls(CoreMethod::logStop) == 1; });
  EXPECT_EQ(calls(CoreMethod::logStart), 1u);
}

TEST_F(CoreManagerTest, BurstsOfDialerLoopsShowOneBannerPerWindow) {
  for (int i = 0; i < 10; ++i) send(models::CoreEventType::dialerLoop, "hk");
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners.front(), "Dialing through hk leads back to the proxy that uses it, so the connection was stopped");
  clock.advance(CoreManager::kBannerWindow + 1s);
  send(models::CoreEventType::dialerLoop, "jp");
  EXPECT_EQ(banners.size(), 2u);
}

TEST_F(CoreManagerTest, RouteChangeEventsReachTheRouteTracker) {
  Subscription keep = container().listen(providers::routeTrackerProvider, [](const auto&) {});
  const std::int64_t before = container().read(providers::routeTrackerProvider).routeVersion;
  send(models::CoreEventType::routeChanged, Json{{"core-epoch", 3}, {"route-version", before + 4}});
  EXPECT_EQ(container().read(providers::routeTrackerProvider).routeVersion, before + 4);
}

TEST_F(CoreManagerTest, CoreLogsReachTheLogsBuffer) {
  send(models::CoreEventType::log, Json{{"LogLevel", "info"}, {"Payload", "hello"}});
  EXPECT_EQ(container().read(providers::logsProvider).size(), 1u);
}

// A core lost while connected is started again once; lost again soon after, or failing to
// start, it is left stopped and the proxy is stopped with it.
class CoreLossTest : public CoreManagerTest {
 protected:
  CoreLossTest() {
    setInitialized();
    container().read(providers::appVisibleProvider.notifier())->setState(true);
  }
  void startProxy() {
    finish(setup()->requestRun(true, false));
    ASSERT_TRUE(container().read(providers::isStartProvider));
  }
  bool isStart() { return container().read(providers::isStartProvider); }
  // The lifecycle reports the loss; the restart runs on the next turn.
  void loseCore() {
    setStatus(models::CoreStatus::connected);
    send(models::CoreEventType::crash, "core done");
    clock.advance(0s);
  }
  void settleRestart() {
    settle([&] {
      return !coreAction()->restartRunning() &&
             container().read(providers::coreStatusProvider) == models::CoreStatus::connected;
    });
  }
};

TEST_F(CoreLossTest, ALostCoreIsStartedAgainOnceAndALossSoonAfterStopsTheProxy) {
  startProxy();
  const std::size_t setupsBefore = calls(CoreMethod::configSetup);
  loseCore();
  settleRestart();
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_TRUE(isStart()) << "the proxy runs again";
  EXPECT_GT(calls(CoreMethod::configSetup), setupsBefore) << "the profile is applied to the new core";
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners.back(), "The core stopped unexpectedly and is being started again");

  clock.advance(CoreRecovery::kSteadyRun - 1s);
  // The stop cannot reach the core that is gone; that is no news to the user.
  for (CoreMethod gone : {CoreMethod::listenerStop, CoreMethod::trafficReset})
    core->fail(gone, std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable,
                                                                       "the core is not running")));
  loseCore();
  settle([&] { return !isStart(); });
  // The fake answers at once: the rest of the stop is over within a few turns.
  korvel::testing::processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(lifecycleRestarts, 1) << "not started a second time";
  EXPECT_EQ(container().read(providers::coreStatusProvider), models::CoreStatus::disconnected);
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners.back(),
            "The core stopped again soon after its restart, so the proxy was turned off and the system proxy "
            "settings restored");
}

TEST_F(CoreLossTest, ALossLongAfterARestartIsRestartedAgain) {
  startProxy();
  loseCore();
  settleRestart();
  clock.advance(CoreRecovery::kSteadyRun);
  loseCore();
  settleRestart();
  EXPECT_EQ(lifecycleRestarts, 2);
  EXPECT_TRUE(isStart());
}

TEST_F(CoreLossTest, ARestartThatFailsStopsTheProxyAndSaysWhy) {
  startProxy();
  editableEnvironment->driveCore = [](core::CoreHandlerInterface&, bool) -> QCoro::Task<core::CoreLifecycleResult> {
    throw std::runtime_error("no core here");
    co_return core::CoreLifecycleResult{};
  };
  loseCore();
  settle([&] { return !isStart(); });
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners.back(),
            "The core stopped unexpectedly and could not be started again (no core here), so the proxy was turned "
            "off and the system proxy settings restored");
}

TEST_F(CoreLossTest, ALossWithTheProxyOffRestartsTheCoreWithoutStartingTheProxy) {
  loseCore();
  settleRestart();
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_FALSE(isStart());
  loseCore();
  korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_EQ(banners.back(), "The core stopped again soon after its restart, so it was not started again");
}

// Left down after a second loss, the core is brought back by the user's next start before
// the run state turns on; a restart that fails leaves the proxy off and reaches the caller.
TEST_F(CoreLossTest, AStartAfterTheCoreWasLeftDownStartsTheCoreFirst) {
  for (const bool restartFails : {false, true}) {
    SCOPED_TRACE(restartFails ? "the restart fails" : "the restart succeeds");
    loseCore();
    settleRestart();
    loseCore();
    korvel::testing::processEventsUntil([] { return false; }, 20ms);
    const int restartsBefore = lifecycleRestarts;
    if (restartFails) {
      editableEnvironment->driveCore = [](core::CoreHandlerInterface&, bool) -> QCoro::Task<core::CoreLifecycleResult> {
        throw std::runtime_error("no core here");
        co_return core::CoreLifecycleResult{};
      };
    }
    korvel::testing::TaskProbe<bool> start(setup()->updateStatus(true));
    EXPECT_FALSE(isStart()) << "not shown running while the core is down";
    settle([&] { return start.done(); });
    if (restartFails) {
      EXPECT_THROW(start.get(), std::runtime_error);
      EXPECT_FALSE(isStart());
      EXPECT_EQ(container().read(providers::coreStatusProvider), models::CoreStatus::disconnected);
      continue;
    }
    EXPECT_TRUE(start.get());
    EXPECT_EQ(lifecycleRestarts, restartsBefore + 1);
    EXPECT_TRUE(isStart());
    EXPECT_EQ(container().read(providers::coreStatusProvider), models::CoreStatus::connected);
    // Back and connected: a later start is an ordinary one.
    finish(setup()->updateStatus(false));
    finish(setup()->updateStatus(true));
    EXPECT_EQ(lifecycleRestarts, restartsBefore + 1);
    finish(setup()->updateStatus(false));
    clock.advance(CoreRecovery::kSteadyRun);
  }
}

class AppStateManagerTest : public providers::testing::ActionsTest {};

TEST_F(AppStateManagerTest, ResumingCountsAReturnAfterTheFrameAndFollowsVisibility) {
  std::vector<std::function<void()>> frames;
  Subscription keep = container().listen(providers::routeTrackerProvider, [](const auto&) {});
  AppStateManager manager(container(), debouncer,
                          {.runAfterFrame = [&](std::function<void()> callback) { frames.push_back(callback); },
                           .followPlatformLifecycle = false,
                           .state = &state});
  manager.onLifecycleChanged(providers::AppLifecycleState::hidden);
  EXPECT_FALSE(container().read(providers::appVisibleProvider));
  manager.onLifecycleChanged(providers::AppLifecycleState::resumed);
  EXPECT_TRUE(container().read(providers::appVisibleProvider));
  EXPECT_EQ(container().read(providers::routeTrackerProvider).resumes, 0);
  ASSERT_EQ(frames.size(), 1u);
  frames.front()();
  EXPECT_EQ(container().read(providers::routeTrackerProvider).resumes, 1);
}

// Start-up checks the Wi-Fi name's permission itself; each return to the foreground checks again.
TEST_F(AppStateManagerTest, AReturnToTheForegroundChecksTheWifiNamePermission) {
  int checks = 0;
  container().read(providers::locationPermissionsProvider.notifier())->setHost({.check = [&]() -> QCoro::Task<providers::WifiSsidPermission> {
    ++checks;
    co_return providers::WifiSsidPermission::granted;
  }});
  AppStateManager manager(container(), debouncer, {.followPlatformLifecycle = false, .state = &state});
  manager.onLifecycleChanged(providers::AppLifecycleState::resumed);
  manager.onLifecycleChanged(providers::AppLifecycleState::resumed);
  EXPECT_EQ(checks, 0) << "the first report is the start";
  manager.onLifecycleChanged(providers::AppLifecycleState::hidden);
  manager.onLifecycleChanged(providers::AppLifecycleState::resumed);
  settle([&] { return checks == 1; });
  EXPECT_EQ(container().read(providers::locationPermissionsProvider), providers::WifiSsidPermission::granted);
}

TEST_F(AppStateManagerTest, GroupIconsAndIconSetCoversAreWarmed) {
  std::vector<std::vector<std::string>> warmed;
  auto groups = container().read(providers::groupsProvider.notifier());
  groups->setState(List<models::Group>{models::Group{.icon = "https://icons.test/a.png", .name = "A"}});
  AppStateManager manager(container(), debouncer,
                          {.followPlatformLifecycle = false,
                           .state = &state,
                           .warmIcons = [&](std::vector<std::string> icons) { warmed.push_back(std::move(icons)); }});
  ASSERT_FALSE(warmed.empty()) << "the current groups at once";
  EXPECT_EQ(warmed.front(), std::vector<std::string>{"https://icons.test/a.png"});
  warmed.clear();
  groups->setState(List<models::Group>{models::Group{.icon = "https://icons.test/a.png", .name = "A"},
                                       models::Group{.icon = "", .name = "B"}});
  ASSERT_EQ(warmed.size(), 1u);
  EXPECT_EQ(warmed.front(), (std::vector<std::string>{"https://icons.test/a.png", ""}));
}

// The first, immediate call on the coordinator is what repairs a crash: the list of DNS
// servers a crashed run left recorded is put back once the manager exists.
TEST_F(AppStateManagerTest, TheSystemDnsFollowsItsSettingFromTheStartRepairingACrash) {
  korvel::testing::TempDir folder;
  common::Preferences preferences(common::Preferences::openerAt(folder.filePath(QStringLiteral("preferences.json"))));
  ASSERT_TRUE(preferences.store()
                  ->setString(common::kSystemDnsRecordKey,
                              common::SystemDnsRecord{.service = "Wi-Fi", .servers = {"9.9.9.9"}}.toJson().dump())
                  .ok());
  process::FakeCommandRunner runner([](const process::FakeCommandRunner::Call&) { return process::CommandResult{0, "", ""}; });
  common::SystemDnsCoordinator dns{common::MacOS(runner), common::PreferencesSystemDnsStore(preferences)};
  AppStateManager manager(container(), debouncer, {.followPlatformLifecycle = false, .state = &state, .systemDns = &dns});
  const process::FakeCommandRunner::Call repair{"networksetup", {"-setdnsservers", "Wi-Fi", "9.9.9.9"}};
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return std::find(runner.calls.begin(), runner.calls.end(), repair) != runner.calls.end(); }, 10s));
  EXPECT_EQ(dns.held(), std::nullopt);
}

class WindowManagerTest : public providers::testing::ActionsTest {
 protected:
  void event(const char* name) {
    korvel::testing::runUntilComplete(fake.host.invokeMethod("onEvent", {{"name", name}}));
  }
  void setBlur(bool on) {
    container().read(providers::themeSettingProvider.notifier())->updateState([on](models::ThemeProps theme) {
      theme.sidebarBlur = on;
      return theme;
    });
  }
  void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  std::size_t count(const std::string& method) const {
    const auto names = fake.methods();
    return std::size_t(std::count(names.begin(), names.end(), method));
  }

  window::testing::FakeHost fake;
  window::DesktopWindow window{fake.app};
  window::WindowVisibilityController visibility{window, clock};
};

// Two blur requests in a row, the first answered last: only the second's answer counts.
TEST_F(WindowManagerTest, OnlyTheNewestBlurAnswerReachesTheSurfaces) {
  std::optional<channels::MethodResult> held;
  fake.answers["isEffectSupported"] = [&](const channels::MethodCall&, channels::MethodResult& result) { held = result; };
  auto manager = std::make_unique<WindowManager>(container(), WindowManager::Options{.window = &window, .visibility = &visibility});
  settle();
  EXPECT_EQ(count("setEffect"), 1u) << "the request of the moment, at once";
  setBlur(true);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return held.has_value(); }, 10s));
  setBlur(false);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("setEffect") == 2; }, 10s));
  EXPECT_EQ(container().read(providers::windowBlurProvider), std::nullopt);
  held->success(true);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("setEffect") == 3; }, 10s));
  settle();
  EXPECT_EQ(fake.calls.back().arguments["effect"], "glass");
  EXPECT_EQ(container().read(providers::windowBlurProvider), std::nullopt) << "the late answer is stale";

  // Glass once found is kept: a new request asks nothing.
  fake.calls.clear();
  setBlur(true);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("setEffect") == 1; }, 10s));
  settle();
  EXPECT_EQ(count("isEffectSupported"), 0u);
  EXPECT_EQ(container().read(providers::windowBlurProvider), WindowManager::kBlurOpacity);
}

// A burst of moves stores one size 120 ms after the last; a maximised window stores none, and
// "maximize" drops a pending capture.
TEST_F(WindowManagerTest, ABurstOfMovesStoresOneSizeAndAMaximisedWindowNone) {
  fake.answer("isMaximized", false);
  fake.answer("isFullScreen", false);
  fake.answer("isMinimized", false);
  fake.answer("getBounds", {{"x", 10}, {"y", 20}, {"width", 1200}, {"height", 800}});
  WindowManager manager(container(), {.window = &window, .visibility = &visibility});
  const models::WindowProps before = container().read(providers::windowSettingProvider);
  event("geometry-changed");
  clock.advance(100ms);
  event("geometry-changed");
  clock.advance(100ms);
  settle();
  EXPECT_EQ(count("getBounds"), 0u);
  clock.advance(20ms);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("getBounds") == 1; }, 10s));
  settle();
  models::WindowProps stored = container().read(providers::windowSettingProvider);
  EXPECT_EQ(stored.width, 1200);
  EXPECT_EQ(stored.height, 800);
  EXPECT_EQ(stored.top, before.top) << "the position is not taken";

  event("geometry-changed");
  event("maximize");
  clock.advance(1s);
  settle();
  EXPECT_EQ(count("getBounds"), 1u) << "maximize dropped the pending capture";
  fake.answer("isMaximized", true);
  event("geometry-changed");
  clock.advance(1s);
  settle();
  EXPECT_EQ(count("getBounds"), 1u) << "a maximised window has no size of its own";
}

// Reopening the running application shows the window; once the manager is gone its events
// reach nothing.
TEST_F(WindowManagerTest, ActivateShowsTheWindowAndAGoneManagerHearsNothing) {
  auto manager = std::make_unique<WindowManager>(container(), WindowManager::Options{.window = &window, .visibility = &visibility});
  event("activate");
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("show") == 1; }, 10s));
  event("geometry-changed");
  manager.reset();
  clock.advance(1s);
  event("activate");
  settle();
  EXPECT_EQ(count("show"), 1u);
  EXPECT_EQ(count("getBounds"), 0u);
}

// Flipping the setting back and forth asks the host once, after the changes pause, for the
// last value; a manager that is gone asks nothing.
TEST_F(WindowManagerTest, LaunchAtLoginFollowsTheSettingOnceItsChangesPause) {
  channels::Messenger messenger;
  channels::MethodChannel host(messenger, "launch_at_startup", channels::Side::host);
  std::vector<std::string> asked;
  bool registered = false;
  host.setMethodCallHandler([&](const channels::MethodCall& call, channels::MethodResult result) {
    asked.push_back(call.method);
    if (call.method == "launchAtStartupIsEnabled") return result.success(registered);
    registered = call.arguments.at("setEnabledValue").get<bool>();
    result.success();
  });
  common::AutoLaunch autoLaunch(channels::MethodChannel(messenger, "launch_at_startup", channels::Side::application));
  const auto setAutoLaunch = [this](bool on) {
    container().read(providers::appSettingProvider.notifier())->updateState([on](models::AppSettingProps settings) {
      settings.autoLaunch = on;
      return settings;
    });
  };
  auto manager = std::make_unique<WindowManager>(
      container(), WindowManager::Options{.autoLaunch = &autoLaunch, .debouncer = &debouncer});
  setAutoLaunch(true);
  clock.advance(300ms);
  setAutoLaunch(false);
  clock.advance(300ms);
  setAutoLaunch(true);
  settle();
  EXPECT_TRUE(asked.empty()) << "nothing before the changes pause";
  clock.advance(common::Debouncer::kDefaultDelay);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return registered; }, 10s));
  EXPECT_EQ(asked, (std::vector<std::string>{"launchAtStartupIsEnabled", "launchAtStartupSetEnabled"}));

  setAutoLaunch(false);
  manager.reset();
  clock.advance(common::Debouncer::kDefaultDelay);
  settle();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(registered);
}

TEST(CenteredPosition, CentresOnTheDisplayUnderThePointerElseThePrimaryWithinItsVisibleArea) {
  const DisplayGeometry primary{.size = {1920, 1080}, .visiblePosition = QPointF(0, 25), .visibleSize = QSizeF(1920, 1055)};
  const DisplayGeometry right{.size = {1280, 800}, .visiblePosition = QPointF(1920, 0)};
  const DisplayGeometry unplaced{.size = {800, 600}};
  const std::vector<DisplayGeometry> displays{primary, unplaced, right};
  const QSizeF window(1000, 680);
  EXPECT_EQ(centeredPosition(window, primary, displays, QPointF(100, 100)), QPointF(460, 25 + 187.5));
  EXPECT_EQ(centeredPosition(window, primary, displays, QPointF(2000, 50)), QPointF(1920 + 140, 60))
      << "its full size where no visible size is known";
  EXPECT_EQ(centeredPosition(window, primary, displays, QPointF(5000, 5000)), QPointF(460, 212.5)) << "off every display";
  EXPECT_EQ(centeredPosition(window, primary, displays, std::nullopt), QPointF(460, 212.5));
  EXPECT_EQ(centeredPosition(window, unplaced, {unplaced}, QPointF(10, 10)), QPointF(-100, -40))
      << "a display without a position is never chosen by the pointer, and centres from the origin";
}

class WindowHeaderTest : public WindowManagerTest {
 protected:
  void setWidth(double width) {
    container().read(providers::viewSizeProvider.notifier())->setState(providers::Size{.width = width, .height = 700});
  }
};

TEST_F(WindowHeaderTest, StandsOverThePageOnlyInTheNarrowLayoutWhenTheTitleBarIsHidden) {
  container().read(providers::versionProvider.notifier())->setState(14);
  setWidth(1200);
  auto* page = new QWidget;
  WindowHeaderContainer holder(container(), page, &window);
  holder.resize(400, 700);
  holder.show();
  settle();
  EXPECT_EQ(holder.header(), nullptr);
  EXPECT_EQ(page->geometry(), QRect(0, 0, 400, 700));

  setWidth(400);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return holder.header() != nullptr; }, 10s));
  EXPECT_EQ(holder.header()->geometry(), QRect(0, 0, 400, kHeaderHeight));
  EXPECT_EQ(page->geometry(), QRect(0, kHeaderHeight, 400, 700 - kHeaderHeight));

  container().read(providers::versionProvider.notifier())->setState(10);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return holder.header() == nullptr; }, 10s))
      << "a system that keeps its title bar needs no header";
  EXPECT_EQ(page->geometry(), QRect(0, 0, 400, 700));
}

// A press that moves starts the window's drag; a double click zooms, asking the window first.
TEST_F(WindowHeaderTest, ADragMovesTheWindowAndADoubleClickZoomsIt) {
  fake.answer("isAlwaysOnTop", false);
  fake.answer("isMaximized", false);
  fake.answer("isFullScreen", false);
  WindowHeader header(container(), window, {});
  header.resize(400, kHeaderHeight);
  header.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
  WindowHeaderBar* bar = header.bar();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseMove(bar, QPoint(101, 10));
  settle();
  EXPECT_EQ(count("startDragging"), 0u) << "within the slop";
  QTest::mouseMove(bar, QPoint(110, 10));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(110, 10));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("startDragging") == 1; }, 10s));

  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(200, 10));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return count("maximize") == 1; }, 10s));
  EXPECT_EQ(count("startDragging"), 1u);
}

class ViewManagersTest : public providers::testing::ActionsTest {
 protected:
  AfterFrame afterFrame() {
    return [this](std::function<void()> callback) { frames.push_back(std::move(callback)); };
  }
  void drawFrame() {
    auto due = std::exchange(frames, {});
    for (auto& callback : due) callback();
  }
  std::vector<std::function<void()>> frames;
};

TEST_F(ViewManagersTest, TheViewSizeIsTheLastLayoutsAndWaitsForTheFrame) {
  QWidget view;
  new ThemeManager(&view, container(), afterFrame());
  view.resize(640, 480);
  view.show();
  view.resize(900, 600);
  EXPECT_EQ(container().read(providers::viewSizeProvider).width, 0) << "nothing is stored while laying out";
  drawFrame();
  EXPECT_EQ(container().read(providers::viewSizeProvider), (providers::Size{.width = 900, .height = 600}));
}

// The page tree sees the window's padding, except a top of more than 30 % of the view's height,
// which it sees as 20; a resize of the window weighs the top again against the new height.
TEST_F(ViewManagersTest, APaddingTopOverThirtyPercentOfTheViewHeightIsTwenty) {
  QWidget view;
  auto* manager = new ThemeManager(&view, container(), afterFrame());
  auto* page = new QWidget(&view);
  // Left, top, right, bottom.
  std::array<double, 4> seen{};
  brisel::ScopeWatcher* watcher = nullptr;
  watcher = new brisel::ScopeWatcher(page, [&] {
    const QMarginsF padding = brisel::ViewPaddingScope::of(*watcher);
    seen = {padding.left(), padding.top(), padding.right(), padding.bottom()};
  });
  watcher->refreshNow();
  view.resize(400, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const auto padded = [&](double top) {
    manager->setWindowPadding(QMarginsF(4, top, 6, 8));
    QCoreApplication::processEvents();
    return seen;
  };
  struct Case {
    double top;
    double shown;
  };
  for (const Case& c : {Case{200, 20}, Case{151, 20}, Case{150, 150}, Case{60, 60}, Case{0, 0}})
    EXPECT_EQ(padded(c.top), (std::array<double, 4>{4, c.shown, 6, 8})) << "a top of " << c.top << " in 500";

  padded(150);
  view.resize(400, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::array<double, 4>{4, 20, 6, 8})) << "150 is more than 30 % of 400";
  drawFrame();
  EXPECT_EQ(container().read(providers::viewSizeProvider), (providers::Size{.width = 400, .height = 400}));
  view.resize(400, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::array<double, 4>{4, 150, 6, 8}));
}

TEST_F(ViewManagersTest, OnlyTheLocaleStillHeldAfterTheFrameIsPublished) {
  std::vector<std::optional<std::string>> published;
  Subscription listening = container().listen(
      providers::loadedLocaleProvider, [&](const auto&, const std::optional<std::string>& locale) { published.push_back(locale); });
  {
    LocaleManager manager(container(), afterFrame());
    manager.localeRead("zh_CN");
    manager.localeRead("en");
    manager.localeRead("en");
    EXPECT_TRUE(published.empty());
    drawFrame();
    EXPECT_EQ(published, (std::vector<std::optional<std::string>>{"en"}));
    manager.localeRead("zh_CN");
  }
  drawFrame();
  EXPECT_EQ(published.size(), 1u) << "a manager that went publishes nothing";
}


// Every change of the proxy state reaches the system proxy through the host's queue.
class ProxyManagerTest : public providers::testing::ActionsTest {
 protected:
  class RecordingProxy : public providers::SystemProxyService {
   public:
    explicit RecordingProxy(std::vector<std::string>& calls) : _calls(calls) {}
    QCoro::Task<bool> set(std::int64_t port, List<std::string> bypass) override {
      std::string call = "set " + std::to_string(port);
      for (const auto& domain : bypass) call += " " + domain;
      _calls.push_back(call);
      co_return true;
    }
    QCoro::Task<bool> clear() override {
      _calls.push_back("clear");
      co_return true;
    }

   private:
    std::vector<std::string>& _calls;
  };

  explicit ProxyManagerTest(bool leftSet = false)
      : providers::testing::ActionsTest({providers::desktopHostProvider.overrideWithBuild([this](container::Ref) {
          auto host = std::make_shared<providers::DesktopHost>();
          host->systemProxyQueue = queue;
          return std::shared_ptr<const providers::DesktopHost>(host);
        })}),
        queue(std::make_shared<providers::SystemProxyQueue>(service, leftSet)) {}

  void setRunning(bool running) {
    container().read(providers::runTimeProvider.notifier())->setState(running ? std::optional<std::int64_t>(1) : std::nullopt);
  }
  void setNetwork(const std::function<void(models::NetworkProps&)>& change) {
    auto notifier = container().read(providers::networkSettingProvider.notifier());
    auto next = notifier->state();
    change(next);
    notifier->setState(next);
  }
  void settleQueue() { korvel::testing::processEventsUntil([] { return false; }, 20ms); }

  std::vector<std::string> calls;
  RecordingProxy service{calls};
  std::shared_ptr<providers::SystemProxyQueue> queue;
};

TEST_F(ProxyManagerTest, TheProxyFollowsTheRunStateAndTheSettingOnly) {
  setNetwork([](models::NetworkProps& n) { n.bypassDomain = List<std::string>{"localhost"}; });
  changePatch([](models::PatchClashConfig& patch) { patch.mixedPort = 7890; });
  ProxyManager manager(container());
  settleQueue();
  EXPECT_TRUE(calls.empty()) << "a proxy never set is not cleared";

  setRunning(true);
  settleQueue();
  // A setting that is no part of the proxy state changes nothing.
  auto settings = container().read(providers::appSettingProvider.notifier());
  auto next = settings->state();
  next.openLogs = !next.openLogs;
  settings->setState(next);
  settleQueue();
  setNetwork([](models::NetworkProps& n) { n.bypassDomain = List<std::string>{"localhost", "*.lan"}; });
  settleQueue();
  setNetwork([](models::NetworkProps& n) { n.systemProxy = false; });
  settleQueue();
  setRunning(false);
  settleQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"set 7890 localhost", "set 7890 localhost *.lan", "clear"}));

  // After exit has stopped the queue, a late start does not set the proxy again.
  setNetwork([](models::NetworkProps& n) { n.systemProxy = true; });
  finish(queue->stop());
  setRunning(true);
  settleQueue();
  EXPECT_EQ(calls.size(), 3u);
}

class ProxyLeftSetTest : public ProxyManagerTest {
 protected:
  ProxyLeftSetTest() : ProxyManagerTest(true) {}
};

TEST_F(ProxyLeftSetTest, AProxyLeftSetByACrashedRunIsClearedByTheFirstState) {
  ProxyManager manager(container());
  settleQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"clear"}));
  EXPECT_FALSE(queue->isApplied());
}

}  // namespace
}  // namespace korvel::manager
