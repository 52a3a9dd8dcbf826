// The nodes tab: what it shows for each account state and sync outcome, the group selection
// (global mode, focus requests, the rail and the tile strip under real clicks), the two
// layouts, the recheck after a new verified route and the reset-traffic entry.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstdlib>

#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_parts.h"
#include "korvel_app/xboard/shell/tabs/nodes/tests/nodes_tab_fixture.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_group_tiles.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/shell/widgets/xb_tab_refresh_indicator.h"
#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_panel_refresh.h"
#include "korvel_app/xboard/widgets/xb_states.h"

namespace korvel::xboard {
namespace {

using namespace nodestest;
using nodestest::group;
using View = NodesTab::View;
using O = XbSyncOutcome;

struct NodesTabTest : ::testing::Test {
  korvel::testing::ManualClock clock;
  xbtest::ManualFrames frames;
  AccountScript script;
  container::ProviderContainer container{{accountReadOverride(script)}, nullptr, &clock};
  TabHarness h{clock, container};

  void TearDown() override {
    TabHarness::clearToast();
    setXbResetTrafficPage({});
    h.w.reset();
  }
  // Signed in with two groups in the core and the account read.
  void signedInWithGroups(int width = 1280) {
    h.signIn();
    h.setGroups({group("Proxy", {"Tokyo", "Osaka"}), group("Auto", {"HK 1", "HK 2", "HK 3"})});
    h.make(width);
    container.read(userProfileProvider.future());
    h.settle();
  }
  // Signed in at 1280 with no network interface: the prompt "线路暂未同步", once the account read ended.
  void showNotSyncedOffline() {
    h.signIn();
    container.read(interfaceUnavailableProvider.notifier())->set(true);
    h.make(1280);
    ASSERT_TRUE(h.settleUntil([&] { return !container.read(userProfileProvider).isLoading(); }));
    h.settle();
  }
  void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    const QPoint p = at.value_or(widget->rect().center());
    QTest::mousePress(widget, Qt::LeftButton, {}, p);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, p);
    h.settle();
  }
};

TEST_F(NodesTabTest, EachSyncOutcomeOfThisSignInDecidesThePromptBeforeTheGroups) {
  const struct {
    std::optional<O> outcome;
    View view;
  } cases[] = {{std::nullopt, View::groups},        {O::ok, View::groups},
               {O::authExpired, View::authExpired}, {O::subscriptionExpired, View::empty},
               {O::noSubscription, View::empty},    {O::trafficExhausted, View::exhausted}};
  signedInWithGroups();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome ? int(*c.outcome) : -1);
    container.read(subscriptionSyncStatusProvider.notifier())->authStateChanged();
    if (c.outcome) h.report(*c.outcome);
    h.settle();
    EXPECT_EQ(h.tab->view(), c.view);
    // Every prompt scrolls inside the pull-to-refresh.
    if (c.view != View::groups) {
      ASSERT_NE(h.tab->pullToRefresh(), nullptr);
      EXPECT_NE(dynamic_cast<QScrollArea*>(h.tab->pullToRefresh()->view()), nullptr);
    }
  }
}

TEST_F(NodesTabTest, WithoutAnOutcomeTheAccountDecidesAndAHeldCopyIsPreferred) {
  const DateTime past = DateTime::fromSecondsSinceEpoch(1'700'000'000, true);
  const struct {
    const char* name;
    std::optional<XbDomainSubscription> loaded;
    std::optional<XbDomainSubscription> held;
    View view;
  } cases[] = {
      {"a fine account", account(), std::nullopt, View::groups},
      {"an expired account", account(10, 100, past), std::nullopt, View::empty},
      {"a used-up account", account(100, 100), std::nullopt, View::exhausted},
      {"used up without a plan is not exhausted", [] {
         XbDomainSubscription s = account(100, 100);
         s.planId.reset();
         return s;
       }(), std::nullopt, View::groups},
      {"no traffic at all is not exhausted", account(0, 0), std::nullopt, View::groups},
      {"an expired held copy over a fine account", account(), account(10, 100, past), View::empty},
      {"a fine held copy over a used-up account", account(100, 100), account(), View::groups},
  };
  h.signIn();
  h.setGroups({group("Proxy", {"Tokyo"})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script.answer = c.loaded;
    container.invalidate(userProfileProvider);
    container.read(nodeProfileHoldProvider.notifier())->authStateChanged();
    if (c.held) container.read(nodeProfileHoldProvider.notifier())->hold(*c.held, std::uint64_t(h.generation()));
    h.make(1280);
    ASSERT_TRUE(h.settleUntil([&] { return !container.read(userProfileProvider).isLoading(); }));
    h.settle();
    // The core still reports its groups all along.
    EXPECT_EQ(h.tab->view(), c.view);
  }
}

TEST_F(NodesTabTest, AHeldCopyAndAnOutcomeOfAnotherSignInAreIgnored) {
  signedInWithGroups();
  const DateTime past = DateTime::fromSecondsSinceEpoch(1'700'000'000, true);
  container.read(nodeProfileHoldProvider.notifier())->hold(account(10, 100, past), std::uint64_t(h.generation() + 7));
  h.settle();
  EXPECT_EQ(h.tab->view(), View::groups);
  // A new session while signed in: the stored outcome belongs to the one before.
  h.report(O::trafficExhausted);
  EXPECT_EQ(h.tab->view(), View::exhausted);
  const int before = h.generation();
  h.signIn("token-b");
  ASSERT_NE(h.generation(), before);
  const std::optional<SubscriptionSyncStatus> stale = container.read(subscriptionSyncStatusProvider);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->revision, std::uint64_t(before));
  // At the tab's next build it no longer counts.
  h.tab->resize(1200, 800);
  h.settle();
  EXPECT_EQ(h.tab->view(), View::groups);
}

TEST_F(NodesTabTest, WithoutGroupsTheReadPhaseSaysWhetherLinesAreSyncing) {
  const struct {
    const char* name;
    NodeReadPhase phase;
    bool offline;
    bool accountLoading;
    bool accountFails;
    View view;
  } cases[] = {
      {"all settled", NodeReadPhase::idle, false, false, false, View::empty},
      {"the read loading", NodeReadPhase::loading, false, false, false, View::syncing},
      {"the read failed", NodeReadPhase::failed, false, false, false, View::notSynced},
      {"offline", NodeReadPhase::idle, true, false, false, View::notSynced},
      {"the account loading", NodeReadPhase::idle, false, true, false, View::syncing},
      {"the account failed", NodeReadPhase::idle, false, false, true, View::notSynced},
  };
  h.signIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script.fails = c.accountFails;
    if (c.accountLoading) script.gate = async::Completer<void>();
    container.invalidate(userProfileProvider);
    container.read(interfaceUnavailableProvider.notifier())->set(c.offline);
    h.make(1280);
    container.read(nodeReadPhaseProvider.notifier())->set(c.phase);
    if (!c.accountLoading) {
      ASSERT_TRUE(h.settleUntil([&] { return !container.read(userProfileProvider).isLoading(); }));
    }
    h.settle();
    EXPECT_EQ(h.tab->view(), c.view);
    if (c.accountLoading) {
      script.gate->complete();
      script.gate.reset();
      ASSERT_TRUE(h.settleUntil([&] { return !container.read(userProfileProvider).isLoading(); }));
    }
  }
}

// "线路暂未同步" asks for a refresh and offers it: its button refreshes the nodes, which offline
// says what is missing.
TEST_F(NodesTabTest, TheNotSyncedPromptsButtonRefreshesTheNodes) {
  showNotSyncedOffline();
  ASSERT_EQ(h.tab->view(), View::notSynced);
  ASSERT_NE(h.tab->promptAction(), nullptr);
  TabHarness::clearToast();
  click(h.tab->promptAction());
  EXPECT_EQ(TabHarness::toast(), QString::fromUtf8(kRefreshOfflineText));
}

// Wide, the guest's prompt, a sync prompt and the groups carry one header: its title does not move
// when the lines arrive.
TEST_F(NodesTabTest, WideTheHeadersTitleStaysPutFromTheGuestToThePromptToTheGroups) {
  const auto titleAt = [this]() -> std::optional<QRect> {
    // The header has no meta-object of its own: findChildren would match any widget.
    for (QWidget* child : h.tab->findChildren<QWidget*>())
      if (auto* header = dynamic_cast<XbContentHeader*>(child);
          header && header->isVisible() && header->title() == QStringLiteral("选择线路"))
        return header->titleRect().translated(header->mapTo(h.tab, QPoint())).toRect();
    return std::nullopt;
  };
  h.make(1280);
  ASSERT_EQ(h.tab->view(), View::guest);
  const std::optional<QRect> guest = titleAt();

  showNotSyncedOffline();
  ASSERT_EQ(h.tab->view(), View::notSynced);
  const std::optional<QRect> prompt = titleAt();
  EXPECT_NE(h.tab->refreshButton(), nullptr);

  container.read(interfaceUnavailableProvider.notifier())->set(false);
  signedInWithGroups(1280);
  ASSERT_EQ(h.tab->view(), View::groups);
  const std::optional<QRect> groups = titleAt();

  ASSERT_TRUE(groups);
  EXPECT_EQ(guest, groups);
  EXPECT_EQ(prompt, groups);
}

TEST_F(NodesTabTest, TheGuestSeesTheLoginPromptAndItsButtonLogsIn) {
  h.make(1280);
  EXPECT_EQ(h.tab->view(), View::guest);
  ASSERT_NE(h.tab->promptAction(), nullptr);
  EXPECT_EQ(h.tab->promptAction()->objectName(), QStringLiteral("nodes-guest-login-gradient"));
  EXPECT_EQ(h.tab->refreshButton(), nullptr);
  click(h.tab->promptAction());
  EXPECT_EQ(h.logins, 1);
}

TEST_F(NodesTabTest, GlobalModeSelectsGlobalOnceAndLeavingKeepsTheSelection) {
  h.signIn();
  h.setGroups({group("GLOBAL", {"Proxy", "Auto"}, true), group("Proxy", {"Tokyo"}), group("Auto", {"HK 1"})});
  h.make(1280);
  EXPECT_EQ(h.tab->shownGroup(), "Proxy");
  h.setMode(models::Mode::global);
  EXPECT_EQ(h.tab->shownGroup(), "GLOBAL");
  // Picked by hand while global, and kept through later builds.
  auto* rail = h.tab->rail();
  ASSERT_NE(rail, nullptr);
  click(rail->bar()->tiles()[2]);
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  h.setGroups({group("GLOBAL", {"Proxy", "Auto"}, true), group("Proxy", {"Tokyo", "Osaka"}), group("Auto", {"HK 1"})});
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  h.setMode(models::Mode::rule);
  EXPECT_EQ(h.tab->shownGroup(), "Auto");

  // Global again selects GLOBAL again; back in rule mode the hidden group is gone and the
  // current group shows.
  h.setMode(models::Mode::global);
  EXPECT_EQ(h.tab->shownGroup(), "GLOBAL");
  h.setMode(models::Mode::rule);
  EXPECT_EQ(h.tab->selectedGroup(), "GLOBAL");
  EXPECT_EQ(h.tab->shownGroup(), "Proxy");
}

TEST_F(NodesTabTest, FocusRequestsShowTheirGroupAndOnlyAnExistingNodeIsTheScrollTarget) {
  h.signIn();
  h.setGroups({group("Proxy", {"Tokyo", "Osaka"}), group("Auto", {"HK 1", "HK 2"})});
  h.make(1280, {.focusGroup = "Auto", .focusNode = "HK 2", .focusRevision = 1});
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  EXPECT_EQ(h.tab->scrollTarget(), "HK 2");
  ASSERT_NE(h.tab->groupView(), nullptr);
  EXPECT_EQ(h.tab->groupView()->props().focusName, "HK 2");
  EXPECT_EQ(h.tab->groupView()->props().focusRevision, 1);

  // A node the group does not hold: the group without a target.
  h.tab->setProps({.focusGroup = "Proxy", .focusNode = "Nowhere", .focusRevision = 2});
  h.settle();
  EXPECT_EQ(h.tab->shownGroup(), "Proxy");
  EXPECT_EQ(h.tab->scrollTarget(), std::nullopt);
  EXPECT_EQ(h.tab->groupView()->props().focusName, std::nullopt);

  // The same revision again is not a new request: the user's pick stays.
  click(h.tab->rail()->bar()->tiles()[1]);
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  h.tab->setProps({.focusGroup = "Proxy", .focusNode = "Tokyo", .focusRevision = 2});
  h.settle();
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  EXPECT_EQ(h.tab->appliedFocusRevision(), 2);
}

TEST_F(NodesTabTest, WideHasTheRailAndTwoColumnsNarrowTheTileStripAndOne) {
  h.signIn();
  h.setGroups({group("Proxy", {"Tokyo", "Osaka"}), group("Auto", {"HK 1", "HK 2", "HK 3"})});
  const struct {
    int width;
    bool wide;
    int columns;
  } cases[] = {{1280, true, 2}, {840, true, 2}, {839, false, 1}, {560, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    h.make(c.width);
    EXPECT_EQ(h.tab->isWide(), c.wide);
    ASSERT_NE(h.tab->groupView(), nullptr);
    EXPECT_EQ(h.tab->groupView()->props().columns, c.columns);
    EXPECT_TRUE(h.tab->groupView()->props().showDelayAction);
    EXPECT_EQ(h.tab->rail() != nullptr, c.wide);
    EXPECT_EQ(h.tab->tabBar() != nullptr, !c.wide);
    EXPECT_NE(h.tab->refreshButton(), nullptr);
    EXPECT_EQ(h.tab->pullToRefresh()->view(), h.tab->groupView());
  }
  const struct {
    double width;
    double limit;
  } limits[] = {{840, 1000}, {1679, 1000}, {1680, 1240}, {2399, 1240}, {2400, 1480}};
  for (const auto& l : limits) EXPECT_EQ(xbNodesContentLimit(l.width), l.limit) << l.width;
}

TEST_F(NodesTabTest, ClickingTheRailAndTheStripTilesShowsTheirGroup) {
  signedInWithGroups(1280);
  auto* rail = h.tab->rail();
  ASSERT_EQ(rail->bar()->tiles().size(), 2u);
  EXPECT_TRUE(rail->bar()->tiles()[0]->selected());
  click(rail->bar()->tiles()[1]);
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  EXPECT_EQ(h.tab->groupView()->props().group.name, "Auto");
  EXPECT_TRUE(h.tab->rail()->bar()->tiles()[1]->selected());
  // A press that leaves the tile before its release selects nothing.
  QWidget* first = h.tab->rail()->bar()->tiles()[0];
  QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-20, -20));
  h.settle();
  EXPECT_EQ(h.tab->shownGroup(), "Auto");

  // Narrower the same tab keeps the group and shows the strip.
  h.tab->resize(560, 800);
  h.settle();
  EXPECT_FALSE(h.tab->isWide());
  EXPECT_EQ(h.tab->shownGroup(), "Auto");
  auto* bar = h.tab->tabBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), detail::GroupTabBar::kHorizontalHeight);
  click(bar->tiles()[0]);
  EXPECT_EQ(h.tab->shownGroup(), "Proxy");
  EXPECT_EQ(h.tab->groupView()->props().group.items.size(), 2u);
}

TEST_F(NodesTabTest, ANewVerifiedRouteRechecksTheFirstNodeOfTheShownGroupOnce) {
  signedInWithGroups();
  EXPECT_EQ(h.tab->lastRecheck(), std::nullopt);
  click(h.tab->rail()->bar()->tiles()[1]);
  container.read(verifiedRouteEpochProvider.notifier())->bump();
  h.settle();
  EXPECT_EQ(h.tab->lastRecheck(), "HK 1");
  // The same epoch again: nothing new.
  click(h.tab->rail()->bar()->tiles()[0]);
  EXPECT_EQ(h.tab->lastRecheck(), "HK 1");
  // Hidden, a new epoch waits for the tab to show again.
  h.tab->hide();
  container.read(verifiedRouteEpochProvider.notifier())->bump();
  h.settle();
  EXPECT_EQ(h.tab->lastRecheck(), "HK 1");
  h.tab->show();
  h.settle();
  EXPECT_EQ(h.tab->lastRecheck(), "Tokyo");
}

TEST_F(NodesTabTest, TheResetEntryOpensOneDialogFromEightyPercentOn) {
  int made = 0;
  std::optional<XbResetTrafficArgs> given;
  setXbResetTrafficPage([&](XbResetTrafficArgs args) -> QWidget* {
    ++made;
    given = args;
    return new QWidget;
  });
  h.signIn();
  h.make(1280);
  const struct {
    std::int64_t used;
    std::int64_t total;
    bool opens;
  } cases[] = {{79, 100, false}, {0, 0, false}, {80, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    script.answer = account(c.used, c.total);
    container.invalidate(userProfileProvider);
    ASSERT_TRUE(h.settleUntil([&] { return container.read(userProfileProvider).hasValue(); }));
    openResetTraffic(h.tab, container);
    h.settle();
    EXPECT_EQ(made, c.opens ? 1 : 0);
  }
  EXPECT_TRUE(xbOpenSheetIn(&h.w->window));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->planId, 3);
  EXPECT_EQ(given->authGeneration, h.generation());
  EXPECT_TRUE(given->eligible(account(80, 100)));
  EXPECT_FALSE(given->eligible(account(79, 100)));
  // While it is open no second one.
  openResetTraffic(h.tab, container);
  h.settle();
  EXPECT_EQ(made, 1);
}

TEST_F(NodesTabTest, TheResetEntryWaitsForTheAccountAndDoesNothingSignedOut) {
  setXbResetTrafficPage([](XbResetTrafficArgs) -> QWidget* { return new QWidget; });
  h.make(1280);
  openResetTraffic(h.tab, container);
  EXPECT_EQ(TabHarness::toast(), QString());
  h.signIn();
  script.gate = async::Completer<void>();
  container.invalidate(userProfileProvider);
  container.read(userProfileProvider);
  openResetTraffic(h.tab, container);
  EXPECT_EQ(TabHarness::toast(), q("正在读取当前套餐，请稍后再试"));
  script.fails = true;
  script.gate->complete();
  script.gate.reset();
  ASSERT_TRUE(h.settleUntil([&] { return container.read(userProfileProvider).hasError(); }));
  openResetTraffic(h.tab, container);
  EXPECT_EQ(TabHarness::toast(), q("当前套餐资料未更新，请刷新后再试"));
  EXPECT_FALSE(xbOpenSheetIn(&h.w->window));
}

TEST_F(NodesTabTest, TheExhaustedPromptResetsTrafficAndTheEmptyOneOpensTheShop) {
  int made = 0;
  setXbResetTrafficPage([&](XbResetTrafficArgs) -> QWidget* {
    ++made;
    return new QWidget;
  });
  std::vector<XbShopIntentPtr> shop;
  h.signIn();
  script.answer = account(100, 100);
  h.setGroups({group("Proxy", {"Tokyo"})});
  h.w = std::make_unique<xbtest::PanelWindow>(QSize(1280, 800));
  new XbShopNavigation(h.w->page, [&](XbShopIntentPtr intent) { shop.push_back(intent); });
  h.tab = new NodesTab(container, {}, h.w->page, clock);
  h.tab->setGeometry(0, 0, 1280, 800);
  h.tab->show();
  ASSERT_TRUE(h.settleUntil([&] { return container.read(userProfileProvider).hasValue(); }));
  h.settle();
  ASSERT_EQ(h.tab->view(), View::exhausted);
  ASSERT_NE(h.tab->promptSecondary(), nullptr);
  click(h.tab->promptSecondary());
  EXPECT_EQ(shop.size(), 1u);
  click(h.tab->promptAction());
  EXPECT_EQ(made, 1);

  h.report(O::noSubscription);
  ASSERT_EQ(h.tab->view(), View::empty);
  EXPECT_EQ(h.tab->promptSecondary(), nullptr);
  click(h.tab->promptAction());
  EXPECT_EQ(shop.size(), 2u);
}

// The middle of the rows of `area` (in `picture`) that hold ink: pixels away from the colour at
// the area's top-left corner.
double inkCentreOf(const QImage& picture, QRect area) {
  area &= picture.rect();
  const QColor back = picture.pixelColor(area.topLeft());
  int top = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) < 120)
        continue;
      if (top < 0) top = y;
      bottom = y;
      break;
    }
  return top < 0 ? -1 : (top + bottom) / 2.0;
}

TEST_F(NodesTabTest, TheNarrowHeaderKeepsTheRefreshLabelOnTheTitlesCentreLine) {
  signedInWithGroups(560);
  const auto offset = [&] {
    QWidget* action = h.tab->refreshButton();
    QWidget* header = action->parentWidget();
    // By type: the title has no meta-object of its own, and findChild would take any widget.
    auto* title = brisel::childOfType<XbScreenTitle>(header);
    EXPECT_NE(title, nullptr);
    if (!title) return 99.0;
    EXPECT_EQ(title->text(), QStringLiteral("选择线路"));
    const QImage picture = h.w->window.grab().toImage();
    const QPoint origin = header->mapTo(&h.w->window, QPoint(0, 0));
    // The label is the right half of the action; the icon is left of it.
    const QRect label = QRect(action->x() + action->width() / 2, 0, action->width() / 2, header->height());
    const double titleInk = inkCentreOf(picture, QRect(title->x(), 0, title->width(), header->height()).translated(origin));
    const double labelInk = inkCentreOf(picture, label.translated(origin));
    EXPECT_GT(titleInk, 0);
    EXPECT_GT(labelInk, 0);
    return labelInk - titleInk;
  };
  EXPECT_LE(std::abs(offset()), 1.0);
  // Counting down after a refresh the label is longer; it stays on the line.
  static_cast<detail::NodesRefreshAction*>(h.tab->refreshButton())->setState(false, 42);
  h.settle();
  EXPECT_LE(std::abs(offset()), 1.0);
}

}  // namespace
}  // namespace korvel::xboard
