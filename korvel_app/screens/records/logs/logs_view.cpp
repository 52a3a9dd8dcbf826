#include "korvel_app/screens/records/logs/logs_view.h"

#include <QVBoxLayout>

#include <chrono>

#include "brisel_ui/status/null_status.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/path.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/records/logs/held_list.h"
#include "korvel_app/screens/records/logs/log_views.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

using namespace std::chrono_literals;

struct LogsViewStyle {
  double itemExtentEstimate = 100;
  double spacing = 8;
  QMarginsF padding{16, 4, 16, 16};
  std::chrono::milliseconds throttle = 300ms;
};
const LogsViewStyle kLogsView;

std::vector<RecordFacet<LogEntryPtr>> logEntryFacets() {
  std::vector<RecordFacet<LogEntryPtr>> facets;
  for (const RecordFacet<models::Log>& facet : models::logFacets())
    facets.push_back({.kind = facet.kind,
                      .valuesOf = [valuesOf = facet.valuesOf](const LogEntryPtr& entry) { return valuesOf(entry->log()); },
                      .suggested = facet.suggested,
                      .presets = facet.presets,
                      .valueLabel = facet.valueLabel});
  return facets;
}

std::vector<std::optional<std::string>> logSearchTexts(const LogEntryPtr& entry) {
  return {entry->log().payload, std::string(records::enumName(entry->log().logLevel))};
}

}  // namespace

LogsView::LogsView(container::ProviderContainer& container, QWidget* parent, Options options)
    : QWidget(parent),
      _container(container),
      _options(std::move(options)),
      _logs(std::make_shared<const std::vector<LogEntryPtr>>()),
      _visible(_logs),
      _filters(std::make_shared<RecordFilterController<LogEntryPtr>>(logEntryFacets())) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _feed = new Feed([](const LogEntryPtr& entry) { return entry->key(); },
                   [](const LogEntryPtr& entry, bool, Feed::Latest) -> QWidget* { return new LogItem(entry); });
  brisel::BriselListView& list = _feed->list();
  list.setPadding(kLogsView.padding);
  list.setSpacing(kLogsView.spacing);
  list.setEstimatedItemExtent(kLogsView.itemExtentEstimate);
  list.setFollowEnd([this] { return _autoScrollToEnd; });
  followEnd(true);
  list.setScrubLabel([this](double fraction) -> std::optional<QString> {
    const std::size_t n = _visible->size();
    if (n == 0) return std::nullopt;
    // Position 0 is the newest line, at the list's start.
    const auto position = std::size_t(std::lround(std::clamp(fraction, 0.0, 1.0) * double(n - 1)));
    return QString::fromStdString((*_visible)[n - 1 - position]->log().dateTime);
  });
  _switcher = new brisel::NullStatusSwitcher(
      {.empty = true,
       .emptyView = new brisel::NullStatus({.title = texts.noLogsYet(), .illustration = brisel::NullStatusIllustration::logs}),
       .content = _feed});
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_switcher);
  new RecordFilterScope(body, [filters = std::weak_ptr(_filters)](const models::RecordFilter& filter) {
    if (auto controller = filters.lock()) controller->add(filter);
  });
  auto search = std::make_shared<const AppBarSearchState>(
      AppBarSearchState{.onSearch = [this](const QString& text) { setSearch(text); }});
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = texts.logs(), .searchState = std::move(search)}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);

  _hold = std::make_unique<RouteMotionHoldMixin>(this);
  // The menu follows the filters and the offered levels.
  _filtersChanged = _filters->addListener([this] {
    updateVisible();
    applyOptions();
  });
  _optionsChanged = _filters->facetOptions->addListener([this] { applyOptions(); });
  _watcher = new container::WidgetWatcher(this, container, [this] { rebuildOptions(); });
  _watcher->listen(providers::logsProvider, [this](const container::FixedList<models::Log>&) { scheduleRefresh(); });
  _watcher->refreshNow();
  applyLogs(true);
}

LogsView::~LogsView() { *_alive = false; }

void LogsView::rebuildOptions() {
  _desktop = _watcher->watch(providers::viewModeProvider) == models::ViewMode::desktop;
  applyOptions();
}

void LogsView::applyOptions() {
  const bool desktop = _desktop;
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options = _scaffold->options();
  options.actions = {brisel::IconButtonData{
      .glyph = glyphs::trayUp(),
      .onPressed = std::make_shared<const std::function<void()>>([this] { handleExport(); }),
      .tooltip = texts.exportLogs()}};
  options.menuItems = recordFilterMenuItems(*_filters, desktop);
  options.keywords = desktop ? _filters->allKeywords : _filters->activeKeywords;
  _scaffold->setOptions(std::move(options));
}

void LogsView::scheduleRefresh() {
  common::Throttler& throttler = _options.throttler ? *_options.throttler : common::throttler();
  throttler.call(
      models::FunctionTag::logs,
      [self = QPointer<LogsView>(this)] {
        if (!self) return;
        self->_hold->runOrHold([self] {
          if (self) self->applyLogs(false);
        });
      },
      kLogsView.throttle);
}

void LogsView::applyLogs(bool latest) {
  const LogEntries next = _keeper.apply(_container.read(providers::logsProvider));
  if (latest) _autoScrollToEnd = true;
  if (_autoScrollToEnd) {
    _logs = next;
  } else {
    _logs = std::make_shared<const std::vector<LogEntryPtr>>(
        mergeHeldList(*_logs, *next, providers::kLogsCapacity, [](const LogEntryPtr& entry) { return entry->key(); }));
  }
  _filters->updateOptions(*_logs);
  updateVisible();
}

void LogsView::setSearch(const QString& text) {
  common::SearchQuery query(text.toStdString());
  if (query == _query) return;
  _query = std::move(query);
  updateVisible();
}

void LogsView::updateVisible() {
  std::vector<LogEntryPtr> found = common::searchItems(*_logs, _query, &logSearchTexts, &_searchTexts);
  _visible = std::make_shared<const std::vector<LogEntryPtr>>(_filters->applyFilters(found));
  _feed->setItems(_visible);
  _switcher->setFiltered(_query.isNotEmpty() || !_filters->value().filters.empty());
  _switcher->setEmpty(_visible->empty());
}

void LogsView::followEnd(bool follow) {
  _autoScrollToEnd = follow;
  _feed->list().setScrollToEnd(
      follow, [this] { followEnd(false); },
      [this] {
        // Back at the end: the latest lines, followed again.
        applyLogs(true);
        followEnd(true);
      });
}

QCoro::Task<> LogsView::handleExport() {
  const QString title = l10n::currentAppLocalizations().exportLogs();
  std::vector<models::Log> lines;
  for (const models::Log& log : *_container.read(providers::logsProvider).list()) lines.push_back(log);
  SaveExportFile save = _options.save;
  if (!save)
    save = [page = QPointer<QWidget>(this)](QString name, QString source) {
      return saveFileWithDialog(page, std::move(name), std::move(source));
    };
  const std::shared_ptr<bool> alive = _alive;
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  auto running = state->safeRun<bool>(
      [lines = std::move(lines), save = std::move(save)]() -> QCoro::Task<bool> {
        const QString tempDir = common::appPath().tempDirPath().value();
        auto exporting = exportLogs(lines, tempDir, QDate::currentDate(), save);
        co_return co_await std::move(exporting);
      },
      {.title = title.toStdString()});
  const std::optional<bool> saved = co_await std::move(running);
  if (!*alive || !saved || !*saved) co_return;
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  // The task is made before it is awaited: no temporaries live across the suspension.
  Dialogs::MessageOptions options{.title = texts.tip()};
  auto showing = dialogs().showMessage(texts.exportSuccess(), std::move(options));
  co_await std::move(showing);
}

}  // namespace korvel::screens
