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
      : _executor(std::move(executor)), _query(std::move(query)), _map(std::move(map)),
        _key(detail::watchKey(mapperKey, typeid(T).name(), _query)) {}

  QCoro::Task<List<T>> get() const { return _executor->run<List<T>>(_fetcher()); }
  // Read inside the transaction of `tx`.
  QCoro::Task<List<T>> get(Tx& tx) const { return tx.run<List<T>>(_fetcher()); }

  // The current list when listened to, and again after every commit that wrote a table the
  // query reads.
  async::Stream<List<T>> watch() const {
    auto fetch = _fetcher();
    return async::Stream<List<T>>(
        [executor = _executor, key = _key, readsFrom = _query.readsFrom,
         fetch](typename async::Stream<List<T>>::Handlers handlers) {
          WatchListener listener{
              [onData = handlers.onData](const std::any& value) {
                if (onData) onData(std::any_cast<const List<T>&>(value));
              },
              handlers.onError, handlers.onDone};
          return executor->watch(
              key, readsFrom, [fetch](Connection& c) -> std::any { return fetch(c); }, std::move(listener));
        });
  }

  // No row gives nothing, one row gives it, more than one fails.
  QCoro::Task<std::optional<T>> getSingleOrNull() const { return _single(get()); }
  QCoro::Task<std::optional<T>> getSingleOrNull(Tx& tx) const { return _single(get(tx)); }

  const SelectQuery& query() const { return _query; }
  const std::string& key() const { return _key; }

 private:
  std::function<List<T>(Connection&)> _fetcher() const {
    return [sql = _query.sql, args = _query.args, map = _map](Connection& c) {
      std::vector<T> out;
      c.forEachRow(sql, args, [&](const SqlRow& row) {
        if (auto value = map(row)) out.push_back(std::move(*value));
      });
      return List<T>(std::move(out));
    };
  }

  static QCoro::Task<std::optional<T>> _single(QCoro::Task<List<T>> rows) {
    List<T> list = co_await rows;
    if (list.size() > 1) throw std::runtime_error("Expected at most one row, got " + std::to_string(list.size()));
    if (list.empty()) co_return std::nullopt;
    co_return list.front();
  }

  std::shared_ptr<QueryExecutor> _executor;
  SelectQuery _query;
  RowMapper _map;
  std::string _key;
};

}  // namespace korvel::database
