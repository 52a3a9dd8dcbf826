#include "korvel_app/providers/view_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <limits>
#include <string>
#include <vector>

#include "korvel_app/common/cidr.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::PageLabel;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

std::vector<PageLabel> labels(const List<models::NavigationItem>& items) {
  std::vector<PageLabel> out;
  for (const auto& item : items) out.push_back(item.label);
  return out;
}

// No database: the profile list holds one profile unless a test empties it.
class ViewStateTest : public ::testing::Test {
 protected:
  ViewStateTest()
      : container({profilesProvider.overrideWithBuild(
            [](Ref, Profiles&) { return List<models::Profile>{models::Profile{.id = 1}}; })}) {}

  void setWidth(double width) { container.read(viewSizeProvider.notifier())->setValue(Size{.width = width, .height = 800}); }
  void setOpenLogs(bool on) {
    container.read(appSettingProvider.notifier())->updateState([on](auto s) {
      s.openLogs = on;
      return s;
    });
  }

  ProviderContainer container;
};

TEST_F(ViewStateTest, TheWidthDecidesTheEntriesAndTheViewMode) {
  using enum PageLabel;
  struct Case {
    double width;
    bool openLogs;
    models::ViewMode mode;
    std::vector<PageLabel> entries;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {600, true, models::ViewMode::mobile, {dashboard, proxies, profiles, tools}},
      {601, true, models::ViewMode::laptop, {dashboard, proxies, profiles, requests, logs, tools}},
      {601, false, models::ViewMode::laptop, {dashboard, proxies, profiles, requests, tools}},
      {840, true, models::ViewMode::laptop, {dashboard, proxies, profiles, requests, logs, tools}},
      {841, true, models::ViewMode::desktop, {dashboard, proxies, profiles, requests, logs, tools}},
      {nan, false, models::ViewMode::desktop, {dashboard, proxies, profiles, requests, tools}},
  };
  for (const auto& c : cases) {
    setWidth(c.width);
    setOpenLogs(c.openLogs);
    const auto state = container.read(navigationStateProvider);
    EXPECT_EQ(labels(state.navigationItems), c.entries) << c.width << " " << c.openLogs;
    EXPECT_EQ(state.viewMode, c.mode) << c.width;
  }
}

TEST_F(ViewStateTest, MoreToolsNeverOfferLogsWhenTheyAreOff) {
  using enum PageLabel;
  setOpenLogs(false);
  setWidth(1000);
  EXPECT_EQ(labels(container.read(moreToolsSelectorStateProvider).navigationItems), (std::vector{dns, resources}));
  setWidth(400);
  EXPECT_EQ(labels(container.read(moreToolsSelectorStateProvider).navigationItems),
            (std::vector{requests, dns, resources}));
  setOpenLogs(true);
  EXPECT_EQ(labels(container.read(moreToolsSelectorStateProvider).navigationItems),
            (std::vector{requests, dns, resources, logs}));
}

TEST_F(ViewStateTest, WithoutProxiesTheProxiesPageFallsBackToTheFirstEntry) {
  setWidth(1000);
  container.read(currentPageLabelProvider.notifier())->setValue(PageLabel::proxies);
  EXPECT_EQ(container.read(navigationStateProvider).pageLabel, PageLabel::proxies);
  EXPECT_EQ(container.read(navigationStateProvider).currentIndex, 1);
  // Once initialised, proxies need groups of the current mode.
  container.read(initProvider.notifier())->setValue(true);
  const auto state = container.read(navigationStateProvider);
  EXPECT_EQ(state.pageLabel, PageLabel::dashboard);
  EXPECT_EQ(state.currentIndex, 0);
}

TEST_F(ViewStateTest, TheTrayFollowsTheRunState) {
  container.read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"office"});
  container.read(hotKeyActionsProvider.notifier())
      ->setValue(List<models::HotKeyAction>{
          {.action = models::HotAction::start, .key = 65, .modifiers = {models::KeyboardModifier::control}},
          {.action = models::HotAction::mode, .key = 66, .modifiers = {}},
          {.action = models::HotAction::proxy, .key = 67, .modifiers = {models::KeyboardModifier::alt}}});
  container.read(hotKeyFailuresProvider.notifier())
      ->setValue(Map<models::HotAction, std::string>{{models::HotAction::proxy, "taken"}});
  struct Case {
    const char* name;
    std::optional<std::int64_t> runTime;
    std::optional<std::string> ssid;
    bool trayStart, traySuspended, proxyStart;
  };
  const std::vector<Case> cases = {
      {"stopped", std::nullopt, std::nullopt, false, false, false},
      {"stopped on an excluded network", std::nullopt, "office", false, false, false},
      {"running", 10, "home", true, false, true},
      {"running on an excluded network", 10, "office", true, true, false},
  };
  for (const auto& c : cases) {
    container.read(runTimeProvider.notifier())->setValue(c.runTime);
    container.read(currentSSIDProvider.notifier())->setValue(c.ssid);
    const auto tray = container.read(trayStateProvider);
    EXPECT_EQ(tray.isStart, c.trayStart) << c.name;
    EXPECT_EQ(tray.suspended, c.traySuspended) << c.name;
    EXPECT_EQ(container.read(proxyStateProvider).isStart, c.proxyStart) << c.name;
    // Without a modifier, or with a failed registration, a hot key is left out.
    EXPECT_EQ(tray.hotKeys.size(), 1u) << c.name;
    EXPECT_TRUE(tray.hotKeys.contains(models::HotAction::start)) << c.name;
    EXPECT_FALSE(tray.safeMode) << c.name;
  }
  EXPECT_EQ(container.read(trayTitleStateProvider).traffic, models::Traffic{});
}

TEST_F(ViewStateTest, OverlaysLeaveRoomForTheHeaderOnlyOnMobileLayoutsOfNewerSystems) {
  struct Case {
    double width;
    std::int64_t version;
    double offset;
  };
  for (const auto& c : std::vector<Case>{{600, 11, 87}, {600, 10, 59}, {601, 15, 59}, {1200, 11, 59}}) {
    setWidth(c.width);
    container.read(versionProvider.notifier())->setValue(c.version);
    EXPECT_EQ(container.read(overlayTopOffsetProvider), c.offset) << c.width << " " << c.version;
  }
}

TEST_F(ViewStateTest, AnUnconfiguredActionHasABindingWithoutKey) {
  const models::HotKeyAction mode{.action = models::HotAction::mode, .key = 66, .modifiers = {models::KeyboardModifier::alt}};
  container.read(hotKeyActionsProvider.notifier())->setValue(List<models::HotKeyAction>{mode});
  EXPECT_EQ(container.read(getHotKeyActionProvider(models::HotAction::mode)), mode);
  EXPECT_EQ(container.read(getHotKeyActionProvider(models::HotAction::tun)),
            (models::HotKeyAction{.action = models::HotAction::tun, .key = std::nullopt, .modifiers = {}}));
}

models::Group trayGroup(const std::string& name, std::vector<std::string> members,
                        std::optional<std::string> testUrl = std::nullopt) {
  std::vector<models::Proxy> all;
  for (const auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks", .now = {}, .providerName = {}});
  return models::Group{.type = models::GroupType::Selector, .all = all, .now = members.front(), .hidden = false,
                       .testUrl = std::move(testUrl), .name = name};
}

TEST_F(ViewStateTest, TheTrayShowsLiveDelaysOfTheShownGroups) {
  container.read(patchClashConfigProvider.notifier())->updateState([](auto c) {
    c.mode = models::Mode::global;
    c.testUrl = "http://default";
    return c;
  });
  container.read(groupsProvider.notifier())
      ->setValue(List<models::Group>{trayGroup("Auto", {"a", "b", "Inner"}), trayGroup("Inner", {"c"}, "http://inner"),
                                     trayGroup("Idle", {"d"})});
  EXPECT_TRUE(container.read(trayDelaysProvider).empty());
  container.read(delayDataSourceProvider.notifier())
      ->applyDelays({{.name = "a", .url = "http://default", .value = 120},
                     {.name = "b", .url = "http://inner", .value = 80},
                     {.name = "c", .url = "http://inner", .value = 45},
                     {.name = "d", .url = "http://other", .value = 10}});
  // "b" has no delay under its group's URL, "Inner" leads to "c" under its own URL, and
  // "Idle" has nothing recorded at all.
  EXPECT_EQ(container.read(trayDelaysProvider),
            (TrayDelays{{"Auto", {{"a", 120}, {"Inner", 45}}}, {"Inner", {{"c", 45}}}}));
}

TEST_F(ViewStateTest, SystemDnsIsPatchedOnlyWhileTheProxyRunsWithAuthorisedTun) {
  using models::TunAuthorizationState;
  struct Case {
    const char* name;
    bool autoSet;
    std::optional<std::int64_t> runTime;
    bool tun;
    TunAuthorizationState authorization;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"all set", true, 1, true, TunAuthorizationState::authorized, true},
      {"setting off", false, 1, true, TunAuthorizationState::authorized, false},
      {"stopped", true, std::nullopt, true, TunAuthorizationState::authorized, false},
      {"tun off", true, 1, false, TunAuthorizationState::authorized, false},
      {"not authorised", true, 1, true, TunAuthorizationState::unauthorized, false},
  };
  for (const auto& c : cases) {
    container.read(networkSettingProvider.notifier())->updateState([&](auto n) {
      n.autoSetSystemDns = c.autoSet;
      return n;
    });
    container.read(runTimeProvider.notifier())->setValue(c.runTime);
    container.read(patchClashConfigProvider.notifier())->updateState([&](auto p) {
      p.tun.enable = c.tun;
      return p;
    });
    container.read(authorizedTunEnableProvider.notifier())->setValue(c.authorization);
    EXPECT_EQ(container.read(shouldPatchSystemDnsProvider), c.expected) << c.name;
    EXPECT_EQ(container.read(isStartProvider), c.runTime.has_value()) << c.name;
  }
}

TEST(VpnOptions, SafeModeAndProxyCredentialsTurnTheSystemProxyOff) {
  struct Case {
    const char* name;
    bool safeMode;
    bool authentication;
    bool enable, systemProxy;
  };
  for (const auto& c : std::vector<Case>{{"plain", false, false, true, true},
                                         {"with credentials", false, true, true, false},
                                         {"safe mode", true, false, false, false}}) {
    ProviderContainer container({safeModeProvider.overrideWithBuild([c](Ref) { return c.safeMode; })});
    container.read(networkSettingProvider.notifier())->updateState([&](auto n) {
      n.bypassPrivateRoute = false;
      n.authentication = {.enable = c.authentication, .username = "user", .password = Secret<std::string>("pw")};
      return n;
    });
    container.read(patchClashConfigProvider.notifier())->updateState([](auto p) {
      p.mixedPort = 7890;
      p.tun.stack = models::TunStack::gvisor;
      p.tun.mtu = 1500;
      return p;
    });
    const auto options = runUntilComplete(container.read(vpnOptionsProvider.future()));
    EXPECT_EQ(options.enable, c.enable) << c.name;
    EXPECT_EQ(options.systemProxy, c.systemProxy) << c.name;
    EXPECT_EQ(options.port, 7890) << c.name;
    EXPECT_EQ(options.stack, "gvisor") << c.name;
    EXPECT_EQ(options.mtu, 1500) << c.name;
    EXPECT_TRUE(options.routeAddress.empty()) << c.name;
  }
}

TEST(VpnRouteAddress, PrivateRoutesAreCutOutAndOtherTunSettingsChangeNothing) {
  ProviderContainer container;
  auto setBypass = [&](bool on) {
    container.read(networkSettingProvider.notifier())->updateState([on](auto n) {
      n.bypassPrivateRoute = on;
      return n;
    });
  };
  auto sub = container.listen(vpnRouteAddressProvider, [](const auto&) {});
  setBypass(false);
  EXPECT_TRUE(runUntilComplete(container.read(vpnRouteAddressProvider.future())).empty());

  setBypass(true);
  std::vector<std::string> reserved(common::kReservedRanges.begin(), common::kReservedRanges.end());
  const auto expected = common::subtractCidrs({}, reserved);
  EXPECT_EQ(runUntilComplete(container.read(vpnRouteAddressProvider.future())).toVector(), expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(expected.front().find(':'), std::string::npos) << "IPv4 blocks come first";

  container.read(patchClashConfigProvider.notifier())->updateState([](auto p) {
    p.tun.stack = models::TunStack::system;
    p.tun.mtu = 1400;
    return p;
  });
  EXPECT_TRUE(container.read(vpnRouteAddressProvider).isData()) << "not computed again";
}

// The tray title follows only the newest sample: an equal one appended rebuilds nothing.
TEST(TrayTitle, FollowsOnlyTheNewestTrafficSample) {
  ProviderContainer container;
  EXPECT_EQ(lastTrafficOrZero(container.read(trafficsProvider)), models::Traffic{}) << "zero before the first sample";
  int builds = 0;
  auto sub = container.listen(trayTitleStateProvider, [&](const auto&) { ++builds; });
  auto traffics = container.read(trafficsProvider.notifier());
  const auto addAndSettle = [&](models::Traffic traffic) {
    traffics->add(traffic);
    // Derived providers tell their listeners on a later turn of the loop.
    processEventsUntil([&] { return container.read(trayTitleStateProvider).traffic == traffic && builds > 0; },
                       kSafetyTimeout);
    QCoreApplication::processEvents();
  };
  addAndSettle(models::Traffic{.up = 10, .down = 20});
  EXPECT_EQ(builds, 1);
  addAndSettle(models::Traffic{.up = 10, .down = 20});
  EXPECT_EQ(builds, 1);
  addAndSettle(models::Traffic{.up = 11, .down = 20});
  EXPECT_EQ(builds, 2);
}

TEST(SafeMode, OnlyTheCommandLineOptionTurnsItOn) {
  struct Case {
    std::vector<std::string> arguments;
    bool expected;
  };
  for (const auto& c : std::vector<Case>{{{}, false},
                                         {{"korvel"}, false},
                                         {{"korvel", "--safe-mode"}, true},
                                         {{"--safe-mode"}, false},  // the program's own name
                                         {{"korvel", "--safe-mode=1"}, false}}) {
    EXPECT_EQ(safeModeRequested(c.arguments), c.expected) << c.arguments.size();
  }
}

}  // namespace
}  // namespace korvel::providers
