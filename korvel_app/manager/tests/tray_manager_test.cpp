// The tray manager over the application's container and a scripted tray host: which changes
// rebuild the tray, how a burst during an update coalesces, the title path and the presses.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "korvel_app/manager/tray_manager.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/providers/view_state.h"
#include "platform/testsupport/event_loop.h"
#include "tray/tests/fake_tray_host.h"

namespace korvel::manager {
namespace {

using namespace std::chrono_literals;
using providers::TrayDelays;

class TestDelays : public providers::StateNotifier<TrayDelays> {
 public:
  TrayDelays build() override { return {}; }
};
const container::NotifierProvider<TestDelays> testDelaysProvider("testDelaysProvider");

class TrayManagerTest : public providers::testing::ActionsTest {
 protected:
  TrayManagerTest()
      : providers::testing::ActionsTest({providers::appTrayProvider.overrideWithBuild([this](container::Ref) { return appTray; }),
                     providers::trayDelaysProvider.overrideWithBuild(
                         [](container::Ref ref) { return ref.watch(testDelaysProvider); }),
                     providers::desktopHostProvider.overrideWithBuild([this](container::Ref) {
                       auto host = std::make_shared<providers::DesktopHost>();
                       host->window = std::make_shared<providers::DesktopWindow>();
                       host->window->show = [this]() -> QCoro::Task<> {
                         ++windowShows;
                         co_return;
                       };
                       return std::shared_ptr<const providers::DesktopHost>(host);
                     })}) {
    // The start-up's first tray, before the manager hears any change.
    finish(container().read(providers::systemActionProvider.notifier())->updateTray());
    manager = std::make_unique<TrayManager>(container());
    fake.calls.clear();
  }
  ~TrayManagerTest() override {
    manager.reset();
    // Updates still running end while the tray they drive is here.
    idle();
  }

  void setMode(models::Mode mode) {
    changePatch([mode](models::PatchClashConfig& patch) { patch.mode = mode; });
  }
  void setLocale(std::string locale) { container().read(providers::loadedLocaleProvider.notifier())->setState(locale); }
  void setDelays(TrayDelays delays) { container().read(testDelaysProvider.notifier())->setState(std::move(delays)); }
  const channels::Value& lastShown() const {
    for (auto call = fake.calls.rbegin(); call != fake.calls.rend(); ++call)
      if (call->method == "show") return call->arguments;
    static const channels::Value kNone;
    return kNone;
  }
  // Lets every queued step run; the manager's work has no timers.
  void idle() {
    korvel::testing::processEventsUntil([] { return false; }, 30ms);
  }

  tray::testing::FakeTrayHost fake;
  tray::Tray client{channels::MethodChannel(fake.messenger, "tray", channels::Side::application),
                    [](const std::string&) { return std::optional<std::string>("png"); }, "Vornix"};
  std::shared_ptr<providers::AppTray> appTray = std::make_shared<providers::AppTray>(client);
  std::unique_ptr<TrayManager> manager;
  int windowShows = 0;
};

TEST_F(TrayManagerTest, ThreeChangesDuringAnUpdateGiveOneMoreThatSeesTheLast) {
  fake.holdMethod = "show";
  setMode(models::Mode::global);
  settle([&] { return fake.held.size() == 1; });
  EXPECT_TRUE(manager->updating());
  setMode(models::Mode::direct);
  setMode(models::Mode::rule);
  setMode(models::Mode::direct);
  idle();
  EXPECT_EQ(fake.count("show"), 1) << "one update at a time";
  fake.held[0].success(true);
  settle([&] { return fake.held.size() == 2; });
  fake.held[1].success(true);
  settle([&] { return !manager->updating(); });
  idle();
  EXPECT_EQ(fake.count("show"), 2);
  // The last show carries the last mode.
  bool directTicked = false;
  for (const auto& item : lastShown()["menu"])
    if (item.value("label", "") == "Direct") directTicked = item.value("checked", false);
  EXPECT_TRUE(directTicked);
}

TEST_F(TrayManagerTest, TheFirstLocaleDoesNotRebuildALaterOneDoes) {
  providers::globalState().setTextLookup([](std::string_view key, const std::vector<std::string>&) -> std::optional<std::string> {
    if (key == "show") return "显示";
    return std::nullopt;
  });
  setLocale("en");
  idle();
  EXPECT_EQ(fake.count("show"), 0);
  setLocale("zh_CN");
  settle([&] { return fake.count("show") == 1; });
  providers::globalState().setTextLookup({});
  EXPECT_EQ(lastShown()["menu"][0]["label"], "显示");
}

TEST_F(TrayManagerTest, DelaysThatChangeRebuildAndTheSameDelaysDoNot) {
  int updates = 0;
  Subscription counting = container().listen(providers::trayDelaysProvider, [&](const TrayDelays&) { ++updates; });
  setDelays({{"G", {{"hk", 85}}}});
  settle([&] { return !manager->updating(); });
  setDelays({{"G", {{"hk", 85}}}});
  idle();
  EXPECT_EQ(updates, 1) << "an identical map tells nobody";
  setDelays({{"G", {{"hk", 90}}}});
  settle([&] { return !manager->updating(); });
  idle();
  EXPECT_EQ(updates, 2);
}

TEST_F(TrayManagerTest, TheTrafficOnlyChangesTheTitle) {
  ASSERT_TRUE(container().read(providers::appSettingProvider).showTrayTitle);
  container().read(providers::trafficsProvider.notifier())->add({.up = 1536, .down = 3.0 * 1024 * 1024});
  settle([&] { return fake.count("setTitle") == 1; });
  idle();
  EXPECT_EQ(fake.methods(), std::vector<std::string>{"setTitle"});
  EXPECT_EQ(fake.calls[0].arguments["title"], "2 KB/s\n3 MB/s");

  // Switched off, the title is the empty text.
  container().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.showTrayTitle = false;
    return settings;
  });
  settle([&] { return fake.count("setTitle") == 2; });
  EXPECT_EQ(fake.calls.back().arguments["title"], "");
}

TEST_F(TrayManagerTest, APressOpensTheMenuAndAnActivatedIconShowsTheWindow) {
  korvel::testing::runUntilComplete(fake.host.invokeMethod("onMenuRequested"));
  settle([&] { return fake.count("openMenu") == 1; });
  korvel::testing::runUntilComplete(fake.host.invokeMethod("onIconActivated"));
  settle([&] { return windowShows == 1; });

  // A manager that is gone hears nothing more.
  manager.reset();
  korvel::testing::runUntilComplete(fake.host.invokeMethod("onMenuRequested"));
  setMode(models::Mode::direct);
  idle();
  EXPECT_EQ(fake.count("openMenu"), 1);
  EXPECT_EQ(fake.count("show"), 0);
}

TEST_F(TrayManagerTest, AFailedUpdateEndsTheLoopAndTheNextChangeTriesAgain) {
  fake.holdMethod = "show";
  setMode(models::Mode::global);
  settle([&] { return fake.held.size() == 1; });
  fake.held[0].error("gone", "the tray host went away");
  settle([&] { return !manager->updating(); });
  fake.holdMethod.reset();
  setMode(models::Mode::direct);
  settle([&] { return fake.count("show") == 2 && !manager->updating(); });
}

}  // namespace
}  // namespace korvel::manager
