#pragma once

// The dashboard's table of live feeds: the core's open connections, the recent requests or
// the recent DNS queries, picked in a row of connected segments that show each feed's count,
// as a small sortable table of at most 100 rows whose column widths are kept per feed. Also
// the throttled count that the segments and the connection statistics card show.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "platform/base/subscription.h"

namespace brisel {
class BriselListView;
class ScopeWatcher;
class StyledText;
class TableCells;
class TableColumnResizer;
}  // namespace brisel
namespace korvel::async {
class Clock;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ActivePollingMixin;
class DashboardChip;
class DashboardConnectedButton;
class DashboardFadeOut;

struct ConnectionsTableCardStyle {
  double segmentHeight = 36;
  double compactSegmentHeight = 32;
  double segmentInnerRadius = 8;
  double segmentSpacing = 6;
  double headerTrailingFraction = 0.45;
  double headerGap = 8;
  double bodyGap = 12;
  double chipSpacing = 6;
  double tableHeaderHeight = 32;
  double blockRadius = 12;
  double rowHeight = 34;
  double compactRowHeight = 32;
  double cellInset = 8;
  double sourceBadge = 22;
  double sourceBadgeRadius = 7;
  double sourceGap = 8;
  double cachePillHeight = 18;
  double cachePillPadding = 6;
  double resultGap = 6;
};
inline constexpr ConnectionsTableCardStyle kConnectionsTableCardStyle{};

// The connections table adds protocol and duration from this width, and the rule from the
// wider one; the TCP and UDP chips need a header this wide.
inline constexpr double kDashboardTableWide = 620;
inline constexpr double kDashboardTableWider = 880;
inline constexpr std::size_t kDashboardTableMaxRows = 100;
// The request and DNS feeds, and their counts, change at most this often.
inline constexpr std::chrono::milliseconds kDashboardFeedThrottle{300};

QString dashboardFeedLabel(models::DashboardFeed feed);
// Where the feed's column widths are kept: "dashboard.connections", ".requests", ".dns".
QString dashboardFeedStorageKey(models::DashboardFeed feed);

// The columns of each feed; the connections' depend on the table's width.
std::vector<RecordColumn<models::TrackerInfo>> dashboardConnectionColumns(double width);
std::vector<RecordColumn<models::TrackerInfo>> dashboardRequestColumns();
// `initiatorWidth`: at least 52, wide enough for the longest initiator label.
std::vector<RecordColumn<models::DnsQuery>> dashboardDnsColumns(double initiatorWidth = 52);

// Sort keys of the rule and exit columns: "rule payload" and the first chain entry, lower-cased.
std::string dashboardRuleKey(const models::TrackerInfo& info);
std::string dashboardExitKey(const models::TrackerInfo& info);

// The saved widths of every table with `key`'s replaced by `widths`; tables left without
// widths are dropped, so an empty `widths` removes the key.
Map<std::string, Map<std::string, double>> withTableColumnWidths(const Map<std::string, Map<std::string, double>>& all,
                                                                  const std::string& key, const ColumnWidths& widths);

// Shows the request count (feed `requests`) or the DNS query count (feed `dns`) through
// `builder`, changing at most once per 300 ms: the first change after a quiet spell starts
// the wait, and what shows when it ends is the newest value. Taken out of the widget tree
// (no parent) it starts no wait but keeps following; put back, it shows the newest at once,
// or once 300 ms have passed since its last change.
class ThrottledCount final : public QWidget {
 public:
  using Builder = std::function<QWidget*(std::int64_t count)>;

  ThrottledCount(container::ProviderContainer& container, models::DashboardFeed feed, Builder builder,
                 QWidget* parent = nullptr);
  ~ThrottledCount() override;

  std::int64_t count() const { return _count; }
  std::int64_t latest() const { return _latest; }
  bool isActive() const { return _active; }
  bool waiting() const { return _timer.active(); }
  QWidget* content() const { return _content; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _receive(std::int64_t value);
  void _showLatest();
  void _build();
  void _activate();
  void _deactivate();

  async::Clock& _clock;
  Builder _builder;
  std::int64_t _count = 0;
  std::int64_t _latest = 0;
  bool _active = true;
  // When the count last changed; none before the first change.
  std::optional<std::chrono::steady_clock::time_point> _shownAt;
  Subscription _timer;
  Subscription _listening;
  QWidget* _content = nullptr;
};

namespace detail {

// The feed table apart from its row type: the columns for its width with the user's widths,
// the sort a header tap moves, the header block over the column resizer, and the rows in a
// list of fixed extent, striped, fading out at the bottom when they do not fit.
class DashboardTableBase : public QWidget {
 public:
  DashboardTableBase(container::ProviderContainer& container, QString storageKey, QWidget* parent);
  ~DashboardTableBase() override;

  const QString& storageKey() const { return _storageKey; }
  const ColumnWidths& columnWidths() const { return _columnWidths; }
  const std::optional<RecordSort>& sort() const { return _sort; }
  const std::vector<TableColumn>& tableColumns() const { return _tableColumns; }
  const std::vector<double>& widths() const { return _widths; }
  std::vector<QString> columnIds() const;
  std::vector<RecordHeaderCell*> headerCells() const { return _headerCells; }
  brisel::TableColumnResizer* resizer() const { return _resizer; }
  brisel::BriselListView* list() const { return _list; }
  DashboardFadeOut* fade() const { return _fade; }
  bool showsNoData() const;
  bool fades() const;
  double rowHeight() const { return _rowHeight; }
  virtual std::size_t shownCount() const = 0;

  // The header's actions.
  void tapHeader(std::size_t column);
  void resizeColumn(std::size_t column, double delta);
  void saveColumnWidths();
  void resetColumnWidths();

 protected:
  void resizeEvent(QResizeEvent* event) override;

  // The columns for `width`, as setColumns hands them over.
  virtual void buildColumns(double width) = 0;
  // Sorts and caps the rows for the sort in force.
  virtual void sortRows() = 0;
  // The cells of shown row `index`.
  virtual std::vector<QWidget*> cellsAt(std::size_t index) const = 0;

  void setColumns(std::vector<TableColumn> columns, std::vector<bool> descendingFirst);
  // The rows or the sort changed.
  void rowsChanged();

 private:
  void _refreshScopes();
  void _rebuild();
  void _rebuildHeader();
  void _place();

  container::ProviderContainer& _container;
  QString _storageKey;
  ColumnWidths _columnWidths;
  std::optional<RecordSort> _sort;
  std::vector<TableColumn> _tableColumns;
  std::vector<bool> _descendingFirst;
  std::vector<double> _widths;
  double _width = -1;
  double _rowHeight = 34;
  double _headerHeight = 32;
  QWidget* _header;
  brisel::TableColumnResizer* _resizer = nullptr;
  brisel::TableCells* _headerRow = nullptr;
  std::vector<RecordHeaderCell*> _headerCells;
  std::vector<QString> _headerIds;
  std::optional<RecordSort> _headerSort;
  brisel::BriselListView* _list;
  DashboardFadeOut* _fade;
  brisel::StyledText* _noData;
  brisel::ScopeWatcher* _watcher;
};

// The table over rows of `T`, in the order given, sorted by the header.
template <class T>
class DashboardTable final : public DashboardTableBase {
 public:
  using Rows = std::shared_ptr<const std::vector<T>>;
  using ColumnsOf = std::function<std::vector<RecordColumn<T>>(double width)>;

  DashboardTable(container::ProviderContainer& container, QString storageKey, ColumnsOf columnsOf,
                 QWidget* parent = nullptr)
      : DashboardTableBase(container, std::move(storageKey), parent), _columnsOf(std::move(columnsOf)) {}

  void setRows(Rows rows) {
    if (rows == _rows) return;
    _rows = std::move(rows);
    rowsChanged();
  }
  const Rows& rows() const { return _rows; }
  // Sorted and capped at 100.
  const Rows& shownRows() const { return _shown; }
  std::size_t shownCount() const override { return _shown ? _shown->size() : 0; }

 protected:
  void buildColumns(double width) override {
    _columns = _columnsOf(width);
    std::vector<TableColumn> columns;
    std::vector<bool> descending;
    for (const RecordColumn<T>& column : _columns) {
      columns.push_back(column.column);
      descending.push_back(column.descendingFirst);
    }
    setColumns(std::move(columns), std::move(descending));
  }

  void sortRows() override {
    std::function<RecordSortKey(const T&)> keyOf;
    if (const auto& order = sort())
      for (const RecordColumn<T>& column : _columns)
        if (column.id() == order->id) keyOf = column.sortKeyOf;
    Rows sorted = _sorter.sort(_rows, sort(), keyOf, false);
    if (sorted && sorted->size() > kDashboardTableMaxRows)
      sorted = std::make_shared<const std::vector<T>>(sorted->begin(),
                                                      sorted->begin() + std::ptrdiff_t(kDashboardTableMaxRows));
    _shown = std::move(sorted);
  }

  std::vector<QWidget*> cellsAt(std::size_t index) const override {
    std::vector<QWidget*> cells;
    if (!_shown || index >= _shown->size()) return cells;
    for (const RecordColumn<T>& column : _columns) cells.push_back(column.cellOf((*_shown)[index]));
    return cells;
  }

 private:
  ColumnsOf _columnsOf;
  std::vector<RecordColumn<T>> _columns;
  Rows _rows;
  Rows _shown;
  RecordSorter<T> _sorter;
};

class ConnectionsTableBody;

}  // namespace detail

// The card: the feed segments with their counts, the TCP and UDP chips of the connections,
// the selected feed's table. Polls the core only while it can be seen: the connection list
// every second while the connections feed is shown, else the count every 2 s.
class ConnectionsTableCard final : public DashboardCard {
 public:
  explicit ConnectionsTableCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ConnectionsTableCard() override;

  models::DashboardFeed feed() const;
  void selectFeed(models::DashboardFeed feed);
  DashboardConnectedButton* segment(models::DashboardFeed feed) const;
  std::int64_t connectionCount() const;
  const List<models::TrackerInfo>& connections() const;
  std::int64_t tcpCount() const;
  std::int64_t udpCount() const;
  // The TCP and UDP chips, and whether they show.
  std::vector<DashboardChip*> chips() const;
  bool chipsShown() const;
  detail::DashboardTableBase* table() const;
  ActivePollingMixin& polling() const;

 private:
  detail::ConnectionsTableBody* _body;
};

}  // namespace korvel::screens
