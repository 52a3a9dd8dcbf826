#include "korvel_app/database/database.h"

#include <QDir>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/path.h"
#include "korvel_app/database/migrations.h"

namespace korvel::database {

namespace {

constexpr IndexInfo kIdxRuleTarget{"idx_rule_target", "rules", "CREATE INDEX idx_rule_target ON rules (rule_target)"};
constexpr IndexInfo kIdxRulesProfileOrder{"idx_rules_profile_order", "rules",
                                          "CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")"};
constexpr IndexInfo kIdxProxyGroupsProfileOrder{
    "idx_proxy_groups_profile_order", "proxy_groups",
    "CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")"};
constexpr IndexInfo kLastAccessedUrl{"last_accessed_url", "icon_records",
                                     "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"};

std::int64_t storedVersion(Connection& connection) {
  const auto rows = connection.query("PRAGMA user_version");
  return rows.empty() ? 0 : rows.front().readInt("user_version");
}

bool pragmaIsOn(Connection& connection, const std::string& pragma) {
  const auto rows = connection.query("PRAGMA " + pragma);
  return !rows.empty() && rows.front().readInt(pragma) != 0;
}

const ColumnInfo& declaredColumn(const TableInfo& table, std::string_view name) {
  const ColumnInfo* column = findColumn(table, name);
  if (!column)
    throw std::invalid_argument("The table " + std::string(table.name) + " declares no column " + std::string(name));
  return *column;
}

// Sets a connection switch for the life of the object and puts back what it was.
class PragmaSwitch {
 public:
  PragmaSwitch(Connection& connection, std::string pragma, bool on) : _connection(connection), _pragma(std::move(pragma)) {
    if (pragmaIsOn(connection, _pragma) == on) return;
    connection.executeScript("PRAGMA " + _pragma + (on ? " = ON" : " = OFF"));
    _restore = on ? " = OFF" : " = ON";
  }
  ~PragmaSwitch() {
    if (_restore.empty()) return;
    try {
      _connection.executeScript("PRAGMA " + _pragma + _restore);
    } catch (...) {
      // The connection is unusable then; its next statement reports it.
    }
  }
  PragmaSwitch(const PragmaSwitch&) = delete;
  PragmaSwitch& operator=(const PragmaSwitch&) = delete;

 private:
  Connection& _connection;
  std::string _pragma;
  std::string _restore;
};

// A rebuild is whole or not at all, also outside the transaction of an open.
class Savepoint {
 public:
  explicit Savepoint(Connection& connection) : _connection(connection) {
    connection.executeScript("SAVEPOINT table_rebuild");
  }
  ~Savepoint() {
    if (_released) return;
    try {
      _connection.executeScript("ROLLBACK TO table_rebuild");
      _connection.executeScript("RELEASE table_rebuild");
    } catch (...) {
      // As above.
    }
  }
  void release() {
    _connection.executeScript("RELEASE table_rebuild");
    _released = true;
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

 private:
  Connection& _connection;
  bool _released = false;
};

bool startsWithCreate(const std::string& sql) {
  static constexpr std::string_view kCreate = "create";
  const auto start = std::find_if_not(sql.begin(), sql.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  if (static_cast<std::size_t>(sql.end() - start) <= kCreate.size()) return false;
  const bool keyword = std::equal(kCreate.begin(), kCreate.end(), start, [](char a, char b) {
    return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
  });
  return keyword && std::isspace(static_cast<unsigned char>(start[kCreate.size()])) != 0;
}

}  // namespace

void Migrator::createAll() {
  for (const TableInfo* table : Database::tableInfos()) createTable(*table);
  for (const IndexInfo* index : Database::indexInfos()) createIndex(*index);
}

void Migrator::createTable(const TableInfo& table) { _connection.executeScript(createTableStatement(table)); }

void Migrator::createIndex(const IndexInfo& index) { _connection.executeScript(std::string(index.statement)); }

std::set<std::string> Migrator::columnNamesOf(std::string_view table) {
  std::set<std::string> names;
  _connection.forEachRow("SELECT name FROM pragma_table_info(?)", {std::string(table)},
                         [&](const SqlRow& row) { names.insert(row.readText("name")); });
  return names;
}

bool Migrator::createTableIfMissing(const TableInfo& table) {
  if (!columnNamesOf(table).empty()) return false;
  createTable(table);
  return true;
}

void Migrator::addColumnIfMissing(const TableInfo& table, std::string_view column) {
  const ColumnInfo& declared = declaredColumn(table, column);
  if (columnNamesOf(table).count(std::string(column)) > 0) return;
  _connection.execute("ALTER TABLE " + quoteIdentifier(table.name) + " ADD COLUMN " + columnDefinition(declared));
}

void Migrator::renameColumn(const TableInfo& table, std::string_view from, std::string_view to) {
  (void)declaredColumn(table, to);
  _connection.execute("ALTER TABLE " + quoteIdentifier(table.name) + " RENAME COLUMN " + quoteIdentifier(from) +
                      " TO " + quoteIdentifier(to));
}

bool Migrator::createIndexIfMissing(const IndexInfo& index) {
  const auto found =
      _connection.query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", {std::string(index.name)});
  if (!found.empty()) return false;
  createIndex(index);
  return true;
}

void Migrator::rebuildTable(const TableInfo& table, const Transformers& transformers,
                            const std::vector<std::string>& newColumns) {
  const std::string name(table.name);
  for (const auto& [column, expression] : transformers) (void)declaredColumn(table, column);
  for (const auto& column : newColumns) (void)declaredColumn(table, column);

  const std::set<std::string> oldColumns = columnNamesOf(table);
  if (oldColumns.empty()) throw std::runtime_error("There is no table " + name + " to rebuild");

  std::string targets;
  std::string sources;
  for (const ColumnInfo& column : table.columns) {
    const std::string columnName(column.name);
    const auto transformer = transformers.find(columnName);
    std::string source;
    if (transformer != transformers.end()) {
      source = "(" + transformer->second + ")";
    } else if (std::find(newColumns.begin(), newColumns.end(), columnName) != newColumns.end()) {
      continue;
    } else if (oldColumns.count(columnName) == 0) {
      // Checked here: SQLite would read an unknown quoted name as a text literal and copy it.
      throw std::runtime_error("Cannot rebuild " + name + ": the old table has no column " + columnName);
    } else {
      source = quoteIdentifier(column.name);
    }
    if (!targets.empty()) {
      targets += ", ";
      sources += ", ";
    }
    targets += quoteIdentifier(column.name);
    sources += source;
  }

  const std::string copyName = "tmp_for_copy_" + name;
  if (!columnNamesOf(copyName).empty())
    throw std::runtime_error("Cannot rebuild " + name + ": the file already holds a table " + copyName);

  // The file's own index and trigger statements, to be made again after the drop.
  std::vector<std::string> stored;
  _connection.forEachRow(
      "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL "
      "ORDER BY rowid",
      {name}, [&](const SqlRow& row) { stored.push_back(row.readText("sql")); });

  // With enforcement on, the drop would delete the children of every row; SQLite ignores the
  // switch inside a transaction, so there the rebuild refuses instead.
  if (pragmaIsOn(_connection, "foreign_keys") && _connection.inTransaction())
    throw std::logic_error("A table cannot be rebuilt inside a transaction while foreign keys are enforced");
  PragmaSwitch foreignKeysOff(_connection, "foreign_keys", false);
  Savepoint savepoint(_connection);
  createTable(TableInfo{copyName, table.columns, table.primaryKey});
  if (!targets.empty())
    _connection.execute("INSERT INTO " + quoteIdentifier(copyName) + " (" + targets + ") SELECT " + sources +
                        " FROM " + quoteIdentifier(name));
  _connection.execute("DROP TABLE " + quoteIdentifier(name));
  {
    // Renames that leave other tables' references, views and triggers as written.
    PragmaSwitch legacy(_connection, "legacy_alter_table", true);
    _connection.execute("ALTER TABLE " + quoteIdentifier(copyName) + " RENAME TO " + quoteIdentifier(name));
  }
  for (const std::string& sql : stored) {
    // A file from outside could append statements to a stored text; execute() prepares only
    // the first one, and that one must be the CREATE the schema holds.
    if (!startsWithCreate(sql)) throw std::runtime_error("Unexpected stored schema statement for " + name);
    _connection.execute(sql);
  }
  savepoint.release();
}

MigrationStrategy defaultMigrationStrategy() {
  MigrationStrategy strategy;
  strategy.onCreate = [](Migrator& m) { m.createAll(); };
  strategy.onUpgrade = [](Migrator& m, int from, int to) { upgradeSchema(m, from, to); };
  strategy.beforeOpen = [](Connection& c) { c.executeScript("PRAGMA foreign_keys = ON"); };
  return strategy;
}

void openSchema(Connection& connection, const MigrationStrategy& strategy, int schemaVersion) {
  connection.executeScript("PRAGMA busy_timeout = 1000");
  connection.executeScript("PRAGMA journal_mode = WAL");
  const std::int64_t stored = storedVersion(connection);
  if (stored != schemaVersion) {
    // Creation or upgrade and the new version commit together, or not at all.
    connection.executeScript("BEGIN");
    try {
      Migrator migrator(connection);
      if (stored == 0) {
        if (strategy.onCreate) strategy.onCreate(migrator);
      } else if (stored < schemaVersion) {
        if (!strategy.onUpgrade) throw std::runtime_error("No upgrade of the database is known");
        strategy.onUpgrade(migrator, static_cast<int>(stored), schemaVersion);
      }
      connection.executeScript("PRAGMA user_version = " + std::to_string(schemaVersion));
      connection.executeScript("COMMIT");
    } catch (...) {
      if (connection.inTransaction()) connection.executeScript("ROLLBACK");
      throw;
    }
  }
  if (strategy.beforeOpen) strategy.beforeOpen(connection);
}

std::shared_ptr<QueryExecutor> databaseExecutor(std::function<std::string()> path, MigrationStrategy strategy,
                                                bool defensive) {
  QueryExecutor::Options options;
  options.path = std::move(path);
  options.onOpen = [strategy = std::move(strategy)](Connection& c) {
    openSchema(c, strategy, Database::kSchemaVersion);
  };
  options.defensive = defensive;
  options.deletePropagation = Database::deletePropagation();
  return QueryExecutor::create(std::move(options));
}

Database::Database(std::shared_ptr<QueryExecutor> executor, WallClock now)
    : DatabaseAccess(std::move(executor), std::move(now)),
      _profiles(this),
      _scripts(this),
      _rules(this),
      _disabledRules(this),
      _proxyGroups(this),
      _iconRecords(this),
      _iconSets(this),
      _clashProviders(this),
      _customProxies(this),
      _proxyDialers(this),
      _ipQualities(this),
      _mitmModules(this),
      _profilesDao(*this, _profiles),
      _scriptsDao(*this, _scripts),
      _rulesDao(*this, _rules, _disabledRules),
      _proxyGroupsDao(*this, _proxyGroups),
      _iconRecordsDao(*this, _iconRecords, IconRecordsDao::kMaxRecords),
      _iconSetsDao(*this, _iconSets),
      _clashProvidersDao(*this, _clashProviders),
      _customProxiesDao(*this, _customProxies),
      _proxyDialersDao(*this, _proxyDialers),
      _ipQualitiesDao(*this, _ipQualities),
      _mitmModulesDao(*this, _mitmModules) {}

Database::~Database() = default;

const IndexInfo& Database::idxRuleTarget() { return kIdxRuleTarget; }
const IndexInfo& Database::idxRulesProfileOrder() { return kIdxRulesProfileOrder; }
const IndexInfo& Database::idxProxyGroupsProfileOrder() { return kIdxProxyGroupsProfileOrder; }
const IndexInfo& Database::lastAccessedUrl() { return kLastAccessedUrl; }

const std::vector<const TableInfo*>& Database::tableInfos() {
  static const std::vector<const TableInfo*> tables = {
      &profilesInfo(),       &scriptsInfo(),        &rulesInfo(),         &disabledRulesInfo(),
      &proxyGroupsInfo(),    &iconRecordsInfo(),    &iconSetsInfo(),      &clashProvidersInfo(),
      &customProxiesInfo(),  &proxyDialersInfo(),   &ipQualitiesInfo(),   &mitmModulesInfo()};
  return tables;
}

const std::vector<const IndexInfo*>& Database::indexInfos() {
  static const std::vector<const IndexInfo*> indexes = {&kIdxRuleTarget, &kIdxRulesProfileOrder,
                                                        &kIdxProxyGroupsProfileOrder, &kLastAccessedUrl};
  return indexes;
}

const std::vector<std::pair<std::string, std::string>>& Database::deletePropagation() {
  static const std::vector<std::pair<std::string, std::string>> rules = {
      {"profiles", "rules"},       {"profiles", "disabled_rules"},  {"rules", "disabled_rules"},
      {"profiles", "proxy_groups"}, {"profiles", "proxy_dialers"}, {"custom_proxies", "proxy_dialers"}};
  return rules;
}

QString databasePath() {
  const auto& dir = common::appPath().dataDirPath();
  if (!dir.ok()) throw std::runtime_error("No data directory for the database: " + dir.error().toString());
  return QDir(dir.value()).filePath(QStringLiteral("database.sqlite"));
}

Database& database() {
  static Database& instance = [] () -> Database& {
    static Database made(databaseExecutor([] { return databasePath().toStdString(); }));
    // The data reset closes the file before deleting it.
    common::setDatabaseCloser([] { return made.close(); });
    return made;
  }();
  return instance;
}

}  // namespace korvel::database
