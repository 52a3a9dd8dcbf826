#include "korvel_app/screens/components/record/record_table_layout.h"

#include <cmath>

namespace korvel::screens {

std::vector<double> resolveColumnWidths(const std::vector<TableColumn>& columns, const ColumnWidths& saved,
                                        double available) {
  std::vector<std::optional<double>> preferred;
  preferred.reserve(columns.size());
  double fixed = 0;
  double flex = 0;
  std::size_t flexible = 0;
  for (const TableColumn& column : columns) {
    std::optional<double> width = column.width;
    if (const auto it = saved.find(column.id); it != saved.end()) width = it->second;
    preferred.push_back(width);
    if (width) {
      fixed += *width;
    } else {
      flex += column.flex;
      ++flexible;
    }
  }
  std::vector<double> widths;
  widths.reserve(columns.size());
  if (saved.empty() || (flexible > 0 && available - fixed >= kMinColumnWidth * double(flexible))) {
    const double rest = std::max(available - fixed, 0.0);
    for (std::size_t i = 0; i < columns.size(); ++i)
      widths.push_back(preferred[i] ? *preferred[i] : (flex > 0 ? columns[i].flex * rest / flex : 0));
    return widths;
  }
  // The flexible columns would fall below their minimum: scale everything to fit exactly.
  double total = 0;
  for (const auto& width : preferred) total += width.value_or(kMinColumnWidth);
  const double scale = total > 0 ? available / total : 0;
  for (const auto& width : preferred) widths.push_back(width.value_or(kMinColumnWidth) * scale);
  return widths;
}

std::vector<double> fitColumnsToContent(std::vector<double> widths, const std::vector<TableColumn>& columns,
                                        const ColumnWidths& saved, const std::vector<std::optional<double>>& needs) {
  const std::size_t n = std::min({widths.size(), columns.size(), needs.size()});
  std::vector<double> spare(n, 0);
  std::vector<double> lacking(n, 0);
  double spareTotal = 0;
  double lackingTotal = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!needs[i] || saved.contains(columns[i].id)) continue;
    spare[i] = std::max(widths[i] - std::max(*needs[i], kMinColumnWidth), 0.0);
    lacking[i] = std::max(*needs[i] - widths[i], 0.0);
    spareTotal += spare[i];
    lackingTotal += lacking[i];
  }
  const double moved = std::min(spareTotal, lackingTotal);
  if (moved <= 0) return widths;
  for (std::size_t i = 0; i < n; ++i) widths[i] += lacking[i] * moved / lackingTotal - spare[i] * moved / spareTotal;
  return widths;
}

std::vector<double> resizeColumnWidths(std::vector<double> widths, std::size_t column, double delta) {
  if (column + 1 >= widths.size()) return widths;
  if (delta > 0) {
    double taken = 0;
    for (std::size_t i = column + 1; i < widths.size() && taken < delta; ++i) {
      const double give = std::min(delta - taken, std::max(widths[i] - kMinColumnWidth, 0.0));
      widths[i] -= give;
      taken += give;
    }
    widths[column] += taken;
    return widths;
  }
  const double give = std::min(-delta, std::max(widths[column] - kMinColumnWidth, 0.0));
  widths[column] -= give;
  widths[column + 1] += give;
  return widths;
}

ColumnWidths changedColumnWidths(const ColumnWidths& saved, const std::vector<TableColumn>& columns,
                                 const std::vector<double>& before, const std::vector<double>& after) {
  ColumnWidths next = saved;
  for (std::size_t i = 0; i < columns.size() && i < before.size() && i < after.size(); ++i)
    if (after[i] != before[i]) next[columns[i].id] = after[i];
  return next;
}

double recordTableRadius(double height) {
  const double third = std::floor(height / 3);
  for (const double radius : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (third >= radius) return radius;
  return 0;
}

std::optional<RecordSort> nextRecordSort(const std::optional<RecordSort>& current, const QString& id,
                                         bool descendingFirst) {
  if (!current || current->id != id) return RecordSort{id, descendingFirst};
  if (current->descending == descendingFirst) return RecordSort{id, !descendingFirst};
  return std::nullopt;
}

namespace {

int threeWay(const auto& a, const auto& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

int compareRecordSortKeys(const RecordSortKey& a, const RecordSortKey& b, bool descending) {
  const bool aMissing = std::holds_alternative<std::monostate>(a);
  const bool bMissing = std::holds_alternative<std::monostate>(b);
  if (aMissing || bMissing) return int(aMissing) - int(bMissing);
  int order = 0;
  if (const auto* as = std::get_if<std::string>(&a)) {
    const auto* bs = std::get_if<std::string>(&b);
    // A text sorts after any number.
    order = bs ? threeWay(*as, *bs) : 1;
  } else if (std::holds_alternative<std::string>(b)) {
    order = -1;
  } else {
    const auto number = [](const RecordSortKey& key) -> std::variant<std::int64_t, double> {
      if (const auto* i = std::get_if<std::int64_t>(&key)) return *i;
      return std::get<double>(key);
    };
    const auto na = number(a);
    const auto nb = number(b);
    if (na.index() == nb.index())
      order = std::visit([&](auto x) { return threeWay(x, std::get<decltype(x)>(nb)); }, na);
    else
      order = std::visit([](auto x, auto y) { return threeWay(double(x), double(y)); }, na, nb);
  }
  return descending ? -order : order;
}

std::vector<std::size_t> sortedRecordPositions(const std::vector<RecordSortKey>& keys, bool descending) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compareRecordSortKeys(keys[a], keys[b], descending) < 0;
  });
  return order;
}

}  // namespace korvel::screens
