#pragma once

// The worker side of the mapping layer: one SQLite connection, used only by the thread of the
// SqlWorker that owns it, and that thread with its first-in, first-out job queue.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "korvel_app/database/mapping/schema.h"
#include "korvel_app/database/mapping/sql_value.h"

struct sqlite3_stmt;

namespace SQLite {
class Database;
}  // namespace SQLite

namespace korvel::database {

// One open SQLite connection. Statements are prepared once per SQL text, or per shape for the
// writes built from a declaration, and reused; every value is bound, never spliced into the text.
class Connection {
 public:
  // Opens (creating when absent, user-only) the file at `path`. Defensive mode refuses
  // writes to the schema and other internals through ordinary statements (for files that
  // come from outside).
  Connection(const std::string& path, bool defensive);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement; gives the number of rows it changed.
  std::int64_t execute(const std::string& sql, const std::vector<SqlValue>& args = {});
  std::int64_t execute(const WriteStatement& statement);
  // Runs statements without arguments, results ignored (pragmas, schema text).
  void executeScript(const std::string& sql);

  // Calls `onRow` for each result row, in order. The row object is reused between calls.
  void forEachRow(const std::string& sql, const std::vector<SqlValue>& args,
                  const std::function<void(const SqlRow&)>& onRow);
  std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& args = {});

  bool inTransaction() const;
  SQLite::Database& raw();

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using PreparedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  struct ShapeHash {
    std::size_t operator()(const StatementShape& shape) const;
  };

  PreparedStatement _prepare(const std::string& sql);
  sqlite3_stmt* _prepared(const std::string& sql, const std::vector<SqlValue>& args);
  sqlite3_stmt* _prepared(const StatementShape& shape, const std::vector<SqlValue>& args);
  sqlite3_stmt* _bound(sqlite3_stmt* statement, const std::vector<SqlValue>& args);
  std::int64_t _run(sqlite3_stmt* statement);
  // The shaped upsert's row written by a plain insert; nothing when a constraint refuses it.
  std::optional<std::int64_t> _insertIfFree(const StatementShape& upsert, const std::vector<SqlValue>& args);
  [[noreturn]] void _fail(int code) const;

  std::unique_ptr<SQLite::Database> _db;
  std::unordered_map<std::string, PreparedStatement> _statements;
  std::unordered_map<StatementShape, PreparedStatement, ShapeHash> _shaped;
};

// What the worker thread holds: the connection once opened, or why there is none.
struct WorkerState {
  std::optional<Connection> connection;
  std::exception_ptr failure;  // why the open failed
  bool closed = false;

  // The open connection; throws the open failure, or a closed-database error.
  Connection& require();
};

// A thread that runs jobs one at a time in the order they were posted. Jobs catch their own
// failures. Destroying the worker lets the queued jobs run, then joins the thread.
class SqlWorker {
 public:
  using Job = std::function<void(WorkerState&)>;

  SqlWorker();
  ~SqlWorker();
  SqlWorker(const SqlWorker&) = delete;
  SqlWorker& operator=(const SqlWorker&) = delete;

  // Thread-safe; never blocks for longer than a queue push.
  void post(Job job);

 private:
  void _run();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _jobs;
  bool _stopping = false;
  WorkerState _state;
  std::thread _thread;
};

}  // namespace korvel::database
