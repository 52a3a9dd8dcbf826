#pragma once

// The dashboard's connection statistics: the open connections, the requests and the DNS
// queries since the core was last set up, side by side; each opens its live view in a sheet.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "korvel_app/models/enums.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"

namespace brisel {
class DashboardStat;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ActivePollingMixin;

struct ConnectionStatsCardStyle {
  double inset = 8;
  // The tiles' corners sit this far inside the card's.
  double tileInset = 8;
};
inline constexpr ConnectionStatsCardStyle kConnectionStatsCardStyle{};

// The live view of a feed in a sheet: the running connections, the recent requests (at their
// newest end) or the DNS queries; a side sheet on wide windows, a snap sheet on narrow ones,
// moving to the other kind when the window crosses the breakpoint.
void openDashboardFeedSheet(QWidget* from, container::ProviderContainer& container, models::DashboardFeed feed);

namespace detail {
class ConnectionStatsBody;
}

// Polls the connection count every 2 s while it can be seen; the two other counts follow the
// core's events, throttled.
class ConnectionStatsCard final : public DashboardCard {
 public:
  explicit ConnectionStatsCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ConnectionStatsCard() override;

  brisel::DashboardStat* stat(models::DashboardFeed feed) const;
  // The number shown on a tile.
  QString countText(models::DashboardFeed feed) const;
  std::int64_t connectionCount() const;
  ActivePollingMixin& polling() const;

 private:
  detail::ConnectionStatsBody* _body;
};

}  // namespace korvel::screens
