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
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/actions/tray.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "tray/tests/fake_tray_host.h"

namespace korvel::providers::testing {
namespace {

using models::HotAction;
using tray::TrayMenuAction;
using tray::TrayMenuCheckbox;
using tray::TrayMenuSeparator;
using tray::TrayMenuSubmenu;

std::vector<std::string> labels(const std::vector<TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const TrayMenuItem& item : menu)
    out.push_back(std::holds_alternative<TrayMenuSeparator>(item) ? "-" : tray::trayMenuLabel(item));
  return out;
}

template <class Kind>
const Kind* find(const std::vector<TrayMenuItem>& menu, const std::string& label) {
  for (const TrayMenuItem& item : menu)
    if (tray::trayMenuLabel(item) == label) return std::get_if<Kind>(&item);
  return nullptr;
}

bool checked(const std::vector<TrayMenuItem>& menu, const std::string& label) {
  const auto* checkbox = find<TrayMenuCheckbox>(menu, label);
  EXPECT_NE(checkbox, nullptr) << label;
  return checkbox && checkbox->checked;
}

// The tray's delays are the test's own.
class TrayTest : public ActionsTest {
 protected:
  TrayTest() : ActionsTest({trayDelaysProvider.overrideWithBuild([this](container::Ref) { return delays; })}) {}
  std::shared_ptr<CommonAction> common() { return container().read(commonActionProvider.notifier()); }
  TrayDelays delays;
};

TEST_F(TrayTest, MenuFollowsTheRunState) {
  models::TrayState state{.mode = models::Mode::global, .autoLaunch = true, .showTrayTitle = true};
  const std::vector<TrayMenuItem> stopped = AppTray::buildMenu(container(), state);
  EXPECT_EQ(labels(stopped),
            (std::vector<std::string>{"Show", "Start", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                      "Direct", "-", "Auto launch", "Copy environment variables", "-", "Exit"}));
  EXPECT_TRUE(checked(stopped, "Global"));
  EXPECT_FALSE(checked(stopped, "Rule"));
  EXPECT_TRUE(checked(stopped, "Speed statistics"));
  EXPECT_FALSE(checked(stopped, "Monochrome icon"));
  EXPECT_TRUE(checked(stopped, "Auto launch"));
  EXPECT_NE(find<TrayMenuAction>(stopped, "Show"), nullptr);
  EXPECT_NE(find<TrayMenuAction>(stopped, "Exit"), nullptr);

  state.isStart = true;
  state.tunEnable = true;
  const std::vector<TrayMenuItem> running = AppTray::buildMenu(container(), state);
  EXPECT_EQ(labels(running),
            (std::vector<std::string>{"Show", "Stop", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                      "Direct", "-", "TUN", "System proxy", "-", "Auto launch",
                                      "Copy environment variables", "-", "Exit"}));
  EXPECT_FALSE(checked(running, "Stop"));
  EXPECT_TRUE(checked(running, "TUN"));
  EXPECT_FALSE(checked(running, "System proxy"));

  // The menu's taps change the state they show.
  find<TrayMenuCheckbox>(running, "Direct")->onChanged();
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, models::Mode::direct);
  const bool systemProxy = container().read(networkSettingProvider).systemProxy;
  find<TrayMenuCheckbox>(running, "System proxy")->onChanged();
  EXPECT_EQ(container().read(networkSettingProvider).systemProxy, !systemProxy);
}

TEST_F(TrayTest, GroupsShowTheirProxiesWithDelaysAndTheDelayTest) {
  const auto proxies = [](std::vector<std::string> names) {
    std::vector<models::Proxy> out;
    for (auto& name : names) out.push_back({.name = std::move(name), .type = "Shadowsocks"});
    return List<models::Proxy>(std::move(out));
  };
  const models::Group g{.all = proxies({"hk", "jp", "us", "sg"}), .now = "hk", .name = "G"};
  const models::Group h{.all = proxies({"hk", "sg"}), .now = "sg", .name = "H"};
  container().read(groupsProvider.notifier())->setValue({g, h});
  // hk never measured, jp timed out, us failed.
  delays = {{"G", {{"jp", -1}, {"us", 0}, {"sg", 120}}}, {"H", {{"sg", 120}}}};
  std::vector<std::string> selections;
  std::vector<List<models::Group>> tested;
  auto operations = std::make_shared<ProxyMenuOperations>();
  operations->selectProxyNow = [&](std::string group, std::string proxy) -> QCoro::Task<> {
    selections.push_back(group + "/" + proxy);
    co_return;
  };
  operations->delayTestGroups = [&](List<models::Group> groups) -> QCoro::Task<> {
    tested.push_back(groups);
    co_return;
  };
  container().read(proxyMenuOperationsProvider.notifier())->setValue(operations);
  models::TrayState state{.groups = {g, h}};
  state.hotKeys = {{HotAction::delayTest,
                    {.action = HotAction::delayTest, .key = 0x07, .modifiers = {models::KeyboardModifier::meta}}}};

  const std::vector<TrayMenuItem> items = AppTray::buildProxyGroupItems(container(), state);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"G", "H", "Test all delays", "-"}));
  const auto* first = find<TrayMenuSubmenu>(items, "G");
  const auto* second = find<TrayMenuSubmenu>(items, "H");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->detail, std::nullopt) << "its selected proxy was never measured";
  EXPECT_EQ(second->detail, "120");
  EXPECT_EQ(labels(first->items), (std::vector<std::string>{"hk", "jp", "us", "sg"}));
  const std::vector<std::optional<std::string>> details = {std::nullopt, "Timeout", "Failed", "120"};
  for (std::size_t i = 0; i < details.size(); ++i) {
    const auto& proxy = std::get<TrayMenuCheckbox>(first->items[i]);
    EXPECT_EQ(proxy.detail, details[i]) << proxy.label;
    EXPECT_EQ(proxy.checked, i == 0) << proxy.label;
  }
  EXPECT_TRUE(std::get<TrayMenuCheckbox>(second->items[1]).checked);
  const auto* test = find<TrayMenuAction>(items, "Test all delays");
  ASSERT_NE(test, nullptr);
#ifdef Q_OS_MACOS
  EXPECT_EQ(test->detail, "⌘D");
#else
  EXPECT_EQ(test->detail, "Super+D");
#endif

  std::get<TrayMenuCheckbox>(first->items[1]).onChanged();
  test->onSelected();
  EXPECT_EQ(selections, std::vector<std::string>{"G/jp"});
  ASSERT_EQ(tested.size(), 1u);
  EXPECT_EQ(tested[0], (List<models::Group>{g, h}));

  // The whole menu places them after the modes and their separator.
  const std::vector<std::string> menu = labels(AppTray::buildMenu(container(), state));
  EXPECT_EQ(std::vector<std::string>(menu.begin() + 5, menu.begin() + 13),
            (std::vector<std::string>{"Rule", "Global", "Direct", "-", "G", "H", "Test all delays", "-"}));
  // Without groups: neither submenus nor the delay test nor its separator.
  EXPECT_TRUE(AppTray::buildProxyGroupItems(container(), models::TrayState{}).empty());
}

TEST_F(TrayTest, LabelsComeFromTheLoadedTexts) {
  globalState().setTextLookup([](std::string_view key, const std::vector<std::string>& arguments) -> std::optional<std::string> {
    if (key == "show") return "显示";
    if (key == "timeout") return "超时";
    if (key == "safeModeAppTitle") return arguments.at(0) + "（安全模式）";
    return std::nullopt;
  });
  const std::vector<TrayMenuItem> menu = AppTray::buildMenu(container(), {});
  EXPECT_EQ(labels(menu).front(), "显示");
  EXPECT_EQ(labels(menu).back(), "Exit");
  EXPECT_EQ(trayDelayText(-1), "超时");
  globalState().setTextLookup({});
}

TEST(TrayTextTest, DelayTexts) {
  EXPECT_EQ(trayDelayText(std::nullopt), std::nullopt);
  EXPECT_EQ(trayDelayText(-1), "Timeout");
  EXPECT_EQ(trayDelayText(0), "Failed");
  EXPECT_EQ(trayDelayText(-5), "Failed");
  EXPECT_EQ(trayDelayText(1), "1");
  EXPECT_EQ(trayDelayText(120), "120");
}

TEST(TrayTextTest, SpeedTitles) {
  const struct {
    double up, down;
    const char* title;
  } cases[] = {
      {0, 0, "0 B/s\n0 B/s"},
      {1023, 1024, "1023 B/s\n1 KB/s"},
      {1536, 3.0 * 1024 * 1024, "2 KB/s\n3 MB/s"},
      {5.0 * 1024 * 1024 * 1024 * 1024 * 1024, 1.5 * 1024 * 1024 * 1024, "5120 TB/s\n2 GB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(traySpeedText({.up = c.up, .down = c.down}), c.title);
}

TEST(TrayTextTest, TheIconFollowsTheRunState) {
  const struct {
    models::TrayState state;
    const char* asset;
  } cases[] = {
      {{}, "assets/images/tray/unix/status_1.png"},
      {{.isStart = true}, "assets/images/tray/unix/status_2.png"},
      {{.tunEnable = true, .isStart = true}, "assets/images/tray/unix/status_3.png"},
      {{.tunEnable = true, .isStart = true, .suspended = true}, "assets/images/tray/unix/status_1.png"},
      {{.isStart = true, .safeMode = true}, "assets/images/tray/unix/status_4.png"},
      {{.isStart = true, .monochromeTrayIcon = true}, "assets/images/tray/macos/status_1.png"},
      {{.monochromeTrayIcon = true, .safeMode = true}, "assets/images/tray/macos/status_4.png"},
  };
  for (const auto& c : cases) {
    const tray::TrayIcon icon = AppTray::icon(c.state);
    EXPECT_EQ(icon.asset, c.asset);
    EXPECT_EQ(icon.isTemplate, c.state.monochromeTrayIcon);
    EXPECT_EQ(icon.size, 18);
  }
}

// SystemAction.updateTray shows the tray for the state now, then its title; without a tray
// facade it does nothing, and a disposed one sends nothing.
class TrayUpdateTest : public ActionsTest {
 protected:
  TrayUpdateTest()
      : ActionsTest({appTrayProvider.overrideWithBuild([this](container::Ref) { return appTray; })}) {}
  tray::testing::FakeTrayHost fake;
  tray::Tray client{channels::MethodChannel(fake.messenger, "tray", channels::Side::application),
                    [](const std::string&) { return std::optional<std::string>("png"); }, "Vornix"};
  std::shared_ptr<AppTray> appTray = std::make_shared<AppTray>(client);
  QCoro::Task<> updateTray() { return container().read(systemActionProvider.notifier())->updateTray(); }
};

TEST_F(TrayUpdateTest, ShowsTheMenuThenTheTitle) {
  container().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.showTrayTitle = true;
    return settings;
  });
  finish(updateTray());
  ASSERT_EQ(fake.methods(), (std::vector<std::string>{"show", "setTitle"}));
  const channels::Value& shown = fake.calls[0].arguments;
  EXPECT_EQ(shown["toolTip"], "Vornix");
  EXPECT_EQ(shown["menu"][0]["label"], "Show");
  EXPECT_EQ(shown["icon"]["reps"].size(), 4u);
  EXPECT_EQ(fake.calls[1].arguments["title"], "0 B/s\n0 B/s");

  // The same state again: nothing new reaches the host.
  finish(updateTray());
  EXPECT_EQ(fake.calls.size(), 2u);

  appTray->dispose();
  container().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.monochromeTrayIcon = true;
    return settings;
  });
  finish(updateTray());
  EXPECT_EQ(fake.calls.size(), 2u);

  appTray = nullptr;
  container().invalidate(appTrayProvider);
  EXPECT_NO_THROW(finish(updateTray()));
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
      {HotAction::mode, {.action = HotAction::mode, .modifiers = {KeyboardModifier::meta}}},
      {HotAction::proxy,
       {.action = HotAction::proxy, .key = 0x00070019, .modifiers = {KeyboardModifier::alt, KeyboardModifier::control}}}};
#ifdef Q_OS_MACOS
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::start), "⇧⌘K");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::view), "fn⇪⌃⌥⇧F1");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::proxy), "⌃⌥V");
#else
  // This desktop's menus write keys by name, as its other programs do.
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::start), "Shift+Super+K");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::view), "Fn+Caps Lock+Ctrl+Alt+Shift+F1");
  EXPECT_EQ(AppTray::shortcutLabel(state, HotAction::proxy), "Ctrl+Alt+V");
#endif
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
