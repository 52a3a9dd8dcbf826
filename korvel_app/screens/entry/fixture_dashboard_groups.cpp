// The dashboard's proxy groups cards over the proxies fixture's groups, one timed out: the tile
// card wide with two columns and narrow with one that fades, the summary at each density; and
// the same cards without groups while the core is stopped.

#include <QPaintEvent>
#include <QPainter>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/proxy_groups_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// Paints the cards' shadows under the cards placed on it.
class GroupsCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

// `card` at `geometry` of `page`, under a scope of `density` of its own.
QWidget* placeGroupsCard(QWidget* page, QWidget* card, QRect geometry, DashboardDensity density) {
  auto* holder = new QWidget(page);
  holder->setGeometry(geometry);
  new DashboardDensityScope(holder, {density, 1});
  card->setParent(holder);
  card->setGeometry(QRect(QPoint(0, 0), geometry.size()));
  return card;
}

}  // namespace

void seedDashboardGroups(ScreensFixture& fixture, EntryPage page) {
  seedDashboard(fixture);
  container::ProviderContainer& container = fixture.container();
  if (page == EntryPage::dashboardProxyGroupsEmpty) {
    container.read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
    return;
  }
  seedProxies(fixture);
  // The fallback group's proxy timed out in the last test.
  const std::string url = container.read(providers::patchClashConfigProvider).testUrl;
  container.read(providers::delayDataSourceProvider.notifier())
      ->applyDelays({models::Delay{.name = "🇩🇪 Frankfurt 01", .url = url, .value = -1}});
}

QWidget* makeDashboardGroupsPage(container::ProviderContainer& container) {
  auto* page = new GroupsCardsPage;
  placeGroupsCard(page, new ProxyGroupsCard(container), QRect(16, 24, 560, 300), DashboardDensity::standard);
  placeGroupsCard(page, new ProxyGroupsCard(container), QRect(592, 24, 380, 300), DashboardDensity::compact);
  // The statistics row's half of a wide grid, and a narrow one that leaves the stack more room.
  placeGroupsCard(page, new ProxyGroupsSummaryCard(container), QRect(16, 348, 460, 150), DashboardDensity::standard);
  placeGroupsCard(page, new ProxyGroupsSummaryCard(container), QRect(492, 348, 340, 140), DashboardDensity::compact);
  auto* mobile = new ProxyGroupsSummaryCard(container);
  placeGroupsCard(page, mobile, QRect(16, 516, 400, 150), DashboardDensity::mobile);
  // The list gives the mobile card the height it asks for.
  mobile->parentWidget()->resize(400, mobile->heightForWidth(400));
  mobile->resize(mobile->parentWidget()->size());
  return page;
}

}  // namespace korvel::screens::entry
