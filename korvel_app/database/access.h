#pragma once

// The operations of the mapping layer over one executor, as the data access objects use them:
// a data access object holds this and its own tables, not the whole Database (database.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/executor.h"
#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "platform/records/datetime.h"

namespace korvel::database {

// The mapper of a query whose rows are already the records it gives.
template <class R>
R sameRow(const R& row) {
  return row;
}

namespace detail {
// The warning "Skipped unreadable <table> row: <error>".
void logUnreadableRow(const std::string& table, const std::exception_ptr& error);
}  // namespace detail

class DatabaseAccess {
 public:
  using WallClock = std::function<DateTime()>;

  // `now` is the current local time for the writers that stamp or expire rows; the system
  // clock when none.
  explicit DatabaseAccess(std::shared_ptr<QueryExecutor> executor, WallClock now = {});
  virtual ~DatabaseAccess();
  DatabaseAccess(const DatabaseAccess&) = delete;
  DatabaseAccess& operator=(const DatabaseAccess&) = delete;

  const std::shared_ptr<QueryExecutor>& executor() const { return _executor; }
  DateTime now() const;

  // One statement with bound arguments; tells no watcher.
  QCoro::Task<void> customStatement(std::string sql, std::vector<SqlValue> args = {});
  Selectable<SqlRow> customSelect(std::string sql, std::vector<SqlValue> args,
                                  std::vector<std::string> readsFrom) const;

  // Runs `body` as one transaction; its statements go through the handle it is given (writes
  // as `tx.buildWrite([&] { return table.upsertOf(...); })`, reads as `query.get(tx)`).
  template <class R>
  QCoro::Task<R> transaction(std::function<QCoro::Task<R>(Tx&)> body) {
    return _executor->transaction<R>(std::move(body));
  }
  QCoro::Task<void> transaction(std::function<QCoro::Task<void>(Tx&)> body) {
    return _executor->transaction<void>(std::move(body));
  }
  // Collects the body's statements and runs them in one transaction. The body runs on the
  // worker, so it must read only what stays put until the call ends and touch nothing of the
  // event loop's. A body that throws runs nothing.
  QCoro::Task<void> batch(std::function<void(Batch&)> body);

  template <class Tb>
  QCoro::Task<void> insert(Tb table, typename Tb::Companion values) {
    auto call = _executor->buildWrite([table = std::move(table), values = std::move(values)] { return table.insertOf(values); });
    co_await std::move(call);
  }
  template <class Tb>
  QCoro::Task<void> insertOnConflictUpdate(Tb table, typename Tb::Companion values) {
    auto call = _executor->buildWrite([table = std::move(table), values = std::move(values)] { return table.upsertOf(values); });
    co_await std::move(call);
  }
  template <class Tb>
  QCoro::Task<std::int64_t> update(Tb table, typename Tb::Companion values, Condition where) {
    auto call = _executor->buildWrite([table = std::move(table), values = std::move(values), where = std::move(where)] {
      return table.updateOf(values, where);
    });
    co_return co_await std::move(call);
  }
  template <class Tb>
  QCoro::Task<std::int64_t> deleteWhere(Tb table, Condition where) {
    auto call =
        _executor->buildWrite([table = std::move(table), where = std::move(where)] { return table.deleteOf(where); });
    co_return co_await std::move(call);
  }

  // Every column of the table's matching rows; a row that cannot be read fails the read.
  template <class Tb, class R>
  Selectable<R> select(const Tb& table, std::function<R(const typename Tb::Row&)> toRecord,
                       std::optional<Condition> where, std::vector<OrderTerm> orderBy, std::string key) const {
    return Selectable<R>(
        _executor, selectStatement(Tb::info(), where, orderBy),
        [toRecord = std::move(toRecord), table](const SqlRow& row) -> std::optional<R> {
          return toRecord(table.map(row));
        },
        std::move(key));
  }

  // The same, but a row that cannot be read is left out, with the warning
  // "Skipped unreadable <table> row: <error>" on every read.
  template <class Tb, class R>
  Selectable<R> selectReadable(const Tb& table, std::function<R(const typename Tb::Row&)> toRecord,
                               std::optional<Condition> where, std::vector<OrderTerm> orderBy,
                               std::string key) const {
    return Selectable<R>(
        _executor, selectStatement(Tb::info(), where, orderBy),
        [toRecord = std::move(toRecord), table, name = std::string(table.tableName())](
            const SqlRow& row) -> std::optional<R> {
          try {
            return toRecord(table.map(row));
          } catch (...) {
            detail::logUnreadableRow(name, std::current_exception());
            return std::nullopt;
          }
        },
        "readable:" + std::move(key));
  }

  // A query of any columns, each row mapped by `map`.
  template <class R>
  Selectable<R> selectRows(SelectQuery query, std::function<R(const SqlRow&)> map, std::string key) const {
    return Selectable<R>(
        _executor, std::move(query),
        [map = std::move(map)](const SqlRow& row) -> std::optional<R> { return map(row); }, std::move(key));
  }

  // The number of the table's rows that match.
  template <class Tb>
  Selectable<std::int64_t> rowCount(const Tb& table, std::optional<Condition> where) const {
    (void)table;
    return selectRows<std::int64_t>(
        countStatement(Tb::info(), where), [](const SqlRow& row) { return row.readInt("count"); }, "count");
  }

  QCoro::Task<void> close();

 private:
  std::shared_ptr<QueryExecutor> _executor;
  WallClock _now;
};

// ---- batch routines shared by the data access objects ----

inline constexpr std::size_t kDeleteChunkSize = 900;

// Adds the DELETE of the rows matching `deleteCondition` and one upsert per row: the DELETE
// first with `preDelete` (the rows then most likely land on free keys), last without.
template <class Tb>
void syncRows(const Condition& deleteCondition, const std::vector<typename Tb::Companion>& rows, Batch& batch,
              const Tb& table, bool preDelete = false) {
  batch.reserve(rows.size() + 1);
  if (preDelete) {
    batch.deleteWhere(table, deleteCondition);
    for (const auto& row : rows) batch.insertLikelyNewOnConflictUpdate(table, row);
    return;
  }
  for (const auto& row : rows) batch.insertOnConflictUpdate(table, row);
  batch.deleteWhere(table, deleteCondition);
}

// Adds one DELETE per consecutive slice of at most 900 ids (below SQLite's limit of bound
// parameters), in the given order; no ids add nothing.
template <class Tb>
void deleteInChunks(const std::vector<std::int64_t>& ids, Batch& batch, const Tb& table,
                    const std::function<Condition(const Tb&, const std::vector<std::int64_t>&)>& condition) {
  for (std::size_t start = 0; start < ids.size(); start += kDeleteChunkSize) {
    const std::size_t end = std::min(ids.size(), start + kDeleteChunkSize);
    batch.deleteWhere(table, condition(table, std::vector<std::int64_t>(ids.begin() + start, ids.begin() + end)));
  }
}

std::vector<SqlValue> sqlValuesOf(const std::vector<std::int64_t>& ids);
std::vector<SqlValue> sqlValuesOf(const std::vector<std::string>& texts);

}  // namespace korvel::database
