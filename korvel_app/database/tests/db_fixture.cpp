#include "korvel_app/database/tests/db_fixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvel::database::testing {

DbTest::DbTest() = default;

DbTest::~DbTest() {
  if (_db) {
    runUntilComplete(_db->close());
    _db.reset();
  }
}

std::string DbTest::path() const { return _dir.filePath("database.sqlite").toStdString(); }

Database& DbTest::db() {
  if (!_db) {
    const std::string file = path();
    auto now = _now;
    _db = std::make_unique<Database>(databaseExecutor([file] { return file; }), [now] { return *now; });
  }
  return *_db;
}

std::vector<std::vector<std::string>> queryFile(const std::string& file, const std::string& sql,
                                                const std::vector<std::string>& args) {
  SQLite::Database connection(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  SQLite::Statement statement(connection, sql);
  for (std::size_t i = 0; i < args.size(); ++i) statement.bind(static_cast<int>(i) + 1, args[i]);
  std::vector<std::vector<std::string>> rows;
  while (statement.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < statement.getColumnCount(); ++i) {
      auto column = statement.getColumn(i);
      row.push_back(column.isNull() ? std::string("NULL") : column.getString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::vector<std::string>> DbTest::raw(const std::string& sql) const { return queryFile(path(), sql); }

std::string DbTest::rawOne(const std::string& sql) const {
  auto rows = raw(sql);
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

void DbTest::rawExec(const std::string& sql) const {
  SQLite::Database connection(path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  connection.exec(sql);
}

void DbTest::settle() {
  // The worker runs jobs in order, and a write's watchers are queued before its caller
  // resumes; one more read and a turn of the loop see them all delivered.
  await(db().customSelect("SELECT 1", {}, {}).get());
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
}

models::Profile DbTest::profile(std::int64_t id, models::ProfileType type) const {
  models::Profile p;
  p.id = id;
  p.type = type;
  p.label = "profile " + std::to_string(id);
  p.url = type == models::ProfileType::url ? "https://example.com/sub" : "";
  p.autoUpdateDuration = std::chrono::hours(24);
  return p;
}

QCoro::Task<void> DbTest::insertProfile(std::int64_t id, models::ProfileType type) {
  // Each awaited call in its own statement: GCC 12 may destroy temporaries of a co_await twice.
  auto call = db().insertOnConflictUpdate(db().profiles(), toCompanion(profile(id, type)));
  co_await std::move(call);
}

QCoro::Task<void> DbTest::insertRule(std::int64_t id, std::optional<std::int64_t> profileId, models::RuleAction action,
                                     std::string content, std::optional<std::string> target) {
  models::Rule rule{.id = id, .profileId = profileId, .ruleAction = action, .content = content, .ruleTarget = target};
  auto call = db().rulesDao().upsertRule(rule);
  co_await std::move(call);
}

std::vector<std::string> linesWith(const common::testing::LogCapture& log, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& line : log.lines())
    if (line.text.find(text) != std::string::npos) found.push_back(line.text);
  return found;
}

}  // namespace korvel::database::testing
