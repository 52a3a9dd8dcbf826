#pragma once

// A record page's table: the columns a width allows, their header with sortable and
// resizable columns, the rows, and the frame that shows a table from 720 px and rows below.
// The user's column widths are kept per table in the application settings.

#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/screens/components/record/record_table_layout.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// One column of a record table.
template <class T>
struct RecordColumn {
  TableColumn column;
  // The cell of a record; the row takes ownership.
  std::function<QWidget*(const T& record)> cellOf;
  // Brings a cell made for an earlier version of the same record up to date. None: the cell
  // shows only what stays the same while the record lives.
  std::function<void(QWidget* cell, const T& record)> refreshCell;
  // None: the column cannot sort (a tap still moves the sort, which then changes nothing).
  std::function<RecordSortKey(const T& record)> sortKeyOf;
  // The direction of the first tap on the header.
  bool descendingFirst = false;
  // The width a record's cell takes whole, padding included. None: the column keeps the width
  // it is laid out at; else it gives a neighbour whose cells are cut what its own do not take,
  // or takes what a neighbour's leave.
  std::function<double(const T& record)> widthOf;

  const QString& id() const { return column.id; }
};

// The columns of one width with their widths resolved; shared by the header and every row.
template <class T>
struct RecordTable {
  std::vector<RecordColumn<T>> columns;
  std::vector<TableColumn> tableColumns;
  std::vector<double> widths;
  double rowHeight = 36;

  std::vector<QWidget*> buildCells(const T& record) const {
    std::vector<QWidget*> cells;
    cells.reserve(columns.size());
    for (const RecordColumn<T>& column : columns) cells.push_back(column.cellOf(record));
    return cells;
  }
  // The cells refreshed, by column.
  std::vector<std::size_t> refreshCells(const std::vector<QWidget*>& cells, const T& record) const {
    std::vector<std::size_t> refreshed;
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
      if (!columns[i].refreshCell) continue;
      columns[i].refreshCell(cells[i], record);
      refreshed.push_back(i);
    }
    return refreshed;
  }
  // The key of the sorted column, none when no column has the sort's id.
  std::function<RecordSortKey(const T&)> sortKeyOf(const std::optional<RecordSort>& sort) const {
    if (!sort) return {};
    for (const RecordColumn<T>& column : columns)
      if (column.id() == sort->id) return column.sortKeyOf;
    return {};
  }
};

template <class T>
using RecordTablePtr = std::shared_ptr<const RecordTable<T>>;

// A cell of one text in the row's style; "—" for an empty one. Muted cells take the muted
// text colour.
class RecordCellText : public brisel::TableCellText {
 public:
  RecordCellText(const QString& text, bool muted, QWidget* parent = nullptr);
};

// One header cell: the label on up to two lines, the sort arrow after it on the sorted column.
class RecordHeaderCell : public brisel::PressSurface {
 public:
  RecordHeaderCell(const QString& label, bool alignEnd, std::optional<bool> descending, std::function<void()> onTap,
                   QWidget* parent = nullptr);
  const QString& label() const { return _label; }
  // A new label, as a change of language gives it; the cell keeps its sort and its tap.
  void setLabel(const QString& label);
  std::optional<bool> descending() const { return _descending; }

 protected:
  void paintContent(QPainter& painter, const QRectF& rect, const ContentStyle& style) override;
  QSizeF contentSize(const brisel::BoxConstraints& constraints) const override;

 private:
  brisel::TextStyle labelStyle() const;

  QString _label;
  bool _alignEnd;
  std::optional<bool> _descending;
};

// The header's callbacks, by the frame.
struct RecordTableHeaderActions {
  std::function<void(std::size_t column)> onSort;
  std::function<void(std::size_t column, double delta)> onResize;
  std::function<void()> onResizeEnd;
  std::function<void()> onReset;
};

// The header row of a table: one cell per column over a resizer of the column boundaries.
class RecordTableHeader : public QWidget {
 public:
  RecordTableHeader(std::vector<TableColumn> columns, std::vector<double> widths, std::optional<RecordSort> sort,
                    RecordTableHeaderActions actions, QWidget* parent = nullptr);
  std::vector<RecordHeaderCell*> cells() const { return _cells; }
  void setWidths(const std::vector<double>& widths);
  brisel::TableColumnResizer* resizer() const { return _resizer; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  std::vector<RecordHeaderCell*> _cells;
  QWidget* _surface;
  brisel::TableCells* _row;
  brisel::TableColumnResizer* _resizer;
  brisel::ScopeWatcher* _watcher;
  double _height = 32;
};

// One row of a table: the cells at the table's widths, striped or clear, pressable.
class RecordTableRow : public QWidget {
 public:
  RecordTableRow(std::vector<TableColumn> columns, std::vector<double> widths, double rowHeight,
                 std::vector<QWidget*> cells, bool striped, std::function<void()> onTap, QWidget* parent = nullptr);
  bool striped() const { return _striped; }
  void setStriped(bool striped);
  const std::vector<QWidget*>& cells() const;
  // Places cells again after their contents changed.
  void placeCells(const std::vector<std::size_t>& columns);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::PressSurface* _surface;
  brisel::TableCells* _cells;
  brisel::ScopeWatcher* _watcher;
  double _rowHeight;
  bool _striped;
};

// A row of a table built from the table and a record.
template <class T>
RecordTableRow* makeRecordTableRow(const RecordTable<T>& table, const T& record, bool striped,
                                   std::function<void()> onTap, QWidget* parent = nullptr) {
  return new RecordTableRow(table.tableColumns, table.widths, table.rowHeight, table.buildCells(record), striped,
                            std::move(onTap), parent);
}

namespace detail {

// What the frame does apart from the record type: its width, the saved widths, the sort, the
// header, and where the body goes.
class RecordTableFrameBase : public QWidget {
 public:
  RecordTableFrameBase(container::ProviderContainer& container, QString id, QWidget* parent);
  ~RecordTableFrameBase() override;

  const QString& id() const { return _id; }
  const ColumnWidths& columnWidths();
  const std::optional<RecordSort>& sort() const { return _sort; }
  RecordTableHeader* header() const { return _header; }
  QWidget* body() const { return _body; }
  // Writes the widths into the settings under the table's id; empty maps are dropped.
  void saveColumnWidths();
  void resetColumnWidths();

 protected:
  void resizeEvent(QResizeEvent* event) override;

  // The table for the width is stale: build it, then `rebuild()`.
  virtual void tableChanged() = 0;
  // Shows the records again (new records, a new sort or a new table).
  virtual void rebuild() = 0;
  // The laid-out columns of the current table, none below the table width.
  virtual const std::vector<TableColumn>* currentColumns() const = 0;
  virtual const std::vector<double>* currentWidths() const = 0;
  virtual bool descendingFirstAt(std::size_t column) const = 0;

  double width() const { return _width; }
  double rowHeight() const;
  bool isTable() const { return _width >= kRecordTableMinWidth; }
  // Puts the body in place (taking ownership), with a header when there is a table. The
  // header is made again only for other columns or another sort: new widths reach the one
  // there, so that a drag on it goes on.
  void place(QWidget* body, bool withHeader);
  void setColumnWidths(ColumnWidths widths);

 private:
  void relayout();

  container::ProviderContainer& _container;
  QString _id;
  std::optional<ColumnWidths> _columnWidths;
  std::optional<RecordSort> _sort;
  RecordTableHeader* _header = nullptr;
  std::vector<QString> _headerColumns;
  std::optional<RecordSort> _headerSort;
  QWidget* _body = nullptr;
  QWidget* _tableScopes;
  brisel::ScopeWatcher* _watcher;
  double _width = -1;
  double _topInset = 0;
};

}  // namespace detail

// The place of a record list on its page. From 720 px it is a table: a header, and a body
// given the table and the records sorted by the header. Below it the body gets no table and
// the records as they are. `bodyOf` gets the body it made last (or null) and returns the one
// to show: the same widget, updated, or a new one.
template <class T>
class RecordTableFrame final : public detail::RecordTableFrameBase {
 public:
  using Records = std::shared_ptr<const std::vector<T>>;
  using ColumnsOf = std::function<std::vector<RecordColumn<T>>(double width)>;
  using BodyOf = std::function<QWidget*(QWidget* current, const RecordTablePtr<T>& table, const Records& records)>;

  RecordTableFrame(container::ProviderContainer& container, QString id, bool reverse, ColumnsOf columnsOf,
                   BodyOf bodyOf, QWidget* parent = nullptr)
      : RecordTableFrameBase(container, std::move(id), parent),
        _reverse(reverse),
        _columnsOf(std::move(columnsOf)),
        _bodyOf(std::move(bodyOf)) {}

  // The records, filtered and searched, oldest first when the body shows them last first.
  void setRecords(Records records) {
    if (records == _records) return;
    _records = std::move(records);
    rebuild();
  }
  const Records& records() const { return _records; }
  // Builds the body again over the same records, for what it depends on besides them.
  void refreshBody() { rebuild(); }
  const RecordTablePtr<T>& table() const { return _table; }
  // The records as the body was last given them.
  const Records& shownRecords() const { return _shown; }

 protected:
  void tableChanged() override {
    if (!isTable()) {
      _table.reset();
    } else {
      auto table = std::make_shared<RecordTable<T>>();
      table->columns = _columnsOf(width());
      for (const RecordColumn<T>& column : table->columns) table->tableColumns.push_back(column.column);
      table->widths = resolveColumnWidths(table->tableColumns, columnWidths(), width() - 16);
      table->rowHeight = rowHeight();
      _laidOut = table->widths;
      _table = std::move(table);
    }
    rebuild();
  }

  void rebuild() override {
    if (width() < 0) return;
    _shown = _table ? _sorter.sort(_records, sort(), _table->sortKeyOf(sort()), _reverse) : _records;
    if (!_shown) _shown = std::make_shared<const std::vector<T>>();
    fitToShown();
    place(_bodyOf(body(), _table, _shown), bool(_table));
  }

  // The rows a table's widths are fitted to: the first ones shown.
  static constexpr std::size_t kFittedRows = 200;

  // The laid-out widths fitted to the content of the first rows shown; a new table only when
  // they change, so that rows of the same widths stay.
  void fitToShown() {
    if (!_table) return;
    const std::vector<T>& shown = *_shown;
    const std::size_t count = std::min(shown.size(), kFittedRows);
    std::vector<std::optional<double>> needs(_table->columns.size());
    for (std::size_t c = 0; c < needs.size(); ++c) {
      const auto& widthOf = _table->columns[c].widthOf;
      if (!widthOf) continue;
      double need = 0;
      for (std::size_t i = 0; i < count; ++i) need = std::max(need, widthOf(shown[_reverse ? shown.size() - 1 - i : i]));
      needs[c] = need;
    }
    std::vector<double> widths = fitColumnsToContent(_laidOut, _table->tableColumns, columnWidths(), needs);
    if (widths == _table->widths) return;
    auto table = std::make_shared<RecordTable<T>>(*_table);
    table->widths = std::move(widths);
    _table = std::move(table);
  }

  const std::vector<TableColumn>* currentColumns() const override { return _table ? &_table->tableColumns : nullptr; }
  const std::vector<double>* currentWidths() const override { return _table ? &_table->widths : nullptr; }
  bool descendingFirstAt(std::size_t column) const override {
    return _table && column < _table->columns.size() && _table->columns[column].descendingFirst;
  }

 private:
  bool _reverse;
  ColumnsOf _columnsOf;
  BodyOf _bodyOf;
  Records _records;
  Records _shown;
  RecordTablePtr<T> _table;
  // The table's widths before they are fitted to what the rows show.
  std::vector<double> _laidOut;
  RecordSorter<T> _sorter;
};

}  // namespace korvel::screens
