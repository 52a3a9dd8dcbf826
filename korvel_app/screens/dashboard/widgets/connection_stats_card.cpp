#include "korvel_app/screens/dashboard/widgets/connection_stats_card.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <chrono>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/polling/connections_polling.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/widgets/connections_table_card.h"
#include "korvel_app/screens/records/dns/dns_queries_view.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

using models::DashboardFeed;
using namespace std::chrono_literals;

constexpr DashboardFeed kStatFeeds[] = {DashboardFeed::connections, DashboardFeed::requests, DashboardFeed::dns};

// The connection count, following the polled figure.
class StatConnectionCount final : public brisel::DashboardCount {
 public:
  explicit StatConnectionCount(brisel::ValueNotifier<std::int64_t>& count) : DashboardCount(count.value()) {
    _listening = count.addListener([this, &count] { setValue(count.value()); });
  }

 private:
  Subscription _listening;
};

}  // namespace

void openDashboardFeedSheet(QWidget* from, container::ProviderContainer& container, models::DashboardFeed feed) {
  if (!from) return;
  QWidget* view = nullptr;
  switch (feed) {
    case DashboardFeed::connections: view = new RequestsView(container, models::RequestFeed::live); break;
    // Both views open at their newest end.
    case DashboardFeed::requests: view = new RequestsView(container, models::RequestFeed::recent); break;
    case DashboardFeed::dns: view = new DnsQueriesView(container); break;
  }
  brisel::showSideSheet(from, new brisel::NestedPagedSheet(view));
}

namespace detail {

class ConnectionStatsBody final : public QWidget {
 public:
  explicit ConnectionStatsBody(container::ProviderContainer& container)
      : _container(container),
        _hold(std::make_unique<RouteMotionHoldMixin>(this)),
        _connections(std::make_unique<ConnectionsPolling>(container, ConnectionsPolling::Receive{}, _hold.get())),
        _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
    _polling = std::make_unique<ActivePollingMixin>(
        this,
        ActivePollingMixin::Options{.hostName = "ConnectionStatsCard",
                                    .interval = ActivePollingMixin::Duration(2s),
                                    .clock = &container.clock()},
        [this](ActivePollingMixin::IsCurrent isCurrent) { return _connections->pollCount(std::move(isCurrent)); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const DashboardFeed feed : kStatFeeds) {
      QWidget* count = nullptr;
      if (feed == DashboardFeed::connections) {
        count = new StatConnectionCount(_connections->count());
      } else {
        count = new ThrottledCount(container, feed, [](std::int64_t value) -> QWidget* {
          return new brisel::DashboardCount(value);
        });
      }
      _counts.push_back(count);
      auto* stat = new brisel::DashboardStat(dashboardFeedLabel(feed), count, feed == DashboardFeed::connections);
      stat->setOnOpenSheet([this, feed, stat](double) { openDashboardFeedSheet(stat, _container, feed); });
      _stats.push_back(stat);
      row->addWidget(stat, 1);
    }
    _watcher->refreshNow();
  }

  ~ConnectionStatsBody() override {
    _polling.reset();
    _connections.reset();
    _hold.reset();
  }

  brisel::DashboardStat* stat(DashboardFeed feed) const {
    for (std::size_t i = 0; i < std::size(kStatFeeds); ++i)
      if (kStatFeeds[i] == feed) return _stats[i];
    return nullptr;
  }
  QString countText(DashboardFeed feed) const {
    for (std::size_t i = 0; i < std::size(kStatFeeds); ++i) {
      if (kStatFeeds[i] != feed) continue;
      QWidget* count = _counts[i];
      if (auto* throttled = dynamic_cast<ThrottledCount*>(count)) count = throttled->content();
      if (auto* shown = dynamic_cast<brisel::DashboardCount*>(count)) return shown->text();
    }
    return {};
  }
  std::int64_t connectionCount() const { return _connections->count().value(); }
  ActivePollingMixin& polling() const { return *_polling; }

 private:
  void _refresh() {
    const double radius =
        dashboardCardRadius(DashboardDensityScope::densityOf(*_watcher)) - kConnectionStatsCardStyle.tileInset;
    for (brisel::DashboardStat* stat : _stats) stat->setShape(brisel::CornerRadii::circular(radius));
  }

  container::ProviderContainer& _container;
  std::unique_ptr<RouteMotionHoldMixin> _hold;
  std::unique_ptr<ConnectionsPolling> _connections;
  std::unique_ptr<ActivePollingMixin> _polling;
  std::vector<QWidget*> _counts;
  std::vector<brisel::DashboardStat*> _stats;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

ConnectionStatsCard::ConnectionStatsCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::ConnectionStatsBody(container),
                    {.padding = QMarginsF(kConnectionStatsCardStyle.inset, kConnectionStatsCardStyle.inset,
                                          kConnectionStatsCardStyle.inset, kConnectionStatsCardStyle.inset),
                     .semanticLabel = l10n::currentAppLocalizations().connectionStats()},
                    parent),
      _body(static_cast<detail::ConnectionStatsBody*>(child())) {}

ConnectionStatsCard::~ConnectionStatsCard() = default;

brisel::DashboardStat* ConnectionStatsCard::stat(models::DashboardFeed feed) const { return _body->stat(feed); }
QString ConnectionStatsCard::countText(models::DashboardFeed feed) const { return _body->countText(feed); }
std::int64_t ConnectionStatsCard::connectionCount() const { return _body->connectionCount(); }
ActivePollingMixin& ConnectionStatsCard::polling() const { return _body->polling(); }

}  // namespace korvel::screens
