// The dashboard's connection cards and memory card over made-up requests, DNS queries and
// counters, at each density; and the memory detail sheet.

#include <QPaintEvent>
#include <QPainter>

#include "korvel_app/providers/app.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/connection_stats_card.h"
#include "korvel_app/screens/dashboard/widgets/connections_table_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/memory_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kEntryMB = 1024 * 1024;

// Paints the cards' shadows under the cards placed on it.
class StatsCardsPage final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintDashboardCardShadows(painter, *this);
  }
};

// `card` at `geometry` of `page`, under a scope of `density` of its own.
template <class W>
W* placeStatsCard(QWidget* page, W* card, QRect geometry, DashboardDensity density) {
  auto* holder = new QWidget(page);
  holder->setGeometry(geometry);
  new DashboardDensityScope(holder, {density, 1});
  card->setParent(holder);
  card->setGeometry(QRect(QPoint(0, 0), geometry.size()));
  return card;
}

models::MemorySnapshot entryMemorySnapshot(bool withCore) {
  if (!withCore) return {.appRss = 184 * kEntryMB};
  const models::CoreMemoryStats stats{.rss = 96 * kEntryMB,
                                      .heapInuse = 38 * kEntryMB,
                                      .heapIdle = 21 * kEntryMB,
                                      .stackInuse = 3 * kEntryMB,
                                      .runtimeOther = 12 * kEntryMB};
  return models::MemorySnapshot::fromStats(184 * kEntryMB, stats);
}

}  // namespace

void seedDashboardStats(ScreensFixture& fixture) {
  seedDashboard(fixture);
  seedRequests(fixture);
  seedDnsQueries(fixture);
  container::ProviderContainer& container = fixture.container();
  container.read(providers::requestCountProvider.notifier())->setValue(123'456);
  container.read(providers::dnsQueryCountProvider.notifier())->setValue(4'821);
}

QWidget* makeDashboardStatsPage(container::ProviderContainer& container) {
  auto* page = new StatsCardsPage;
  auto* requests = placeStatsCard(page, new ConnectionsTableCard(container), QRect(16, 24, 600, 330), DashboardDensity::standard);
  requests->selectFeed(models::DashboardFeed::requests);
  auto* dns = placeStatsCard(page, new ConnectionsTableCard(container), QRect(16, 370, 600, 290), DashboardDensity::compact);
  dns->selectFeed(models::DashboardFeed::dns);
  placeStatsCard(page, new ConnectionStatsCard(container), QRect(632, 24, 352, 112), DashboardDensity::standard);
  placeStatsCard(page, new ConnectionStatsCard(container), QRect(632, 152, 352, 104), DashboardDensity::compact);
  placeStatsCard(page, new ConnectionStatsCard(container), QRect(632, 272, 352, 112), DashboardDensity::mobile);
  return page;
}

QWidget* makeDashboardMemoryPage(container::ProviderContainer& container) {
  auto* page = new StatsCardsPage;
  placeStatsCard(page, new MemoryInfo(container), QRect(16, 24, 300, 190), DashboardDensity::standard)
      ->showSnapshot(entryMemorySnapshot(true));
  placeStatsCard(page, new MemoryInfo(container), QRect(332, 24, 300, 170), DashboardDensity::compact)
      ->showSnapshot(entryMemorySnapshot(true));
  // The core stopped: the application alone, one segment.
  placeStatsCard(page, new MemoryInfo(container), QRect(16, 230, 300, 190), DashboardDensity::standard)
      ->showSnapshot(entryMemorySnapshot(false));
  // Before the first reading: an empty track.
  placeStatsCard(page, new MemoryInfo(container), QRect(332, 230, 300, 170), DashboardDensity::compact);
  auto* mobile = new MemoryInfo(container);
  placeStatsCard(page, mobile, QRect(648, 24, 336, 200), DashboardDensity::mobile)->showSnapshot(entryMemorySnapshot(true));
  mobile->resize(336, mobile->sizeHint().height());
  return page;
}

QWidget* makeDashboardMemorySheetPage(container::ProviderContainer& container) {
  return new MemoryDetailSheet(container, entryMemorySnapshot(true));
}

}  // namespace korvel::screens::entry
