#include "korvel_app/screens/records/requests/requests_view.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/search_query.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/tracker_speed_ranker.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/app_view_scope.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/polling/connections_polling.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_grouped_list.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/record/tracker_lists.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/records/requests/request_records.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

using models::RequestFeed;
using models::TrackerInfo;
using namespace std::chrono_literals;

constexpr auto kLivePollInterval = 1s;
constexpr auto kRecentThrottle = 300ms;
const std::string kRequestsGroupingKey = "requests";

}  // namespace

// The feed shown now: its status switcher around a table frame.
struct RequestsView::Body {
  QWidget* widget = nullptr;
  brisel::NullStatusSwitcher* status = nullptr;
  RecordTableFrame<TrackerInfo>* frame = nullptr;
};

RequestsView::RequestsView(container::ProviderContainer& container, std::optional<RequestFeed> fixedFeed, QWidget* parent,
                           RequestsPollingSources sources)
    : QWidget(parent),
      _container(container),
      _fixedFeed(fixedFeed),
      _feed(fixedFeed.value_or(container.read(providers::appSettingProvider).requestFeed)),
      _ranker(std::make_unique<providers::TrackerSpeedRanker>()),
      _hold(std::make_unique<RouteMotionHoldMixin>(this)),
      _body(std::make_unique<Body>()) {
  const models::AppSettingProps& settings = container.read(providers::appSettingProvider);
  _filters = std::make_unique<RecordFilterController<TrackerInfo>>(
      trackerInfoFacets(),
      RecordFilterController<TrackerInfo>::Options{
          .groupers = trackerInfoGroupers(),
          .grouping = savedGrouping(settings, kRequestsGroupingKey),
          .onGroupingChanged = [this](std::optional<models::RecordGrouping> grouping) {
            _container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
              return withSavedGrouping(std::move(settings), kRequestsGroupingKey, grouping);
            });
          }});
  _connections = std::make_unique<ConnectionsPolling>(
      container, [this](std::optional<List<TrackerInfo>> connections) { receiveLive(std::move(connections)); },
      _hold.get());
  _polling = std::make_unique<ActivePollingMixin>(
      this,
      ActivePollingMixin::Options{
          .hostName = "RequestsView",
          .interval = std::chrono::duration_cast<ActivePollingMixin::Duration>(kLivePollInterval),
          .clock = sources.clock,
          .lifecycle = sources.lifecycle,
          .hostAllows = [this] { return _feed == RequestFeed::live; }},
      [this](ActivePollingMixin::IsCurrent isCurrent) { return _connections->pollConnections(std::move(isCurrent)); });
  _bodyHost = new QWidget;
  auto* hostColumn = new QVBoxLayout(_bodyHost);
  hostColumn->setContentsMargins(0, 0, 0, 0);
  _scaffold = new Scaffold(_bodyHost, frameOptions(), this);
  // The bar's keywords and menu follow the layout (mobile or not).
  _scopes = new brisel::ScopeWatcher(this, [this] { rebuildFrame(); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_scaffold);
  // The frame follows the filters and the offered values; the body only the filters.
  _listening.push_back(_filters->addListener([this] {
    rebuildFrame();
    rebuildBody();
  }));
  _listening.push_back(_filters->facetOptions->addListener([this] { rebuildFrame(); }));
  _listening.push_back(container.listen(providers::requestsProvider, [this](const auto&, const auto&) {
    common::throttler().call(
        common::TaskTag(models::FunctionTag::requests),
        [self = QPointer<RequestsView>(this)] {
          if (!self || self->_feed != RequestFeed::recent) return;
          self->_hold->runOrHold([self] {
            if (!self) return;
            const auto list = self->_container.read(providers::requestsProvider).list();
            self->_recent = self->_recentFollowsEnd
                                ? list
                                : std::make_shared<const std::vector<TrackerInfo>>(
                                      mergeTrackerInfos(*self->_recent, *list, false));
            self->_filters->updateOptions(*self->_recent);
            self->rebuildBody();
          });
        },
        kRecentThrottle);
  }));
  if (_feed == RequestFeed::recent) showLatestRequests();
  rebuildFrame();
  rebuildBody();
}

RequestsView::~RequestsView() {
  // The poll reads the connections, and they hold back their updates through the hold.
  _polling.reset();
  _connections.reset();
  _hold.reset();
}

void RequestsView::switchFeed(RequestFeed feed) {
  if (feed == _feed) return;
  if (feed == RequestFeed::recent) showLatestRequests();
  _feed = feed;
  if (!_fixedFeed)
    _container.read(providers::appSettingProvider.notifier())->updateState([feed](models::AppSettingProps settings) {
      settings.requestFeed = feed;
      return settings;
    });
  _polling->syncPolling();
  _filters->updateOptions(feed == RequestFeed::live ? *_live : *_recent);
  rebuildFrame();
  delete _body->widget;
  _body->widget = nullptr;
  rebuildBody();
}

void RequestsView::rebuildFrame() { _scaffold->setOptions(frameOptions()); }

ScaffoldOptions RequestsView::frameOptions() {
  const auto& texts = l10n::currentAppLocalizations();
  const bool desktop = !_scopes || !AppViewScope::isMobileOf(*_scopes);
  ScaffoldOptions options;
  options.title = _feed == RequestFeed::live ? texts.running() : texts.recentRequests();
  for (const RequestFeed feed : {RequestFeed::recent, RequestFeed::live})
    options.titleMenuItems.push_back({.label = feed == RequestFeed::live ? texts.running() : texts.recentRequests(),
                                      .onTap = [this, feed] { switchFeed(feed); },
                                      .checked = feed == _feed});
  options.searchState = std::make_shared<const AppBarSearchState>(
      AppBarSearchState{.onSearch = [this](const QString& text) { search(text); }});
  options.keywords = desktop ? _filters->allKeywords : _filters->activeKeywords;
  if (_feed == RequestFeed::live)
    options.actions.push_back({.glyph = glyphs::trash(),
                               .onPressed = std::make_shared<const std::function<void()>>([this] { closeAllConnections(); }),
                               .tooltip = texts.closeConnections()});
  options.menuItems = recordFilterMenuItems(*_filters, desktop);
  return options;
}

RequestsView::Records RequestsView::shownOf(const Records& records) const {
  const common::SearchQuery query(_query.toStdString());
  if (!query.isNotEmpty() && _filters->value().filters.empty()) return records;
  std::vector<TrackerInfo> searched;
  if (query.isNotEmpty()) {
    for (const TrackerInfo& info : *records)
      if (query.matches(trackerInfoSearchTexts(info))) searched.push_back(info);
  }
  return std::make_shared<const std::vector<TrackerInfo>>(_filters->applyFilters(query.isNotEmpty() ? searched : *records));
}

void RequestsView::rebuildBody() {
  const bool live = _feed == RequestFeed::live;
  const auto& texts = l10n::currentAppLocalizations();
  const auto shown = shownOf(live ? _live : _recent);
  if (!_body->widget) {
    auto* widget = new QWidget;
    new RecordFilterScope(widget, [this](const models::RecordFilter& filter) { _filters->add(filter); });
    auto* frame = new RecordTableFrame<TrackerInfo>(
        _container, live ? "connections" : "requests", !live,
        [this, live](double width) {
          const brisel::Measure* measure = brisel::MeasureScope::measureOf(*_scopes);
          static const brisel::Measure fallback(1);
          return trackerInfoColumns(measure ? *measure : fallback, brisel::Theme::of(*_scopes), live, width);
        },
        [this, live, title = texts.details(live ? texts.connection() : texts.request())](
            QWidget* current, const RecordTablePtr<TrackerInfo>& table, const TrackerInfos& records) -> QWidget* {
          TrackerRowContext context{.detailTitle = title,
                                    .live = live,
                                    .close = live ? std::function<void(const TrackerInfo&)>(
                                                        [this](const TrackerInfo& info) { closeConnection(info); })
                                                  : std::function<void(const TrackerInfo&)>(),
                                    .table = table,
                                    .open = [this](const QString& title, const TrackerInfo& info) {
                                      openTrackerInfoDetail(this, _container, title, info);
                                    }};
          if (const auto groups = _filters->group(*records, !live)) {
            auto* grouped = dynamic_cast<TrackerInfoGroupedList*>(current);
            if (!grouped) {
              grouped = new TrackerInfoGroupedList(context);
              // The recent feed's scrub tells when the first request of the group under it started.
              if (!live)
                grouped->list().setScrubLabel([grouped](double fraction) -> std::optional<QString> {
                  const auto& shown = grouped->list().groups();
                  const auto index = scrubIndexOf(shown.size(), fraction);
                  if (!index || shown[*index].items.empty()) return std::nullopt;
                  return recordTimeText(shown[*index].items.front().start);
                });
            } else {
              grouped->setContext(context);
            }
            grouped->setGroups(*groups, *_filters->value().grouping);
            return grouped;
          }
          if (live) {
            auto* list = dynamic_cast<TrackerInfoAnimatedList*>(current);
            if (list)
              list->setContext(context);
            else
              list = new TrackerInfoAnimatedList(context);
            list->setRecords(records);
            return list;
          }
          auto* list = dynamic_cast<TrackerInfoList*>(current);
          if (!list) {
            list = new TrackerInfoList(context);
            list->feed().list().setFollowEnd([this] { return _recentFollowsEnd; });
            // Shown newest first: the top of the scrollbar is the newest request.
            list->feed().list().setScrubLabel([list](double fraction) -> std::optional<QString> {
              const auto& items = list->feed().items();
              const auto index = items ? scrubIndexOf(items->size(), 1 - fraction) : std::nullopt;
              if (!index) return std::nullopt;
              return recordTimeText((*items)[*index].start);
            });
          }
          list->setContext(context);
          list->setRecords(records);
          // Away from the newest request the rows stay put; back at it the latest list shows.
          // Both run after the scroll that reported them, which may rebuild this list.
          list->feed().list().setScrollToEnd(
              _recentFollowsEnd,
              [self = QPointer<RequestsView>(this)] {
                QTimer::singleShot(0, self, [self] {
                  if (!self || !self->_recentFollowsEnd) return;
                  self->_recentFollowsEnd = false;
                  self->rebuildBody();
                });
              },
              [self = QPointer<RequestsView>(this)] {
                QTimer::singleShot(0, self, [self] {
                  if (!self || self->_recentFollowsEnd) return;
                  self->showLatestRequests();
                  self->rebuildBody();
                });
              });
          return list;
        });
    auto* empty = new brisel::NullStatus(
        {.title = live ? texts.noConnectionsYet() : texts.noRequestsYet(),
         .illustration = live ? brisel::NullStatusIllustration::connections : brisel::NullStatusIllustration::requests});
    _body->status = new brisel::NullStatusSwitcher(
        {.loading = live && !_hasLiveData, .loadingView = new brisel::ActivityIndicator({}), .emptyView = empty, .content = frame});
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body->status);
    _body->widget = widget;
    _body->frame = frame;
    _bodyHost->layout()->addWidget(widget);
  }
  _body->status->setLoading(live && !_hasLiveData);
  _body->status->setEmpty(shown->empty());
  _body->status->setFiltered(!_query.trimmed().isEmpty() || !_filters->value().filters.empty());
  // The body also follows the page's own state (where the recent feed is scrolled).
  if (shown == _body->frame->records()) _body->frame->refreshBody();
  else _body->frame->setRecords(shown);
}

void RequestsView::search(const QString& text) {
  if (text == _query) return;
  _query = text;
  rebuildBody();
}

void RequestsView::showLatestRequests() {
  _recent = _container.read(providers::requestsProvider).list();
  _recentFollowsEnd = true;
  _filters->updateOptions(*_recent);
}

void RequestsView::receiveLive(std::optional<List<TrackerInfo>> connections) {
  auto apply = [self = QPointer<RequestsView>(this), connections = std::move(connections)]() mutable {
    if (!self) return;
    self->_hasLiveData = true;
    // The poll's list is this one's alone: its records move on rather than being copied.
    if (connections) self->applyLive(std::move(*connections).takeVector());
    connections.reset();
    self->rebuildBody();
  };
  if (!_hasLiveData)
    _hold->runOrHoldVisible(std::move(apply));
  else
    _hold->runOrHold(std::move(apply));
}

void RequestsView::applyLive(std::vector<TrackerInfo> connections) {
  std::vector<TrackerInfo> ranked;
  ranked.reserve(connections.size());
  for (const auto& info : _ranker->rank(std::move(connections), DateTime::now())) ranked.push_back(*info);
  // The running feed always shows the core's list as it is.
  _live = std::make_shared<const std::vector<TrackerInfo>>(std::move(ranked));
  _filters->updateOptions(*_live);
}

void RequestsView::closeConnection(const TrackerInfo& info) {
  const std::string id = info.id;
  auto* container = &_container;
  _connections->closeAndRefresh([container, id]() -> QCoro::Task<> {
    co_await container->read(providers::coreHandlerProvider)->closeConnection(id);
  });
}

void RequestsView::closeAllConnections() {
  auto* container = &_container;
  _connections->closeAndRefresh([container]() -> QCoro::Task<> {
    co_await container->read(providers::coreHandlerProvider)->closeConnections();
  });
}

}  // namespace korvel::screens
