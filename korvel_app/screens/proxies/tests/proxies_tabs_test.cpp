// The proxies page's tab layout over the entry's fixture: which tab opens and what is stored as
// the current group, searches that empty the groups or drop the current one, grid offsets kept
// per group, tab widths and their cache, a half-way swipe by a real mouse drag, and the strip's
// overflow with its group menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/group_tabs.h"
#include "korvel_app/screens/proxies/proxies_tab_view.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens::proxies {
namespace {

using namespace std::chrono_literals;

// ---- widths and keys ----

TEST(GroupTabWidths, LabelsArePaddedAndNeverNarrowerThanTheMinimum) {
  detail::TabExtentsKey key{.names = {"A", "🚀 Proxy", "Streaming"}, .minWidth = 64, .horizontalPadding = 16};
  const std::map<QString, double> labels{{"A", 9.2}, {"🚀 Proxy", 61.3}, {"Streaming", 31.9}};
  const detail::TabExtents extents =
      detail::measureTabExtents(key, [&](const QString& name) { return labels.at(name); });
  EXPECT_EQ(extents.widths, (std::vector<double>{64, 94, 64}));
  EXPECT_EQ(extents.offsets, (std::vector<double>{0, 72, 174}));
  EXPECT_EQ(extents.total(), 238);
  EXPECT_EQ(detail::measureTabExtents({}, [](const QString&) { return 1.0; }).total(), 0);
}

TEST(GroupTabWidths, DensityAdjustsTheMinimumAndPaddingAsAButtonDoes) {
  using brisel::VisualDensity;
  EXPECT_EQ(brisel::densityAdjustedMinimum({64, 40}, VisualDensity::standard()), QSizeF(64, 40));
  EXPECT_EQ(brisel::densityAdjustedMinimum({64, 40}, VisualDensity::compact()), QSizeF(56, 32));
  // Only a widening horizontal step reaches the sides.
  EXPECT_EQ(brisel::densityAdjustedPadding({16, 0, 16, 0}, VisualDensity::compact()), QMarginsF(16, 0, 16, 0));
  EXPECT_EQ(brisel::densityAdjustedPadding({16, 0, 16, 0}, VisualDensity{1, 0}), QMarginsF(20, 0, 20, 0));
  EXPECT_EQ(brisel::densityAdjustedPadding({2, 2, 2, 2}, VisualDensity{0, -1}), QMarginsF(2, 0, 2, 0));
}

TEST(GroupListStorage, TheSameTextAlwaysYieldsTheSameKey) {
  EXPECT_EQ(proxiesTabListKeyText(7001, "🚀 Proxy"), "7001_proxiesTabList_🚀 Proxy");
  EXPECT_EQ(proxiesTabListKeyText(std::nullopt, "A"), "null_proxiesTabList_A");
  const PageStorageKeyPtr first = pageListStoreKeyOf("7_proxiesTabList_x");
  EXPECT_EQ(pageListStoreKeyOf("7_proxiesTabList_x"), first);
  EXPECT_NE(pageListStoreKeyOf("8_proxiesTabList_x"), first);
  EXPECT_EQ(pageListStoreMap().at("7_proxiesTabList_x"), first);
}

// ---- the tab layout over the fixture ----

models::Group bigGroup(const std::string& name, int members) {
  std::vector<models::Proxy> all;
  for (int m = 0; m < members; ++m) all.push_back(models::Proxy{.name = name + " node " + std::to_string(m), .type = "Vmess"});
  return models::Group{.all = List<models::Proxy>(std::move(all)), .hidden = false, .name = name};
}

// The page in tab style in the entry's root, with a database of its own so that the current
// group is stored rather than rolled back.
class ProxiesTabs : public ::testing::Test {
 protected:
  ProxiesTabs()
      : db(std::make_unique<database::Database>(database::databaseExecutor(
            [path = dir.filePath(QStringLiteral("database.sqlite")).toStdString()] { return path; }))),
        holder(std::in_place, std::vector<container::Override>{providers::databaseBindingProvider.overrideWithBuild(
                                  [this](container::Ref) { return providers::DatabaseBinding{.db = db.get()}; })}),
        fixture(*holder) {
    brisel::FrameClock::instance().setReducedMotion(true);
    entry::seedProxies(fixture);
    container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](auto style) {
      style.type = models::ProxiesType::tab;
      return style;
    });
  }
  ~ProxiesTabs() override {
    root.reset();
    korvel::testing::processEventsUntil([] { return false; }, 50ms);
    holder.reset();
    korvel::testing::runUntilComplete(db->close());
    brisel::FrameClock::instance().setReducedMotion(false);
  }

  void open(std::optional<std::string> storedGroup = std::nullopt) {
    if (storedGroup) setStoredGroup(*storedGroup);
    root = entry::makeEntryRoot(fixture, entry::EntryPage::proxies, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    for (QWidget* widget : root->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<ProxiesView*>(widget)) page = found;
    settle();
  }
  void setStoredGroup(const std::string& name) {
    auto profile = *container().read(providers::currentProfileProvider);
    profile.currentGroupName = name;
    container().read(providers::profilesProvider.notifier())->put(profile);
  }
  // The groups shown from now on: the core then lists none, so that a reload keeps them.
  void setGroups(std::vector<models::Group> groups) {
    fixture.core().answer(core::CoreMethod::proxyList, R"({"proxies": {}, "all": []})");
    container().read(providers::groupsProvider.notifier())->setValue(List<models::Group>(std::move(groups)));
  }
  void search(const std::string& text) {
    container().read(providers::queryProvider(models::QueryTag::proxies).notifier())->setValue(text);
  }

  container::ProviderContainer& container() { return fixture.container(); }
  ProxiesTabView& tabs() { return *page->tabView(); }
  GroupTabs& strip() { return *tabs().groupTabs(); }
  std::optional<std::string> stored() {
    auto profile = container().read(providers::currentProfileProvider);
    return profile ? profile->currentGroupName : std::nullopt;
  }
  void settle(const std::function<bool()>& done = [] { return true; }) {
    korvel::testing::processEventsUntil([&] {
      tabs().layoutNow();
      return done();
    }, 3s);
    // Post-frame work (the stored group, the strip's jumps) runs after the next frame.
    korvel::testing::processEventsUntil([] { return false; }, 40ms);
    tabs().layoutNow();
  }
  QWidget* pagesViewport() {
    const std::optional<models::Group> group = tabs().currentGroup();
    return group ? tabs().pageOf(group->name)->grid()->viewport() : nullptr;
  }

  korvel::testing::TempDir dir;
  std::unique_ptr<database::Database> db;
  std::optional<entry::ScreensFixture> holder;
  entry::ScreensFixture& fixture;
  std::unique_ptr<brisel::BriselApp> root;
  ProxiesView* page = nullptr;
};

TEST_F(ProxiesTabs, AnUnknownStoredGroupOpensTheFirstTabAndStoresIt) {
  open("gone");
  ASSERT_NE(page->tabView(), nullptr);
  ASSERT_NE(tabs().tabController(), nullptr);
  EXPECT_EQ(tabs().tabController()->index(), 0);
  EXPECT_EQ(tabs().tabController()->length(), 6);
  settle([&] { return stored() == "🚀 Proxy"; });
  EXPECT_EQ(stored(), "🚀 Proxy");
  // The grid shows the first group's members, four columns at this width.
  EXPECT_EQ(tabs().columns(), 4);
  EXPECT_NE(tabs().pageOf("🚀 Proxy")->cardOf("🇭🇰 Hong Kong 01"), nullptr);
}

TEST_F(ProxiesTabs, SwitchingTabsStoresTheLastOneAndTheSameNameWritesNothing) {
  open("🛟 Fallback");
  EXPECT_EQ(tabs().tabController()->index(), 2);
  for (int index : {4, 1, 3}) {
    QWidget* tab = strip().tabAt(index);
    ASSERT_NE(tab, nullptr) << index;
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
  }
  settle([&] { return stored() == "📺 Streaming"; });
  EXPECT_EQ(tabs().tabController()->index(), 3);
  EXPECT_EQ(stored(), "📺 Streaming");
  EXPECT_EQ(tabs().currentGroup()->name, "📺 Streaming");

  int writes = 0;
  const korvel::Subscription counting =
      container().listen(providers::profilesProvider, [&](const List<models::Profile>&) { ++writes; });
  container().read(providers::proxiesActionProvider.notifier())->setCurrentGroupName("📺 Streaming");
  settle();
  EXPECT_EQ(writes, 0);
}

TEST_F(ProxiesTabs, ASearchThatEmptiesTheGroupsKeepsTheControllerAndOneThatDropsTheCurrentOpensTheFirst) {
  open("🛑 Ads");
  brisel::TabController* before = tabs().tabController();
  EXPECT_EQ(before->index(), 5);
  search("nothing matches this");
  // Shown as the empty state of a search.
  settle([&] { return tabs().switcher()->slot() == brisel::NullStatusSlot::noResults; });
  EXPECT_EQ(tabs().switcher()->slot(), brisel::NullStatusSlot::noResults);
  EXPECT_EQ(tabs().tabController(), before);
  // Only the groups with a Hong Kong member stay: the current one is not among them.
  search("hong");
  settle([&] { return stored() == "🚀 Proxy"; });
  EXPECT_EQ(tabs().tabController()->length(), 2);
  EXPECT_EQ(tabs().tabController()->index(), 0);
  EXPECT_EQ(stored(), "🚀 Proxy");
  // With every group back the new controller opens on the stored group.
  search("");
  settle([&] { return tabs().tabController()->length() == 6; });
  EXPECT_EQ(tabs().tabController()->index(), 0);
  EXPECT_EQ(tabs().switcher()->slot(), brisel::NullStatusSlot::content);
}

TEST_F(ProxiesTabs, AGroupThatComesBackStartsAtItsStoredOffsetWithANewController) {
  setGroups({bigGroup("Alpha", 60), bigGroup("Beta", 60)});
  open("Alpha");
  ASSERT_EQ(tabs().tabController()->length(), 2);
  ASSERT_NE(tabs().pageOf("Alpha"), nullptr);
  brisel::BriselListView* grid = tabs().pageOf("Alpha")->grid();
  ASSERT_GT(grid->maxScrollExtent(), 300);
  QWheelEvent wheel(QPointF(200, 200), grid->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(grid->viewport(), &wheel);
  settle([&] { return grid->pixels() > 0; });
  const double scrolled = grid->pixels();
  ASSERT_GT(scrolled, 0);

  search("Beta");
  settle([&] { return tabs().scrollControllerOf("Alpha") == nullptr; });
  EXPECT_EQ(tabs().scrollControllerOf("Alpha"), nullptr);
  EXPECT_EQ(tabs().pageOf("Alpha"), nullptr);
  search("");
  settle([&] { return tabs().pageOf("Alpha") != nullptr; });
  ASSERT_NE(tabs().scrollControllerOf("Alpha"), nullptr);
  EXPECT_EQ(tabs().scrollControllerOf("Alpha")->initialScrollOffset(), 0);
  tabs().tabController()->setIndex(0);
  ASSERT_NE(tabs().pageOf("Alpha"), nullptr);
  settle([&] { return tabs().pageOf("Alpha")->grid()->pixels() > 0; });
  EXPECT_DOUBLE_EQ(tabs().pageOf("Alpha")->grid()->pixels(), scrolled);
  // Beta, never scrolled, starts at the top.
  EXPECT_EQ(tabs().pageOf("Beta")->grid()->pixels(), 0);
}

TEST_F(ProxiesTabs, TabWidthsAreMeasuredOnceAndAgainForANewTextScale) {
  setGroups({bigGroup("🚀 Proxy", 3), bigGroup("X", 3)});
  open();
  const detail::TabExtents* extents = strip().extents();
  ASSERT_NE(extents, nullptr);
  // A one-letter name gets the minimum width: 64 less two compact density steps of the
  // desktop theme.
  EXPECT_EQ(extents->key.minWidth, 56);
  EXPECT_EQ(extents->widths[1], 56);
  EXPECT_GT(extents->widths[0], 64);
  const int measured = strip().measureCount();
  const double proxyWidth = extents->widths[0];
  // New groups under the same names: the widths are reused.
  std::vector<models::Group> same = container().read(providers::groupsProvider).toVector();
  same[0].testUrl = "https://example.com/other";
  setGroups(same);
  settle();
  EXPECT_EQ(strip().measureCount(), measured);
  root->setTextScale(1.4);
  settle([&] { return strip().measureCount() > measured; });
  EXPECT_EQ(strip().measureCount(), measured + 1);
  EXPECT_GT(strip().extents()->widths[0], proxyWidth);
}

TEST_F(ProxiesTabs, ADragHalfWayMovesTheSelectionToTheNearerPageOnce) {
  open("🚀 Proxy");
  QWidget* viewport = pagesViewport();
  ASSERT_NE(viewport, nullptr);
  // Moves are given in the tab view's own frame: the pages move under the pointer.
  QWidget* stage = tabs().tabBarView();
  const int width = stage->width();
  ASSERT_EQ(width, entry::kPageSize.width());
  // In the gaps between the grid's columns (four cards of 236 from 16, 8 apart), where no card
  // takes the press.
  const QPoint start = viewport->mapTo(stage, QPoint(744, 120));
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(744, 120));
  const int before = strip().selectionScrollCount();
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(stage, start - QPoint(width * step / 10, 0));
  EXPECT_NEAR(tabs().tabBarView()->page(), 0.6, 0.01);
  EXPECT_EQ(strip().selected(), 1);
  QTest::mouseMove(stage, start - QPoint(width * 7 / 10, 0));
  EXPECT_EQ(strip().selected(), 1);
  EXPECT_EQ(strip().selectionScrollCount(), before + 1);
  QTest::mouseRelease(stage, Qt::LeftButton, {}, start - QPoint(width * 7 / 10, 0));
  settle([&] { return stored() == "⚡ Auto"; });
  EXPECT_EQ(tabs().tabController()->index(), 1);
  EXPECT_EQ(stored(), "⚡ Auto");

  // Less than half-way back: the selection stays.
  viewport = pagesViewport();
  const QPoint back = viewport->mapTo(stage, QPoint(256, 120));
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(256, 120));
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(stage, back + QPoint(width * step / 10, 0));
  EXPECT_NEAR(tabs().tabBarView()->page(), 0.6, 0.01);
  EXPECT_EQ(strip().selected(), 1);
  QTest::mouseRelease(stage, Qt::LeftButton, {}, back + QPoint(width * 4 / 10, 0));
  settle();
  EXPECT_EQ(tabs().tabController()->index(), 1);
  EXPECT_EQ(stored(), "⚡ Auto");
}

TEST_F(ProxiesTabs, TabsThatFitNeitherFadeNorOfferTheGroupMenu) {
  open();
  EXPECT_FALSE(strip().overflow());
  EXPECT_EQ(strip().fade(), 0);
  EXPECT_EQ(strip().menuAnchor(), nullptr);
  EXPECT_EQ(strip().maxScrollExtent(), 0);
  EXPECT_EQ(strip().tabAt(0)->geometry().left(), 16);
}

TEST_F(ProxiesTabs, AnOverflowingStripFadesItsEndAndItsMenuPicksAGroupCentred) {
  open();
  std::vector<models::Group> groups = container().read(providers::groupsProvider).toVector();
  for (int i = 0; i < 10; ++i) groups.push_back(bigGroup("Region " + std::to_string(i) + " with a long name", 3));
  setGroups(groups);
  settle([&] { return strip().overflow(); });
  ASSERT_TRUE(strip().overflow());
  brisel::PopupAnchor* menu = strip().menuAnchor();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(strip().fade(), 1);
  EXPECT_EQ(dynamic_cast<brisel::StyledButton*>(menu->view())->accessibleName(), QStringLiteral("Proxy group"));

  std::vector<brisel::PopupMenuItem> entries = strip().menuEntries();
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0].checked, true);
  EXPECT_EQ(entries[12].label, QStringLiteral("Region 6 with a long name"));
  entries[12].onTap();
  settle([&] { return stored() == "Region 6 with a long name"; });
  EXPECT_EQ(tabs().tabController()->index(), 12);
  EXPECT_EQ(strip().selected(), 12);
  // The chosen tab's centre stands at the strip's centre.
  QWidget* tab = strip().tabAt(12);
  ASSERT_NE(tab, nullptr);
  const double stripWidth = strip().width() - menu->width();
  EXPECT_NEAR(tab->geometry().center().x(), stripWidth / 2, 1);
  EXPECT_GT(strip().fade(), 0);
  // At the very end nothing is hidden any more.
  strip().jumpTo(strip().maxScrollExtent());
  EXPECT_EQ(strip().fade(), 0);
}

TEST_F(ProxiesTabs, TheBarTestsTheCurrentGroupAndScrollsOnlyOnANavigationPage) {
  open("⚡ Auto");
  const auto tooltips = [](const ScaffoldOptions& options) {
    std::vector<QString> out;
    for (const brisel::IconButtonData& action : options.actions) out.push_back(action.tooltip);
    return out;
  };
  EXPECT_EQ(tooltips(page->scaffold()->options()), (std::vector<QString>{"Delay test", "Scroll to selected"}));
  ProxiesView standalone(container(), true);
  EXPECT_EQ(tooltips(standalone.scaffold()->options()), (std::vector<QString>{"Delay test"}));

  fixture.core().hold(core::CoreMethod::proxyTestDelay);
  (*page->scaffold()->options().actions.front().onPressed)();
  settle([&] { return container().read(providers::currentGroupDelayTestingProvider); });
  EXPECT_TRUE(container().read(providers::delayTestingGroupsProvider).contains("⚡ Auto"));
  EXPECT_TRUE(page->scaffold()->options().actions.front().isLoading);
  fixture.core().release(core::CoreMethod::proxyTestDelay);
  settle([&] { return !container().read(providers::currentGroupDelayTestingProvider); });
  EXPECT_FALSE(page->scaffold()->options().actions.front().isLoading);
}

}  // namespace
}  // namespace korvel::screens::proxies
