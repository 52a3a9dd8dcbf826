// The proxy groups cards over the screens fixture: the icon stack's widths and marker, the
// tile columns by width, the fade of a grid that holds more than it shows, the timeout chip,
// the selected proxy under each name, the empty views by core status, and the proxies view
// opened from a tile with the search set aside until it closes.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <string>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_fade.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/proxy_groups_card.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/providers/database.h"

namespace korvel::screens {
namespace proxy_groups_card_test {

using namespace std::chrono_literals;

class ProxyGroupsCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  // `count` selector groups "G1" … with one member each; the first `chosen` have a choice.
  void setGroups(int count, int chosen = 0) {
    std::vector<models::Group> groups;
    for (int i = 1; i <= count; ++i) {
      const std::string name = "G" + std::to_string(i);
      models::Group group{.type = models::GroupType::Selector,
                          .all = List<models::Proxy>({models::Proxy{.name = name + "-a", .type = "Shadowsocks"}}),
                          .hidden = false,
                          .name = name};
      if (i <= chosen) group.now = name + "-a";
      groups.push_back(group);
    }
    fixture.container().read(providers::groupsProvider.notifier())->setValue(List<models::Group>(groups));
    settle();
  }
  void setConnected(bool connected) {
    fixture.container().read(providers::coreStatusProvider.notifier())
        ->setValue(connected ? models::CoreStatus::connected : models::CoreStatus::disconnected);
    settle();
  }
  std::string query() { return fixture.container().read(providers::queryProvider(models::QueryTag::proxies)); }
  ProxiesView* shownProxiesView() const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<ProxiesView*>(w); view && view->isVisible()) return view;
    return nullptr;
  }
};

TEST_F(ProxyGroupsCardTest, TheStackShowsFourIconsAndCountsTheRestInItsMarker) {
  auto* card = place(new ProxyGroupsSummaryCard(fixture.container()), QRect(16, 16, 400, 150));
  struct Case {
    int groups;
    int icons;
    QString marker;
    double width;  // of size 40
  };
  for (const Case& c : std::vector<Case>{{3, 3, {}, 104}, {4, 4, {}, 136}, {5, 4, "+1", 168}, {9, 4, "+5", 168}}) {
    SCOPED_TRACE(c.groups);
    setGroups(c.groups);
    detail::IconStack* stack = card->figure()->stack();
    EXPECT_EQ(stack->shownIcons(), c.icons);
    EXPECT_EQ(stack->markerText(), c.marker);
    EXPECT_DOUBLE_EQ(stack->stackWidth(), c.width);
    // Each icon overlaps the one before by 8; the ring reaches past the stack uncut.
    EXPECT_EQ(stack->icons().back()->x() - stack->icons().front()->x(), (c.icons - 1) * 32);
    EXPECT_GE(stack->width(), c.width + 6);
    EXPECT_EQ(card->figure()->countText(), QString::number(c.groups) + QStringLiteral(" groups"));
  }
  // The compact density's icons are 34.
  auto* compact = place(new ProxyGroupsSummaryCard(fixture.container()), QRect(16, 200, 400, 140), DashboardDensity::compact);
  EXPECT_DOUBLE_EQ(compact->figure()->stack()->stackWidth(), 5 * 34 - 4 * 8);
}

TEST_F(ProxyGroupsCardTest, TilesTakeTwoColumnsFromTwiceTheirLeastWidthAndAGap) {
  setGroups(4, 1);
  struct Case {
    DashboardDensity density;
    int cardWidth;  // the content is 40 narrower
    int columns;
  };
  // 2 × 172 + 8 (standard gap), 2 × 172 + 6 (compact gap).
  for (const Case& c : std::vector<Case>{{DashboardDensity::standard, 391, 1},
                                         {DashboardDensity::standard, 392, 2},
                                         {DashboardDensity::compact, 389, 1},
                                         {DashboardDensity::compact, 390, 2}}) {
    SCOPED_TRACE(c.cardWidth);
    auto* card = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, c.cardWidth, 400), c.density);
    ASSERT_NE(card->tiles(), nullptr);
    EXPECT_EQ(card->tiles()->columns(), c.columns);
    const auto& tiles = card->tiles()->tiles();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[1]->y() == tiles[0]->y(), c.columns == 2);
    EXPECT_EQ(tiles[0]->height(), c.density == DashboardDensity::compact ? 52 : 60);
    delete card->parentWidget();
  }
  EXPECT_EQ(proxyGroupTileColumns(352, 1, 8), 2);
  EXPECT_EQ(proxyGroupTileColumns(695, 2, 8), 1);
  EXPECT_EQ(proxyGroupTileColumns(696, 2, 8), 2);
}

TEST_F(ProxyGroupsCardTest, AGridThatHoldsMoreThanItShowsFadesAndScrolls) {
  setGroups(3);
  auto* card = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, 300, 400));
  EXPECT_FALSE(card->tiles()->isFaded());
  setGroups(12);
  detail::GroupTiles* tiles = card->tiles();
  EXPECT_GT(tiles->fullHeight(), tiles->height());
  EXPECT_TRUE(tiles->isFaded());
  QAbstractScrollArea* view = tiles->fade()->view();
  QWidget* viewport = view->viewport();
  const QPoint at = viewport->rect().center();
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_GT(view->verticalScrollBar()->value(), 0);
}

TEST_F(ProxyGroupsCardTest, TheHeaderCountsTheGroupsWhoseLastTestTimedOut) {
  // A group's delay is that of the proxy it routes to.
  setGroups(3, 3);
  auto* card = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, 420, 300));
  detail::TimeoutChip* chip = card->header()->timeoutChip();
  EXPECT_FALSE(chip->isVisible());
  EXPECT_EQ(card->header()->countChip()->props().text, QStringLiteral("3"));
  const std::string url = fixture.container().read(providers::patchClashConfigProvider).testUrl;
  auto delays = fixture.container().read(providers::delayDataSourceProvider.notifier());
  delays->applyDelays({{.name = "G1-a", .url = url, .value = -1}, {.name = "G2-a", .url = url, .value = -1},
                       {.name = "G3-a", .url = url, .value = 120}});
  settle();
  EXPECT_EQ(chip->timedOut(), 2);
  EXPECT_TRUE(chip->isVisible());
  EXPECT_EQ(chip->chip()->props().text, QStringLiteral("2 timed out"));
  delays->applyDelays({{.name = "G1-a", .url = url, .value = 90}, {.name = "G2-a", .url = url, .value = 95}});
  settle();
  EXPECT_FALSE(chip->isVisible());
}

TEST_F(ProxyGroupsCardTest, ATileShowsItsSelectedProxyOrADash) {
  setGroups(2, 1);
  auto* card = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, 420, 300));
  const auto& tiles = card->tiles()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0]->selectedText(), QStringLiteral("G1-a"));
  EXPECT_EQ(tiles[1]->selectedText(), QStringLiteral("—"));
}

TEST_F(ProxyGroupsCardTest, WithoutGroupsTheCardsSayWhyByTheCoreStatus) {
  setGroups(0);
  auto* grid = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, 420, 300));
  auto* summary = place(new ProxyGroupsSummaryCard(fixture.container()), QRect(440, 0, 400, 140));
  auto* mobile = place(new ProxyGroupsCard(fixture.container()), QRect(0, 320, 400, 260), DashboardDensity::mobile);
  ASSERT_NE(mobile->summary(), nullptr);
  struct Case {
    bool connected;
    QString title;
    QString subtitle;
  };
  for (const Case& c : std::vector<Case>{{true, "No proxy groups yet", {}},
                                         {false, "Core is not running", "Groups show up here once the core starts"}}) {
    SCOPED_TRACE(c.title.toStdString());
    setConnected(c.connected);
    for (detail::GroupsEmpty* empty : {grid->empty(), summary->empty(), mobile->empty()}) {
      ASSERT_NE(empty, nullptr);
      EXPECT_EQ(empty->title(), c.title);
      EXPECT_EQ(empty->subtitle(), c.subtitle);
    }
  }
  // Nothing to open: the header button is off, no count chip, and the grid's empty view
  // shrinks into a short card rather than being cut.
  EXPECT_FALSE(grid->header()->openButton()->button()->isActive());
  EXPECT_EQ(grid->header()->countChip(), nullptr);
  auto* low = place(new ProxyGroupsCard(fixture.container()), QRect(0, 600, 420, 130));
  EXPECT_LT(low->empty()->shownScale(), 1);
  EXPECT_DOUBLE_EQ(grid->empty()->shownScale(), 1);
}

TEST_F(ProxyGroupsCardTest, ATileOpensTheViewOnItsGroupWithTheSearchSetAsideUntilItCloses) {
  setGroups(3, 3);
  fixture.container().read(providers::queryProvider(models::QueryTag::proxies).notifier())->setValue("hong");
  // The proxies page that typed it keeps the query alive.
  const Subscription typed =
      fixture.container().listen(providers::queryProvider(models::QueryTag::proxies), [](const std::string&) {});
  std::vector<std::optional<std::string>> currentGroups;
  const Subscription profiles = fixture.container().listen(
      providers::profilesProvider, [&](const List<models::Profile>& list) { currentGroups.push_back(list.front().currentGroupName); });
  auto* card = place(new ProxyGroupsCard(fixture.container()), QRect(0, 0, 420, 300));
  detail::GroupTile* tile = card->tiles()->tiles()[1];
  click(tile->block());
  settle(400ms);
  ProxiesView* view = shownProxiesView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isStandalone());
  EXPECT_EQ(query(), "");
  // The tile's group became the current one (the fixture keeps no database to store it in).
  ASSERT_FALSE(currentGroups.empty());
  EXPECT_EQ(currentGroups.front(), "G2");
  QTest::keyClick(view, Qt::Key_Escape);
  settle(600ms);
  EXPECT_EQ(shownProxiesView(), nullptr);
  EXPECT_EQ(query(), "hong");

  // On the mobile list the whole summary card opens it, on no group in particular.
  auto* mobile = place(new ProxyGroupsCard(fixture.container()), QRect(440, 0, 400, 160), DashboardDensity::mobile);
  ASSERT_NE(mobile->summary(), nullptr);
  const std::size_t changes = currentGroups.size();
  click(mobile->summary()->card(), QPoint(mobile->width() / 2, mobile->height() - 24));
  settle(400ms);
  ASSERT_NE(shownProxiesView(), nullptr);
  EXPECT_EQ(query(), "");
  EXPECT_EQ(currentGroups.size(), changes);
  QTest::keyClick(shownProxiesView(), Qt::Key_Escape);
  settle(600ms);
  EXPECT_EQ(query(), "hong");
}

}  // namespace proxy_groups_card_test
}  // namespace korvel::screens
