#include "korvel_app/providers/view_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::PageLabel;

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
