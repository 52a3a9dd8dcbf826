#pragma once

// The logs page: the kept log lines, newest first, searched and filtered by level; it follows
// the newest lines until the user scrolls away, and exports every kept line to a file.

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/search_query.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_filter.h"
#include "korvel_app/screens/records/logs/log_export.h"
#include "korvel_app/screens/records/logs/log_payload.h"
#include "platform/base/subscription.h"

namespace brisel {
class NullStatusSwitcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}

namespace korvel::screens {

class RouteMotionHoldMixin;
class Scaffold;

struct LogsViewOptions {
  // Where the export is offered; none: the save dialog over this page.
  SaveExportFile save;
  // Spaces the refreshes; none: the shared one.
  common::Throttler* throttler = nullptr;
};

class LogsView final : public QWidget {
 public:
  using Feed = RecordFeedList<LogEntryPtr, std::uint64_t>;
  using Options = LogsViewOptions;

  explicit LogsView(container::ProviderContainer& container, QWidget* parent = nullptr, Options options = {});
  ~LogsView() override;

  // The lines before search and filters, and the visible ones, oldest first.
  const LogEntries& logs() const { return _logs; }
  const LogEntries& visible() const { return _visible; }
  bool autoScrollToEnd() const { return _autoScrollToEnd; }
  RecordFilterController<LogEntryPtr>& filters() const { return *_filters; }
  Scaffold* scaffold() const { return _scaffold; }
  Feed* feed() const { return _feed; }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }

  // The export action: every kept line, whatever the search and the filters.
  QCoro::Task<> handleExport();

 private:
  void rebuildOptions();
  void applyOptions();
  // The buffer changed: one refresh per window, held while the route moves.
  void scheduleRefresh();
  // Reads the buffer again; `latest`: shows it whole and follows its end.
  void applyLogs(bool latest);
  void setSearch(const QString& text);
  void updateVisible();
  // Following the end, or reading older lines while new ones arrive.
  void followEnd(bool follow);

  container::ProviderContainer& _container;
  Options _options;
  LogEntryKeeper _keeper;
  LogEntries _logs;
  LogEntries _visible;
  common::SearchQuery _query;
  bool _autoScrollToEnd = true;
  common::SearchTextCache<LogEntry> _searchTexts;
  std::shared_ptr<RecordFilterController<LogEntryPtr>> _filters;
  Scaffold* _scaffold;
  brisel::NullStatusSwitcher* _switcher;
  Feed* _feed;
  container::WidgetWatcher* _watcher;
  std::unique_ptr<RouteMotionHoldMixin> _hold;
  Subscription _filtersChanged;
  Subscription _optionsChanged;
  bool _desktop = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
