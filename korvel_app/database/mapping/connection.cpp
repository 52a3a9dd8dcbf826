#include "korvel_app/database/mapping/connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>

namespace korvel::database {

namespace {

// Statements kept prepared; a connection that sees more distinct texts starts over.
constexpr std::size_t kStatementCacheLimit = 256;

// A new database file is made user-only before SQLite opens it; the journal files SQLite
// makes beside it take its permissions.
void createUserOnly(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Resets the statement when a step loop ends, however it ends. Its bindings go too: they
// point into arguments that the caller may free.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* statement) : _statement(statement) {}
  ~ResetOnExit() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* _statement;
};

}  // namespace

void Connection::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Connection::Connection(const std::string& path, bool defensive) {
  createUserOnly(path);
  // Only the worker's thread uses the connection: SQLite need not lock it on every call.
  _db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  if (defensive) {
    // A file from outside may carry views and triggers of its own: they get no functions with
    // side effects, and the schema stays read-only to ordinary statements. A connection that
    // cannot be made so is not used.
    sqlite3* handle = _db->getHandle();
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK)
      throw std::runtime_error("Cannot open the database in defensive mode");
  }
}

Connection::~Connection() {
  _statements.clear();
  _shaped.clear();
}

SQLite::Database& Connection::raw() { return *_db; }

bool Connection::inTransaction() const { return sqlite3_get_autocommit(_db->getHandle()) == 0; }

void Connection::_fail(int code) const { throw SQLite::Exception(_db->getHandle(), code); }

std::size_t Connection::ShapeHash::operator()(const StatementShape& shape) const {
  std::size_t h = std::hash<const void*>{}(shape.table);
  h = h * 31 + static_cast<std::size_t>(shape.kind);
  h = h * 31 + std::hash<std::uint64_t>{}(shape.columns);
  return shape.where.empty() ? h : h * 31 + std::hash<std::string>{}(shape.where);
}

Connection::PreparedStatement Connection::_prepare(const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(_db->getHandle(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) _fail(rc);
  if (!raw) throw std::invalid_argument("Not a statement: " + sql);
  return PreparedStatement(raw);
}

sqlite3_stmt* Connection::_prepared(const std::string& sql, const std::vector<SqlValue>& args) {
  auto it = _statements.find(sql);
  if (it == _statements.end()) {
    if (_statements.size() >= kStatementCacheLimit) _statements.clear();
    it = _statements.emplace(sql, _prepare(sql)).first;
  }
  return _bound(it->second.get(), args);
}

sqlite3_stmt* Connection::_prepared(const StatementShape& shape, const std::vector<SqlValue>& args) {
  auto it = _shaped.find(shape);
  if (it == _shaped.end()) {
    if (_shaped.size() >= kStatementCacheLimit) _shaped.clear();
    it = _shaped.emplace(shape, _prepare(statementText(shape))).first;
  }
  return _bound(it->second.get(), args);
}

sqlite3_stmt* Connection::_bound(sqlite3_stmt* statement, const std::vector<SqlValue>& args) {
  // Every run leaves its statement reset and unbound (ResetOnExit), and every parameter is
  // bound here: there is nothing to reset first.
  if (static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) != args.size())
    throw std::invalid_argument("The statement takes " + std::to_string(sqlite3_bind_parameter_count(statement)) +
                                " arguments, " + std::to_string(args.size()) + " given: " + sqlite3_sql(statement));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const SqlValue& value = args[i];
    int rc = SQLITE_OK;
    if (auto* n = std::get_if<std::int64_t>(&value)) rc = sqlite3_bind_int64(statement, index, *n);
    else if (auto* d = std::get_if<double>(&value)) rc = sqlite3_bind_double(statement, index, *d);
    else if (auto* s = std::get_if<std::string>(&value))
      rc = sqlite3_bind_text64(statement, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    else rc = sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(statement);  // none left pointing into the caller's arguments
      _fail(rc);
    }
  }
  return statement;
}

std::int64_t Connection::_run(sqlite3_stmt* statement) {
  ResetOnExit reset(statement);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) _fail(rc);
  return sqlite3_changes64(_db->getHandle());
}

std::int64_t Connection::execute(const std::string& sql, const std::vector<SqlValue>& args) {
  return _run(_prepared(sql, args));
}

std::int64_t Connection::execute(const WriteStatement& statement) {
  if (statement.likelyNew && statement.shape && statement.shape->kind == StatementKind::upsert) {
    if (const auto inserted = _insertIfFree(*statement.shape, statement.args)) return *inserted;
  }
  return _run(statement.shape ? _prepared(*statement.shape, statement.args) : _prepared(statement.sql, statement.args));
}

std::optional<std::int64_t> Connection::_insertIfFree(const StatementShape& upsert, const std::vector<SqlValue>& args) {
  StatementShape insert = upsert;
  insert.kind = StatementKind::insert;
  sqlite3_stmt* statement = _prepared(insert, args);
  ResetOnExit reset(statement);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc == SQLITE_DONE) return sqlite3_changes64(_db->getHandle());
  // A failed insert changed nothing (its statement is rolled back, the transaction goes on).
  // On a taken key, or any other constraint, the upsert decides, as it did before.
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return std::nullopt;
  _fail(rc);
}

void Connection::executeScript(const std::string& sql) { _db->exec(sql); }

void Connection::forEachRow(const std::string& sql, const std::vector<SqlValue>& args,
                            const std::function<void(const SqlRow&)>& onRow) {
  sqlite3_stmt* statement = _prepared(sql, args);
  ResetOnExit reset(statement);
  const int count = sqlite3_column_count(statement);
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names->emplace_back(sqlite3_column_name(statement, i));
  SqlRow row(names, std::vector<SqlValue>(static_cast<std::size_t>(count)));
  auto& values = row.mutableValues();
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int i = 0; i < count; ++i) {
      auto& value = values[static_cast<std::size_t>(i)];
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
          value = static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
          break;
        case SQLITE_FLOAT:
          value = sqlite3_column_double(statement, i);
          break;
        case SQLITE_NULL:
          value = std::monostate{};
          break;
        default: {
          // TEXT and BLOB: the bytes as they are.
          const void* bytes = sqlite3_column_blob(statement, i);
          const int size = sqlite3_column_bytes(statement, i);
          value = std::string(static_cast<const char*>(bytes ? bytes : ""), static_cast<std::size_t>(size));
        }
      }
    }
    onRow(row);
  }
  if (rc != SQLITE_DONE) _fail(rc);
}

std::vector<SqlRow> Connection::query(const std::string& sql, const std::vector<SqlValue>& args) {
  std::vector<SqlRow> rows;
  std::shared_ptr<const std::vector<std::string>> names;
  forEachRow(sql, args, [&](const SqlRow& row) {
    if (!names) names = std::make_shared<const std::vector<std::string>>(row.names());
    rows.emplace_back(names, row.values());
  });
  return rows;
}

Connection& WorkerState::require() {
  if (failure) std::rethrow_exception(failure);
  if (closed || !connection) throw std::runtime_error("The database is closed");
  return *connection;
}

SqlWorker::SqlWorker() : _thread([this] { _run(); }) {}

SqlWorker::~SqlWorker() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  _thread.join();
}

void SqlWorker::post(Job job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void SqlWorker::_run() {
  const StatementBuildingScope builds;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_jobs.empty()) break;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job(_state);
  }
  // The connection belongs to this thread: it is closed here, not by the destructor's thread.
  _state.connection.reset();
}

}  // namespace korvel::database
