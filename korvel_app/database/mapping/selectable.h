#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/executor.h"
#include "platform/async/stream.h"
#include "platform/records/collections.h"

namespace korvel::database {

namespace detail {
// The identity of a watched query: what it maps with, its SQL and its arguments.
std::string watchKey(std::string_view mapperKey, std::string_view typeName, const SelectQuery& query);

// Reads all rows of a query with a typed mapper and gives the list it made (a List<T>).
using RowReader = std::function<std::any(Connection&, const std::string& sql, const std::vector<SqlValue>& args)>;

// The untyped part of a query, compiled once: running it, once or watched. The typed layer
// only maps rows and casts the list read.
class SelectableCore {
 public:
  SelectableCore(std::shared_ptr<QueryExecutor> executor, SelectQuery query, RowReader read,
                 std::string_view mapperKey, std::string_view typeName);
  SelectableCore(const SelectableCore&);
  SelectableCore(SelectableCore&&) noexcept;
  SelectableCore& operator=(const SelectableCore&);
  SelectableCore& operator=(SelectableCore&&) noexcept;
  ~SelectableCore();

  std::shared_ptr<JobState> start() const;
  std::shared_ptr<JobState> start(Tx& tx) const;
  // Starts listening to the watched query; the listener gets the lists read.
  Subscription listen(WatchListener listener) const;

  const SelectQuery& query() const { return _query; }
  const std::string& key() const { return _key; }

 private:
  ErasedJob _job() const;

  std::shared_ptr<QueryExecutor> _executor;
  SelectQuery _query;
  RowReader _read;
  std::string _key;
};

template <class T>
QCoro::Task<std::optional<T>> awaitSingle(std::shared_ptr<JobState> state) {
  JobAwaiter awaiter{state};
  co_await awaiter;
  if (state->error) std::rethrow_exception(state->error);
  const auto& list = std::any_cast<const List<T>&>(state->value);
  if (list.size() > 1) throw std::runtime_error("Expected at most one row, got " + std::to_string(list.size()));
  if (list.empty()) co_return std::nullopt;
  co_return list.front();
}
}  // namespace detail

// A query, built at once and run later: once (`get`) or watched (`watch`). Rows are read and
// mapped on the worker; a mapper that gives nothing for a row leaves that row out, one that
// throws fails the whole read. Watches of equal queries (same mapper key, SQL and arguments)
// share their reads.
template <class T>
class Selectable {
 public:
  using RowMapper = std::function<std::optional<T>(const SqlRow&)>;

  Selectable(std::shared_ptr<QueryExecutor> executor, SelectQuery query, RowMapper map, std::string mapperKey)
      : _core(std::move(executor), std::move(query), _reader(std::move(map)), mapperKey, typeid(T).name()) {}

  QCoro::Task<List<T>> get() const { return detail::awaitJob<List<T>>(_core.start()); }
  // Read inside the transaction of `tx`.
  QCoro::Task<List<T>> get(Tx& tx) const { return detail::awaitJob<List<T>>(_core.start(tx)); }

  // The current list when listened to, and again after every commit that wrote a table the
  // query reads.
  async::Stream<List<T>> watch() const {
    return async::Stream<List<T>>([core = _core](typename async::Stream<List<T>>::Handlers handlers) {
      WatchListener listener{[onData = std::move(handlers.onData)](const std::any& value) {
                               if (onData) onData(std::any_cast<const List<T>&>(value));
                             },
                             std::move(handlers.onError), std::move(handlers.onDone)};
      return core.listen(std::move(listener));
    });
  }

  // No row gives nothing, one row gives it, more than one fails.
  QCoro::Task<std::optional<T>> getSingleOrNull() const { return detail::awaitSingle<T>(_core.start()); }
  QCoro::Task<std::optional<T>> getSingleOrNull(Tx& tx) const { return detail::awaitSingle<T>(_core.start(tx)); }

  const SelectQuery& query() const { return _core.query(); }
  const std::string& key() const { return _core.key(); }

 private:
  static detail::RowReader _reader(RowMapper map) {
    return [map = std::move(map)](Connection& c, const std::string& sql, const std::vector<SqlValue>& args) -> std::any {
      std::vector<T> out;
      c.forEachRow(sql, args, [&](const SqlRow& row) {
        if (auto value = map(row)) out.push_back(std::move(*value));
      });
      return List<T>(std::move(out));
    };
  }

  detail::SelectableCore _core;
};

}  // namespace korvel::database
