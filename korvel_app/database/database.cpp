#include "korvel_app/database/database.h"

#include <QDir>
#include <stdexcept>

#include "korvel_app/common/path.h"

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

}  // namespace

void Migrator::createAll() {
  for (const TableInfo* table : Database::tableInfos()) createTable(*table);
  for (const IndexInfo* index : Database::indexInfos()) createIndex(*index);
}

void Migrator::createTable(const TableInfo& table) { _connection.executeScript(createTableStatement(table)); }

void Migrator::createIndex(const IndexInfo& index) { _connection.executeScript(std::string(index.statement)); }

MigrationStrategy defaultMigrationStrategy() {
  MigrationStrategy strategy;
  strategy.onCreate = [](Migrator& m) { m.createAll(); };
  strategy.onUpgrade = [](Migrator&, int from, int to) {
    throw std::runtime_error("No upgrade of the database from schema version " + std::to_string(from) + " to " +
                             std::to_string(to));
  };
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
    : _executor(std::move(executor)),
      _now(now ? std::move(now) : WallClock([] { return DateTime::now(); })),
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
      _profilesDao(*this),
      _scriptsDao(*this),
      _rulesDao(*this),
      _proxyGroupsDao(*this),
      _iconRecordsDao(*this, IconRecordsDao::kMaxRecords),
      _iconSetsDao(*this),
      _clashProvidersDao(*this),
      _customProxiesDao(*this),
      _proxyDialersDao(*this),
      _ipQualitiesDao(*this),
      _mitmModulesDao(*this) {}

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

DateTime Database::now() const { return _now(); }

QCoro::Task<void> Database::customStatement(std::string sql, std::vector<SqlValue> args) {
  auto call = _executor->write(WriteStatement{std::move(sql), std::move(args), {}});
  co_await std::move(call);
}

Selectable<SqlRow> Database::customSelect(std::string sql, std::vector<SqlValue> args,
                                          std::vector<std::string> readsFrom) const {
  return selectRows<SqlRow>(SelectQuery{std::move(sql), std::move(args), std::move(readsFrom)},
                            [](const SqlRow& row) {
                              // The worker reuses its row object; each result row gets its own copy.
                              return SqlRow(std::make_shared<const std::vector<std::string>>(row.names()),
                                            row.values());
                            },
                            "rows");
}

QCoro::Task<void> Database::batch(std::function<void(Batch&)> body) {
  Batch batch;
  body(batch);
  auto call = _executor->batch(batch.take());
  co_await std::move(call);
}

QCoro::Task<void> Database::close() { return _executor->close(); }

std::vector<SqlValue> sqlValuesOf(const std::vector<std::int64_t>& ids) {
  return std::vector<SqlValue>(ids.begin(), ids.end());
}

std::vector<SqlValue> sqlValuesOf(const std::vector<std::string>& texts) {
  return std::vector<SqlValue>(texts.begin(), texts.end());
}

QString databasePath() {
  const auto& dir = common::appPath().dataDirPath();
  if (!dir.ok()) throw std::runtime_error("No data directory for the database: " + dir.error().toString());
  return QDir(dir.value()).filePath(QStringLiteral("database.sqlite"));
}

Database& database() {
  static Database instance(databaseExecutor([] { return databasePath().toStdString(); }));
  return instance;
}

}  // namespace korvel::database
