#include "korvel_app/database/mapping/selectable.h"

namespace korvel::database::detail {

std::string watchKey(std::string_view mapperKey, std::string_view typeName, const SelectQuery& query) {
  std::string key;
  key.reserve(mapperKey.size() + typeName.size() + query.sql.size() + 16 * query.args.size() + 4);
  key.append(mapperKey).append("|").append(typeName).append("|").append(query.sql);
  for (const SqlValue& arg : query.args) {
    // Length-prefixed, so that no two argument lists give the same key.
    if (isNull(arg)) key += "|n";
    else if (auto* i = std::get_if<std::int64_t>(&arg)) key += "|i" + std::to_string(*i);
    else if (auto* d = std::get_if<double>(&arg)) key += "|r" + sqlValueText(*d);
    else {
      const auto& text = std::get<std::string>(arg);
      key += "|t" + std::to_string(text.size()) + ":" + text;
    }
  }
  return key;
}

}  // namespace korvel::database::detail

namespace korvel::database::detail {

SelectableCore::SelectableCore(std::shared_ptr<QueryExecutor> executor, SelectQuery query, RowReader read,
                               std::string_view mapperKey, std::string_view typeName)
    : _executor(std::move(executor)), _query(std::move(query)), _read(std::move(read)),
      _key(watchKey(mapperKey, typeName, _query)) {}

SelectableCore::SelectableCore(const SelectableCore&) = default;
SelectableCore::SelectableCore(SelectableCore&&) noexcept = default;
SelectableCore& SelectableCore::operator=(const SelectableCore&) = default;
SelectableCore& SelectableCore::operator=(SelectableCore&&) noexcept = default;
SelectableCore::~SelectableCore() = default;

ErasedJob SelectableCore::_job() const {
  return [read = _read, sql = _query.sql, args = _query.args](Connection& c) { return read(c, sql, args); };
}

std::shared_ptr<JobState> SelectableCore::start() const { return _executor->_start(nullptr, _job()); }

std::shared_ptr<JobState> SelectableCore::start(Tx& tx) const { return tx._executor->_start(tx._state, _job()); }

Subscription SelectableCore::listen(WatchListener listener) const {
  return _executor->watch(_key, _query.readsFrom, _job(), std::move(listener));
}

}  // namespace korvel::database::detail
