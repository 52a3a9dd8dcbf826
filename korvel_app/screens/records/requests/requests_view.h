#pragma once

// The requests page: the running connections (read from the core once a second while the page
// is seen) and the recent requests (the application's ring of the last ones the core reported),
// one filter controller and one search for both, rows on narrow layouts and a table on wide
// ones, and closing connections from the running feed.

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "korvel_app/models/connection.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/record/record_filter.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"

namespace korvel::async {
class Clock;
}
namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class TrackerSpeedRanker;
}
namespace brisel {
class NullStatusSwitcher;
class ScopeWatcher;
}

namespace korvel::screens {

class ActivePollingMixin;
class AppLifecycleSource;
class ConnectionsPolling;
class RouteMotionHoldMixin;
class Scaffold;
// What the running feed's polling runs on; none: the system clock and the platform's lifecycle.
struct RequestsPollingSources {
  async::Clock* clock = nullptr;
  AppLifecycleSource* lifecycle = nullptr;
};

class RequestsView final : public QWidget {
 public:
  // `fixedFeed`: the page shows that feed and saves neither the feed nor a switch.
  explicit RequestsView(container::ProviderContainer& container, std::optional<models::RequestFeed> fixedFeed = {},
                        QWidget* parent = nullptr, RequestsPollingSources sources = {});
  ~RequestsView() override;

  models::RequestFeed feed() const { return _feed; }
  void switchFeed(models::RequestFeed feed);
  RecordFilterController<models::TrackerInfo>& filters() const { return *_filters; }
  // The records each feed holds now, before search and filters.
  const std::vector<models::TrackerInfo>& liveRecords() const { return *_live; }
  const std::vector<models::TrackerInfo>& recentRecords() const { return *_recent; }
  bool recentFollowsEnd() const { return _recentFollowsEnd; }
  Scaffold& scaffold() const { return *_scaffold; }
  ActivePollingMixin& polling() const { return *_polling; }
  // Closes the connection (the running feed's row action) and reads the list again.
  void closeConnection(const models::TrackerInfo& info);
  void closeAllConnections();

 private:
  struct Body;
  void rebuildFrame();
  ScaffoldOptions frameOptions();
  void rebuildBody();
  void search(const QString& text);
  void showLatestRequests();
  void receiveLive(std::optional<List<models::TrackerInfo>> connections);
  void applyLive(std::vector<models::TrackerInfo> connections);
  // The records a feed shows: searched, then filtered.
  using Records = std::shared_ptr<const std::vector<models::TrackerInfo>>;
  // The records the search and the filters leave; the same list when neither is set.
  Records shownOf(const Records& records) const;

  container::ProviderContainer& _container;
  std::optional<models::RequestFeed> _fixedFeed;
  models::RequestFeed _feed;
  std::unique_ptr<RecordFilterController<models::TrackerInfo>> _filters;
  // Shared with the lists that show them: a poll hands its list on without copying it.
  Records _live = std::make_shared<const std::vector<models::TrackerInfo>>();
  Records _recent = std::make_shared<const std::vector<models::TrackerInfo>>();
  bool _recentFollowsEnd = true;
  bool _hasLiveData = false;
  QString _query;
  std::unique_ptr<providers::TrackerSpeedRanker> _ranker;
  std::unique_ptr<RouteMotionHoldMixin> _hold;
  std::unique_ptr<ActivePollingMixin> _polling;
  std::unique_ptr<ConnectionsPolling> _connections;
  Scaffold* _scaffold;
  QWidget* _bodyHost;
  brisel::ScopeWatcher* _scopes = nullptr;
  std::unique_ptr<Body> _body;
  std::vector<Subscription> _listening;
};

}  // namespace korvel::screens
