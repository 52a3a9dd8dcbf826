#include "korvel_app/database/access.h"

#include "korvel_app/common/log_level.h"
#include "korvel_app/common/print.h"

namespace korvel::database {

namespace detail {

void logUnreadableRow(const std::string& table, const std::exception_ptr& error) {
  common::commonPrint().log("Skipped unreadable " + table + " row: " + describeError(error),
                            common::LogLevel::warning);
}

}  // namespace detail

DatabaseAccess::DatabaseAccess(std::shared_ptr<QueryExecutor> executor, WallClock now)
    : _executor(std::move(executor)), _now(now ? std::move(now) : WallClock([] { return DateTime::now(); })) {}

DatabaseAccess::~DatabaseAccess() {
  if (_executor) _executor->shutDown();
}

DateTime DatabaseAccess::now() const { return _now(); }

QCoro::Task<void> DatabaseAccess::customStatement(std::string sql, std::vector<SqlValue> args) {
  auto call = _executor->write(WriteStatement{std::move(sql), std::move(args), {}});
  co_await std::move(call);
}

Selectable<SqlRow> DatabaseAccess::customSelect(std::string sql, std::vector<SqlValue> args,
                                                std::vector<std::string> readsFrom) const {
  return selectRows<SqlRow>(SelectQuery{std::move(sql), std::move(args), std::move(readsFrom)},
                            [](const SqlRow& row) {
                              // The worker reuses its row object; each result row gets its own copy.
                              return SqlRow(std::make_shared<const std::vector<std::string>>(row.names()),
                                            row.values());
                            },
                            "rows");
}

QCoro::Task<void> DatabaseAccess::batch(std::function<void(Batch&)> body) {
  // The caller awaits, so what the body refers to outlives its run on the worker.
  auto call = _executor->buildBatch([body = std::move(body)] {
    Batch batch;
    body(batch);
    return batch.take();
  });
  co_await std::move(call);
}

QCoro::Task<void> DatabaseAccess::close() { return _executor->close(); }

std::vector<SqlValue> sqlValuesOf(const std::vector<std::int64_t>& ids) {
  return std::vector<SqlValue>(ids.begin(), ids.end());
}

std::vector<SqlValue> sqlValuesOf(const std::vector<std::string>& texts) {
  return std::vector<SqlValue>(texts.begin(), texts.end());
}

}  // namespace korvel::database
