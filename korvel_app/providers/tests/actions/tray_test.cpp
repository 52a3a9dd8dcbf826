// The common actions, the tray menu per run state, the hotkey labels and table, the refresh
// loop, the theme's brightness and the clearing of a profile's stored effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/actions/store.h"
#include "korvel_app/providers/actions/tray.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using models::HotAction;
using Kind = TrayMenuItem::Kind;

std::vector<std::string> labels(const std::vector<TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const TrayMenuItem& item : menu) out.push_back(item.kind == Kind::separator ? "-" : item.label);
  return out;
}

const TrayMenuItem* find(const std::vector<TrayMenuItem>& menu, const std::string& label) {
  for (const TrayMenuItem& item : menu)
    if (item.label == label) return &item;
  return nullptr;
}

class TrayTest : public ActionsTest {
 protected:
  std::shared_ptr<CommonAction> common() { return container().read(commonActionProvider.notifier()); }
};

TEST_F(TrayTest, MenuFollowsTheRunState) {
  models::TrayState state{.mode = models::Mode::global, .autoLaunch = true, .showTrayTitle = true};
  const std::vector<TrayMenuItem> stopped = AppTray::buildMenu(container(), state);
  EXPECT_EQ(labels(stopped),
            (std::vector<std::string>{"Show", "Start", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                      "Direct", "-", "Auto launch", "Copy environment variables", "-", "Exit"}));
  EXPECT_TRUE(find(stopped, "Global")->checked);
  EXPECT_FALSE(find(stopped, "Rule")->checked);
  EXPECT_TRUE(find(stopped, "Speed statistics")->checked);
  EXPECT_FALSE(find(stopped, "Monochrome icon")->checked);
  EXPECT_TRUE(find(stopped, "Auto launch")->checked);

  state.isStart = true;
  state.tunEnable = true;
  const std::vector<TrayMenuItem> running = AppTray::buildMenu(container(), state);
  EXPECT_EQ(labels(running),
            (std::vector<std::string>{"Show", "Stop", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                      "Direct", "-", "TUN", "System proxy", "-", "Auto launch",
                                      "Copy environment variables", "-", "Exit"}));
  EXPECT_FALSE(find(running, "Stop")->checked);
  EXPECT_TRUE(find(running, "TUN")->checked);
  EXPECT_FALSE(find(running, "System proxy")->checked);
  for (const TrayMenuItem& item : running) EXPECT_TRUE(item.enabled);
}

TEST_F(TrayTest, GroupsShowTheirProxiesWithDelaysAndTheDelayTest) {
  models::Group group{.all = {{.name = "hk", .type = "Shadowsocks"},
                              {.name = "jp", .type = "Shadowsocks"},
                              {.name = "us", .type = "Shadowsocks"},
                              {.name = "sg", .type = "Shadowsocks"}},
                      .now = "hk",
                      .name = "G"};
  container().read(groupsProvider.notifier())->setValue({group});
  std::vector<std::string> selections;
  std::vector<List<models::Group>> tested;
  auto operations = std::make_shared<ProxyMenuOperations>();
  operations->selectProxyNow = [&](std::string g, std::string p) -> QCoro::Task<> {
    selections.push_back(g + "/" + p);
    co_return;
  };
  operations->delayTestGroups = [&](List<models::Group> groups) -> QCoro::Task<> {
    tested.push_back(groups);
    co_return;
  };
  container().read(proxyMenuOperationsProvider.notifier())->setValue(operations);
  models::TrayState state{.groups = {group}};
  state.hotKeys = {{HotAction::delayTest,
                    {.action = HotAction::delayTest, .key = 0x07, .modifiers = {models::KeyboardModifier::meta}}}};
  const std::vector<TrayMenuItem> menu = AppTray::buildMenu(container(), state);
  const TrayMenuItem* submenu = find(menu, "G");
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->kind, Kind::submenu);
  EXPECT_EQ(labels(submenu->items), (std::vector<std::string>{"hk", "jp", "us", "sg"}));
  EXPECT_TRUE(submenu->items[0].checked);
  const TrayMenuItem* test = find(menu, "Test all delays");
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->detail, "⌘D");

  submenu->items[1].onTap();
  test->onTap();
  EXPECT_EQ(selections, std::vector<std::string>{"G/jp"});
  ASSERT_EQ(tested.size(), 1u);
  EXPECT_EQ(tested[0], List<models::Group>{group});

  // Without groups: neither submenus nor the delay test.
  const std::vector<TrayMenuItem> empty = AppTray::buildMenu(container(), models::TrayState{});
  EXPECT_EQ(find(empty, "Test all delays"), nullptr);
  for (const TrayMenuItem& item : empty) EXPECT_NE(item.kind, Kind::submenu);
}

TEST(TrayTextTest, DelayTexts) {
  EXPECT_EQ(trayDelayText(std::nullopt), std::nullopt);
  EXPECT_EQ(trayDelayText(-1), "Timeout");
  EXPECT_EQ(trayDelayText(0), "Failed");
  EXPECT_EQ(trayDelayText(-5), "Failed");
  EXPECT_EQ(trayDelayText(1), "1");
  EXPECT_EQ(trayDelayText(235), "235");
}

TEST(TrayTextTest, ShortcutLabels) {
  using models::KeyboardModifier;
  models::TrayState state;
  state.hotKeys = {
      {HotAction::start,
       {.action = HotAction::start, .key = 0x0007000E, .modifiers = {KeyboardModifier::meta, KeyboardModifier::shift}}},
      {HotAction::view,
       {.action = HotAction::view,
        .key = 0x0007003A,
        .modifiers = {KeyboardModifier::shift, KeyboardModifier::alt, KeyboardModifier::control,
                      KeyboardModifier::capsLock, KeyboardModifier::fn}}},
      {HotAction::mode, {.action = HotAction::mode, .modifiers = {KeyboardModifier::meta}}}};
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::start), "⇧⌘K");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::view), "fn⇪⌃⌥⇧F1");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::mode), std::nullopt);  // no key
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::exit), std::nullopt);  // no binding
  EXPECT_EQ(hotKeyLabel(0x00070027), "0");
  EXPECT_EQ(hotKeyLabel(0x0007001E), "1");
  EXPECT_EQ(hotKeyLabel(0x00070073), "F24");
  EXPECT_EQ(hotKeyLabel(0x00070062), "Num 0");
  EXPECT_EQ(hotKeyLabel(0x00070028), "0x70028");
}

TEST(TrayRefreshLoopTest, RequestsDuringARefreshCollapseIntoOneMorePass) {
  int passes = 0;
  std::optional<async::Completer<void>> gate;
  std::vector<std::string> failures;
  bool fail = false;
  TrayRefreshLoop loop(
      [&]() -> QCoro::Task<> {
        ++passes;
        gate.emplace();
        async::Completer<void> held = *gate;
        co_await held;
        if (fail) throw std::runtime_error("no tray");
      },
      [&](std::exception_ptr) { failures.push_back("failed"); });
  loop.request();
  for (int i = 0; i < 10; ++i) loop.request();
  EXPECT_EQ(passes, 1);
  gate->complete();
  async::drainMicrotasks();
  EXPECT_EQ(passes, 2);
  gate->complete();
  async::drainMicrotasks();
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(loop.isRunning());

  // A failing pass is reported, and a request made during it is still honoured.
  fail = true;
  loop.request();
  loop.request();
  gate->complete();
  async::drainMicrotasks();
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(passes, 4);
  fail = false;
  gate->complete();
  async::drainMicrotasks();
  EXPECT_FALSE(loop.isRunning());
}

TEST_F(TrayTest, CycleModeStepsThroughAllThreeModes) {
  const std::vector<std::pair<models::Mode, models::Mode>> steps = {
      {models::Mode::rule, models::Mode::global},
      {models::Mode::global, models::Mode::direct},
      {models::Mode::direct, models::Mode::rule}};
  for (const auto& [from, to] : steps) {
    changePatch([from](models::PatchClashConfig& patch) { patch.mode = from; });
    common()->cycleMode();
    EXPECT_EQ(container().read(patchClashConfigProvider).mode, to);
  }
}

TEST_F(TrayTest, TraySettingsFlipAndKeepTheRest) {
  const models::AppSettingProps before = container().read(appSettingProvider);
  common()->updateSpeedStatistics();
  common()->updateMonochromeTrayIcon();
  models::AppSettingProps expected = before;
  expected.showTrayTitle = !before.showTrayTitle;
  expected.monochromeTrayIcon = !before.monochromeTrayIcon;
  EXPECT_EQ(container().read(appSettingProvider), expected);
}

// Toggling while stopped before the application initialised starts and initialises; the
// next toggle stops.
TEST_F(TrayTest, ToggleRunningStartsWithInitialiseThenStops) {
  ASSERT_FALSE(container().read(initProvider));
  finish(common()->toggleRunning());
  EXPECT_TRUE(container().read(isStartProvider));
  EXPECT_FALSE(state.startupRunPending);  // only an initialising start clears it
  finish(common()->toggleRunning());
  EXPECT_FALSE(container().read(isStartProvider));
  EXPECT_TRUE(banners.empty());
}

TEST_F(TrayTest, HotkeysRunTheirActions) {
  EXPECT_EQ(hotActionLabel(HotAction::delayTest), "Test all delays");
  handleHotAction(container(), HotAction::mode);
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, models::Mode::global);
  handleHotAction(container(), HotAction::directMode);
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, models::Mode::direct);
  handleHotAction(container(), HotAction::tun);
  EXPECT_TRUE(container().read(patchClashConfigProvider).tun.enable);
}

TEST_F(TrayTest, AFailingClearEffectIsOnlyLogged) {
  core->fail(core::CoreMethod::profileClearEffect, coreFailure(CoreErrorCode::other, "no such profile"));
  auto store = container().read(storeActionProvider.notifier());
  EXPECT_NO_THROW(finish(store->clearEffect(3)));
  ASSERT_NE(core->last(core::CoreMethod::profileClearEffect), nullptr);
  EXPECT_EQ(core->last(core::CoreMethod::profileClearEffect)->arguments, Json::parse(R"({"profile-id": 3})"));
}

// A reset knows the stored profiles and the providers directories named by whole numbers of
// at least 1; one failing clear stops neither the others nor the reset.
TEST_F(TrayTest, ResetClearsTheEffectsOfEveryKnownProfile) {
  profiles = {models::Profile{.id = 7, .label = "stored"}};
  container().invalidate(profilesProvider);
  for (const char* name : {"3", "abc", "0", "07"}) QDir(dataDir.path()).mkpath(QStringLiteral("profiles/providers/") + name);
  core->fail(core::CoreMethod::profileClearEffect, coreFailure(CoreErrorCode::other, "gone"));
  auto store = container().read(storeActionProvider.notifier());
  EXPECT_NO_THROW(finish(store->clearAllEffects()));
  std::vector<std::int64_t> cleared;
  for (const auto& call : core->calls)
    if (call.method == core::CoreMethod::profileClearEffect) cleared.push_back(call.arguments["profile-id"].get<std::int64_t>());
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, (std::vector<std::int64_t>{3, 7}));
}

}  // namespace
}  // namespace korvel::providers::testing
