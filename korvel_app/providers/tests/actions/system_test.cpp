// The system actions and the ordered exit, over a fake desktop (window, tray, DNS, system
// proxy, core) whose end of the process is recorded on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/actions/system_exit.h"
#include "korvel_app/providers/actions/theme.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/serial_tasks.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers::testing {
namespace {

using namespace std::chrono_literals;

class RecordingProxyService : public SystemProxyService {
 public:
  QCoro::Task<bool> set(std::int64_t port, List<std::string>) override {
    events.push_back("proxy set " + std::to_string(port));
    co_return true;
  }
  QCoro::Task<bool> clear() override {
    events.push_back("proxy clear");
    co_return true;
  }
  std::vector<std::string>& events;
  explicit RecordingProxyService(std::vector<std::string>& log) : events(log) {}
};

class SystemActionTest : public ::testing::Test {
 protected:
  SystemActionTest() {
    auto environment = std::make_shared<ActionEnvironment>();
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->preferences = &preferences;
    environment->dataDir = [this] { return dataDir.path(); };
    environment->runAfterFrame = [this](std::function<void()> callback) { afterFrame.push_back(std::move(callback)); };

    window->captureGeometry = [this](models::WindowProps) -> QCoro::Task<std::optional<models::WindowProps>> {
      events.push_back("capture");
      co_return geometry;
    };
    window->invokeVoid = [this](std::string method) -> QCoro::Task<> {
      events.push_back("window " + method);
      if (closeWindowFails) throw std::runtime_error("window gone");
      co_return;
    };
    window->hide = [this]() -> QCoro::Task<> {
      events.push_back("hide");
      co_return;
    };
    window->minimize = [this]() -> QCoro::Task<> {
      events.push_back("minimize");
      co_return;
    };
    host->window = window;
    host->shutdownTray = [this]() -> QCoro::Task<> {
      events.push_back("tray shutdown");
      if (trayFails) throw std::runtime_error("tray broken");
      co_return;
    };
    host->trayShown = [this] { return trayShown; };
    host->restoreSystemDns = [this]() -> QCoro::Task<> {
      events.push_back("dns restore");
      co_return;
    };
    host->systemProxyQueue = proxyQueue;
    host->closeCore = [this]() -> QCoro::Task<> {
      events.push_back("core close");
      async::Completer<void> gate = coreGate;
      co_await gate;
    };
    coreGate.complete();
    host->setClipboardText = [this](std::string text) { clipboard.push_back(text); };
    host->endProcess = [this](int code) {
      events.push_back("end " + std::to_string(code));
      endedAt = clock.now();
    };

    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {coreHandlerProvider.overrideWithBuild(
             [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; }),
         desktopHostProvider.overrideWithBuild(
             [this](container::Ref) -> std::shared_ptr<const DesktopHost> { return host; })},
        &clock));
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
  }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<SystemAction> system() { return container().read(systemActionProvider.notifier()); }
  void settle(const std::function<bool()>& done) {
    ASSERT_TRUE(korvel::testing::processEventsUntil(done, 10s)) << "still waiting";
  }
  bool happened(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  std::ptrdiff_t occurrences(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
  std::optional<models::Config> storedConfig() {
    const std::optional<Json> stored = preferences.getConfigMap();
    if (!stored) return std::nullopt;
    return models::Config::fromJson(*stored);
  }
  // Observes a task's end without holding it.
  template <class T>
  std::shared_ptr<std::optional<std::exception_ptr>> watch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<std::optional<std::exception_ptr>>();
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<std::exception_ptr>> outcome) -> QCoro::Task<> {
      try {
        co_await std::move(task);
        *outcome = nullptr;
      } catch (...) {
        *outcome = std::current_exception();
      }
    }(std::move(task), outcome);
    return outcome;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  korvel::testing::TempDir dataDir;
  common::Preferences preferences{common::Preferences::openerAt(dataDir.filePath("preferences.json"))};
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  std::vector<std::string> events;
  RecordingProxyService proxyService{events};
  std::shared_ptr<SystemProxyQueue> proxyQueue = std::make_shared<SystemProxyQueue>(proxyService);
  std::shared_ptr<DesktopWindow> window = std::make_shared<DesktopWindow>();
  std::shared_ptr<DesktopHost> host = std::make_shared<DesktopHost>();
  std::optional<models::WindowProps> geometry = models::WindowProps{.width = 900, .height = 640};
  async::Completer<void> coreGate;
  bool closeWindowFails = false;
  bool trayFails = false;
  bool trayShown = true;
  std::vector<std::string> clipboard;
  std::vector<std::function<void()>> afterFrame;
  std::optional<async::Clock::TimePoint> endedAt;
  GlobalState state;

 private:
  Subscription _keepSettings;
};

// Closing the core hangs: the watchdog ends the process 3 s after the exit began, by which
// time the preferences (with the window's geometry) are on disk, the DNS is restored and the
// system proxy the application had set is cleared; the window closed before the core.
TEST_F(SystemActionTest, HangingCoreCloseEndsTheProcessAtTheGraceWithThePreferencesSaved) {
  auto applying = proxyQueue->update({.isStart = true, .systemProxy = true, .port = 7890});
  korvel::testing::runUntilComplete(std::move(applying));
  coreGate = {};
  const auto began = clock.now();
  auto exit = watch(system()->handleExit());
  settle([&] { return happened("core close"); });

  const std::optional<models::Config> stored = storedConfig();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->windowProps, *geometry);
  EXPECT_TRUE(happened("dns restore"));
  EXPECT_TRUE(happened("proxy clear"));
  EXPECT_LT(std::find(events.begin(), events.end(), "window close"),
            std::find(events.begin(), events.end(), "core close"));

  clock.advance(2999ms);
  EXPECT_FALSE(endedAt.has_value());
  clock.advance(1ms);
  ASSERT_TRUE(endedAt.has_value());
  EXPECT_EQ(*endedAt - began, 3s);
  EXPECT_EQ(occurrences("end 0"), 1);

  // The core's close gives up late: the process is not ended a second time, and the failure
  // comes out after it.
  coreGate.completeError(std::make_exception_ptr(std::runtime_error("core stuck")));
  settle([&] { return exit->has_value(); });
  EXPECT_TRUE(**exit);
  EXPECT_EQ(occurrences("end 0"), 1);
}

// The tray's exit while the hotkey's exit runs joins it: one save, one core close, one end,
// and the watchdog finds nothing more to do.
TEST_F(SystemActionTest, SecondExitJoinsTheRunningOne) {
  coreGate = {};
  auto first = watch(system()->handleExit(true));
  settle([&] { return happened("core close"); });
  auto second = watch(system()->handleExit(false));
  coreGate.complete();
  settle([&] { return first->has_value() && second->has_value(); });
  clock.advance(5s);
  EXPECT_EQ(occurrences("capture"), 1);
  EXPECT_EQ(occurrences("core close"), 1);
  EXPECT_EQ(occurrences("end 0"), 1);
  EXPECT_FALSE(**first);
  EXPECT_FALSE(**second);
}

// Failing steps never stop the sequence; the first kept failure is raised after the end.
TEST_F(SystemActionTest, FailingStepsDoNotStopTheExit) {
  trayFails = true;
  closeWindowFails = true;
  auto exit = watch(system()->handleExit());
  settle([&] { return exit->has_value(); });
  EXPECT_TRUE(happened("core close"));
  EXPECT_EQ(occurrences("end 0"), 1);
  EXPECT_TRUE(storedConfig().has_value());
  ASSERT_TRUE(**exit);
  try {
    std::rethrow_exception(**exit);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "window gone");  // the tray's failure is only logged
  }
}

// A process without a window (started hidden, or before the shell made one) still ends at
// the exit, after the same steps.
TEST_F(SystemActionTest, AnExitWithoutAWindowStillEndsTheProcess) {
  host->window = nullptr;
  auto exit = watch(system()->handleExit());
  settle([&] { return exit->has_value(); });
  EXPECT_FALSE(**exit);
  EXPECT_TRUE(happened("core close"));
  EXPECT_EQ(occurrences("end 0"), 1);
}

// Without save (data reset, unreadable preferences) the stored configuration is left alone,
// yet DNS and the system proxy are still put back.
TEST_F(SystemActionTest, ExitWithoutSaveLeavesThePreferences) {
  auto applying = proxyQueue->update({.isStart = true, .systemProxy = true, .port = 7890});
  korvel::testing::runUntilComplete(std::move(applying));
  auto exit = watch(system()->handleExit(false));
  settle([&] { return exit->has_value(); });
  EXPECT_FALSE(storedConfig().has_value());
  EXPECT_FALSE(happened("capture"));
  EXPECT_TRUE(happened("dns restore"));
  EXPECT_TRUE(happened("proxy clear"));
  EXPECT_EQ(occurrences("end 0"), 1);
}

TEST_F(SystemActionTest, CloseHidesOnlyToAShownTrayIcon) {
  struct Case {
    bool minimizeOnExit;
    bool trayShown;
    bool allowExit;
    const char* outcome;  // "hide", "minimize" or "exit"
  };
  // The exit comes last: it runs once per process.
  for (const Case& c : {Case{true, true, true, "hide"}, Case{false, true, false, "hide"}, Case{true, true, false, "hide"},
                        Case{true, false, false, "minimize"}, Case{false, false, false, "minimize"},
                        Case{true, false, true, "exit"}}) {
    SCOPED_TRACE(::testing::Message() << "minimize " << c.minimizeOnExit << " tray " << c.trayShown << " allow "
                                      << c.allowExit);
    events.clear();
    trayShown = c.trayShown;
    container().read(appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
      settings.minimizeOnExit = c.minimizeOnExit;
      return settings;
    });
    auto closing = watch(system()->handleClose(c.allowExit));
    if (std::string(c.outcome) != "exit") {
      settle([&] { return closing->has_value(); });
      EXPECT_TRUE(happened(c.outcome));
      EXPECT_FALSE(happened(std::string(c.outcome) == "hide" ? "minimize" : "hide"));
      EXPECT_TRUE(happened("capture"));
      EXPECT_FALSE(happened("core close"));
      EXPECT_TRUE(storedConfig().has_value());
    } else {
      settle([&] { return happened("end 0"); });
      EXPECT_FALSE(happened("hide"));
      settle([&] { return closing->has_value(); });
    }
  }
}

TEST_F(SystemActionTest, TogglesFlipOneSettingEach) {
  container().read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.tun.mtu = 1400;
    return patch;
  });
  const models::AppSettingProps settingsBefore = container().read(appSettingProvider);
  system()->updateTun();
  system()->updateSystemProxy();
  system()->updateAutoLaunch();
  const models::PatchClashConfig patch = container().read(patchClashConfigProvider);
  EXPECT_TRUE(patch.tun.enable);
  EXPECT_EQ(patch.tun.mtu, 1400);
  EXPECT_TRUE(container().read(networkSettingProvider).systemProxy != models::NetworkProps{}.systemProxy);
  models::AppSettingProps expected = settingsBefore;
  expected.autoLaunch = !expected.autoLaunch;
  EXPECT_EQ(container().read(appSettingProvider), expected);
}

TEST_F(SystemActionTest, CopyProxyEnvPutsTheLoopbackAddressOnTheClipboard) {
  korvel::testing::runUntilComplete(system()->copyProxyEnv());
  EXPECT_EQ(clipboard, std::vector<std::string>{"export all_proxy=http://127.0.0.1:17890"});
}

// The platform's brightness is read when the frame comes, not when the change is reported.
TEST_F(SystemActionTest, BrightnessIsTakenAfterTheNextFrame) {
  bool dark = false;
  host->platformDark = [&dark] { return dark; };
  container().read(systemBrightnessProvider.notifier())->setValue(Brightness::light);
  container().read(themeActionProvider.notifier())->syncSystemBrightness();
  dark = true;
  EXPECT_EQ(container().read(systemBrightnessProvider), Brightness::light);
  ASSERT_EQ(afterFrame.size(), 1u);
  afterFrame[0]();
  EXPECT_EQ(container().read(systemBrightnessProvider), Brightness::dark);
}

// A watchdog end that fails does not disturb the sequence; exitApplication still runs once.
TEST(SystemExitCoordinatorTest, EndsOnceWhenTheWatchdogAndTheSequenceBothReachTheEnd) {
  korvel::testing::ManualClock clock;
  int ends = 0;
  async::Completer<void> gate;
  SystemExitCoordinator coordinator(
      clock, 3s, []() -> QCoro::Task<> { co_return; },
      [gate]() -> QCoro::Task<> {
        async::Completer<void> held = gate;
        co_await held;
      },
      [&ends]() -> QCoro::Task<> {
        ++ends;
        throw std::runtime_error("still here");
        co_return;
      });
  auto running = coordinator.run([]() -> QCoro::Task<> { co_return; });
  async::drainMicrotasks();
  clock.advance(3s);
  EXPECT_EQ(ends, 1);
  gate.complete();
  EXPECT_THROW(korvel::testing::runUntilComplete(std::move(running)), std::runtime_error);
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace korvel::providers::testing
