#pragma once

// The local database: the tables of profiles and of the application's resources in one
// SQLite file ("database.sqlite" in the data directory), at schema version 23. One Database
// serves the process (`database()`); its connection lives in a worker thread that the first
// statement opens. Records cross this boundary, never rows: the data access objects read and
// write Profile, Rule, ProxyGroup and the other records. This header puts the whole together;
// a data access object needs only access.h and its own tables.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/database/access.h"
#include "korvel_app/database/clash_providers.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/dialers.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/icons.h"
#include "korvel_app/database/ip_qualities.h"
#include "korvel_app/database/mapping/connection.h"
#include "korvel_app/database/mapping/schema.h"
#include "korvel_app/database/mitm_modules.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/database/scripts.h"

namespace korvel::database {

// Schema changes while a file is opened, run on the worker inside one transaction. Table and
// column names come from the declarations (or the ladder's own constants for legacy ones) and
// are quoted; no text from outside is put into a statement.
class Migrator {
 public:
  // Column name to the SQL expression that fills it, evaluated on the old row.
  using Transformers = std::map<std::string, std::string, std::less<>>;

  explicit Migrator(Connection& connection) : _connection(connection) {}

  // Every table and index of the database, in registry order.
  void createAll();
  void createTable(const TableInfo& table);
  void createIndex(const IndexInfo& index);
  Connection& connection() { return _connection; }

  // The names of the table's columns as the file holds them; empty when it has no such table.
  std::set<std::string> columnNamesOf(std::string_view table);
  std::set<std::string> columnNamesOf(const TableInfo& table) { return columnNamesOf(table.name); }
  // Creates the table as declared when the file has none; tells whether it did.
  bool createTableIfMissing(const TableInfo& table);
  // Adds the declared column, default and constraint included, when the table lacks it.
  void addColumnIfMissing(const TableInfo& table, std::string_view column);
  // Renames a column of the table to the declared column `to`.
  void renameColumn(const TableInfo& table, std::string_view from, std::string_view to);
  // Runs the index's statement when the file has no index of that name; tells whether it did.
  bool createIndexIfMissing(const IndexInfo& index);

  // Brings the table to its declaration: a declared copy is filled from the old rows in one
  // INSERT ... SELECT (a column takes its transformer, is left to its default when listed as
  // new, else copies the old column of its name), the old table is dropped, the copy takes its
  // name without rewriting what other tables refer to, and the indexes and triggers stored for
  // the old table are made again. Old columns that are not declared any more are gone. A
  // declared column that is neither transformed, new nor in the old table fails the rebuild.
  // Foreign keys, when enforced, are off for its duration; they cannot be switched inside a
  // transaction, so there the rebuild refuses to run rather than let the drop cascade.
  void rebuildTable(const TableInfo& table, const Transformers& transformers = {},
                    const std::vector<std::string>& newColumns = {});

 private:
  Connection& _connection;
};

// What opening does with a new file, an older one, and before the file is handed out.
struct MigrationStrategy {
  std::function<void(Migrator&)> onCreate;
  std::function<void(Migrator&, int from, int to)> onUpgrade;
  std::function<void(Connection&)> beforeOpen;
};

// New files get every entity; files of an older version go up the upgrade ladder
// (migrations.h); foreign keys are switched on before the file is handed out.
MigrationStrategy defaultMigrationStrategy();

// Run on the worker right after the file opens: the busy timeout, WAL, creation or upgrade
// (one transaction, which also stores the version), then `beforeOpen`.
void openSchema(Connection& connection, const MigrationStrategy& strategy, int schemaVersion);

// An executor over the file at `path` (resolved at the first statement) that opens it as
// above.
std::shared_ptr<QueryExecutor> databaseExecutor(std::function<std::string()> path,
                                                MigrationStrategy strategy = defaultMigrationStrategy(),
                                                bool defensive = false);

// The lists of a restore beyond the first six, and whether the restored lists replace the
// tables (override) or join them (merge).
struct RestoreOptions {
  List<models::CustomProxy> customProxies;
  List<models::ProxyDialer> proxyDialers;
  List<models::MitmModule> mitmModules;
  bool isOverride = false;
};

class Database : public DatabaseAccess {
 public:
  static constexpr int kSchemaVersion = 23;

  // `now` is the current local time for the writers that stamp or expire rows.
  explicit Database(std::shared_ptr<QueryExecutor> executor, WallClock now = {});
  ~Database() override;

  // ---- registry, in creation order ----
  const ProfilesTable& profiles() const { return _profiles; }
  const ScriptsTable& scripts() const { return _scripts; }
  const RulesTable& rules() const { return _rules; }
  const DisabledRulesTable& disabledRules() const { return _disabledRules; }
  const ProxyGroupsTable& proxyGroups() const { return _proxyGroups; }
  const IconRecordsTable& iconRecords() const { return _iconRecords; }
  const IconSetsTable& iconSets() const { return _iconSets; }
  const ClashProvidersTable& clashProviders() const { return _clashProviders; }
  const CustomProxiesTable& customProxies() const { return _customProxies; }
  const ProxyDialersTable& proxyDialers() const { return _proxyDialers; }
  const IpQualitiesTable& ipQualities() const { return _ipQualities; }
  const MitmModulesTable& mitmModules() const { return _mitmModules; }

  static const IndexInfo& idxRuleTarget();
  static const IndexInfo& idxRulesProfileOrder();
  static const IndexInfo& idxProxyGroupsProfileOrder();
  static const IndexInfo& lastAccessedUrl();

  static const std::vector<const TableInfo*>& tableInfos();
  static const std::vector<const IndexInfo*>& indexInfos();
  // (parent, child): a delete on the parent counts as a delete on the child too.
  static const std::vector<std::pair<std::string, std::string>>& deletePropagation();

  ProfilesDao& profilesDao() { return _profilesDao; }
  ScriptsDao& scriptsDao() { return _scriptsDao; }
  RulesDao& rulesDao() { return _rulesDao; }
  ProxyGroupsDao& proxyGroupsDao() { return _proxyGroupsDao; }
  IconRecordsDao& iconRecordsDao() { return _iconRecordsDao; }
  IconSetsDao& iconSetsDao() { return _iconSetsDao; }
  ClashProvidersDao& clashProvidersDao() { return _clashProvidersDao; }
  CustomProxiesDao& customProxiesDao() { return _customProxiesDao; }
  ProxyDialersDao& proxyDialersDao() { return _proxyDialersDao; }
  IpQualitiesDao& ipQualitiesDao() { return _ipQualitiesDao; }
  MitmModulesDao& mitmModulesDao() { return _mitmModulesDao; }

  // Writes restored records in one transaction; a failure leaves every table as it was. In
  // merge mode empty lists write nothing; in override mode they empty their tables. Merged
  // rules and groups are ordered after the existing ones.
  QCoro::Task<void> restore(List<models::Profile> profiles, List<models::Script> scripts, List<models::Rule> rules,
                            List<models::DisabledRule> disabledRules, List<models::ProxyGroup> proxyGroups,
                            List<models::ClashProvider> clashProviders, RestoreOptions options = {});

 private:
  ProfilesTable _profiles;
  ScriptsTable _scripts;
  RulesTable _rules;
  DisabledRulesTable _disabledRules;
  ProxyGroupsTable _proxyGroups;
  IconRecordsTable _iconRecords;
  IconSetsTable _iconSets;
  ClashProvidersTable _clashProviders;
  CustomProxiesTable _customProxies;
  ProxyDialersTable _proxyDialers;
  IpQualitiesTable _ipQualities;
  MitmModulesTable _mitmModules;

  ProfilesDao _profilesDao;
  ScriptsDao _scriptsDao;
  RulesDao _rulesDao;
  ProxyGroupsDao _proxyGroupsDao;
  IconRecordsDao _iconRecordsDao;
  IconSetsDao _iconSetsDao;
  ClashProvidersDao _clashProvidersDao;
  CustomProxiesDao _customProxiesDao;
  ProxyDialersDao _proxyDialersDao;
  IpQualitiesDao _ipQualitiesDao;
  MitmModulesDao _mitmModulesDao;
};

// "database.sqlite" in the application data directory; throws when there is none.
QString databasePath();

// The process-wide database, made on first use (on the event loop) and kept; nothing is
// opened before its first statement.
Database& database();

}  // namespace korvel::database
