#pragma once

// The rules of a record table apart from any widget: how its columns share the width, how a
// dragged boundary moves them, how a header tap moves the sort, and the stable sorter that
// remembers its last result.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "brisel_ui/lists/table_layout.h"

namespace korvel::screens {

using brisel::TableColumn;

// Column id → width in logical pixels, as the user left them.
using ColumnWidths = std::map<QString, double>;

// No column is laid out or dragged narrower than this when it can be helped.
inline constexpr double kMinColumnWidth = 48;
// Below this width a record page shows rows instead of a table.
inline constexpr double kRecordTableMinWidth = 720;

// The widths of `columns` in `available` pixels, given the saved widths.
std::vector<double> resolveColumnWidths(const std::vector<TableColumn>& columns, const ColumnWidths& saved,
                                        double available);

// `widths` after the columns whose content needs less than they have given the rest to the
// columns whose content they would cut, each in proportion to what it has spare or lacks.
// `needs[i]` is the width column i's widest content takes, padding included; none: the column
// neither gives nor takes, nor does a column the user sized (in `saved`). The total stays the
// same, and no column gives below `kMinColumnWidth`.
std::vector<double> fitColumnsToContent(std::vector<double> widths, const std::vector<TableColumn>& columns,
                                        const ColumnWidths& saved, const std::vector<std::optional<double>>& needs);

// The widths after the boundary at the end of column `column` moved by `delta` (towards the
// end edge when positive; already mirrored for right-to-left text). The total stays the same.
std::vector<double> resizeColumnWidths(std::vector<double> widths, std::size_t column, double delta);

// `saved` with an entry for every column whose width changed from `before` to `after`.
ColumnWidths changedColumnWidths(const ColumnWidths& saved, const std::vector<TableColumn>& columns,
                                 const std::vector<double>& before, const std::vector<double>& after);

// The corner radius of a header or row `height` tall: a third of it, down to the first of
// 28, 24, 20, 16, 8, 4 it reaches, else 0.
double recordTableRadius(double height);

// The sort of a table: the column and its direction; absent while unsorted.
struct RecordSort {
  QString id;
  bool descending = false;
  friend bool operator==(const RecordSort&, const RecordSort&) = default;
};

// After a tap on the header of column `id`: its first direction, the other one, unsorted.
std::optional<RecordSort> nextRecordSort(const std::optional<RecordSort>& current, const QString& id,
                                         bool descendingFirst);

// What a column sorts by. An absent value (a record without the field) sorts after every
// present one, whichever the direction.
using RecordSortKey = std::variant<std::monostate, std::int64_t, double, std::string>;

// −1, 0 or 1; numbers of the two kinds compare by value.
int compareRecordSortKeys(const RecordSortKey& a, const RecordSortKey& b, bool descending);

// The shown positions of `keys` sorted stably (ties keep their order).
std::vector<std::size_t> sortedRecordPositions(const std::vector<RecordSortKey>& keys, bool descending);

// Sorts records by a column and keeps the last result, so that a rebuild with the same list
// object and the same sort costs nothing. `Records` is a shared, immutable list.
template <class T>
class RecordSorter {
 public:
  using Records = std::shared_ptr<const std::vector<T>>;
  using SortKeyOf = std::function<RecordSortKey(const T&)>;

  // `sortKeyOf` is the sorted column's key, none when no column has the sort's id or it has
  // no key: the records come back as they are. With `reverse` the records are shown last
  // first, so the sort is made over the shown order and the result reversed again.
  Records sort(const Records& records, const std::optional<RecordSort>& sort, const SortKeyOf& sortKeyOf,
               bool reverse) {
    if (!sort || !sortKeyOf || !records) return records;
    if (_output && records == _input && sort == _sort) return _output;
    const std::vector<T>& given = *records;
    const std::size_t n = given.size();
    auto shown = [&](std::size_t i) -> const T& { return reverse ? given[n - 1 - i] : given[i]; };
    std::vector<RecordSortKey> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) keys.push_back(sortKeyOf(shown(i)));
    const std::vector<std::size_t> order = sortedRecordPositions(keys, sort->descending);
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(shown(order[reverse ? n - 1 - i : i]));
    _input = records;
    _sort = sort;
    _output = std::make_shared<const std::vector<T>>(std::move(out));
    return _output;
  }

 private:
  Records _input;
  std::optional<RecordSort> _sort;
  Records _output;
};

}  // namespace korvel::screens
