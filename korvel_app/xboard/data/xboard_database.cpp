#include "korvel_app/xboard/data/xboard_database.h"

#include <utility>

#include "korvel_app/database/database.h"
#include "korvel_app/database/xboard_index.h"
#include "korvel_app/xboard/services/profile_mutation_queue.h"

namespace korvel::xboard {

ProfileMutationQueue::Key ProfileMutationQueue::_key(std::string owner) {
  return {std::string(database::kXboardFlavorId), std::move(owner)};
}

void createOwnershipGuards(database::Connection& connection) {
  connection.executeScript(
      "DROP TRIGGER IF EXISTS xboard_index_owner_insert;"
      "DROP TRIGGER IF EXISTS xboard_index_owner_update;"
      "CREATE TRIGGER xboard_index_owner_insert BEFORE INSERT ON xboard_profile_index_v1 "
      "WHEN EXISTS (SELECT 1 FROM xboard_profile_index_v1 WHERE "
      "(profile_id = NEW.profile_id AND (flavor_id IS NOT NEW.flavor_id OR user_id_hash IS NOT NEW.user_id_hash)) OR "
      "(profile_id IS NOT NEW.profile_id AND flavor_id = NEW.flavor_id AND user_id_hash = NEW.user_id_hash)) "
      "BEGIN SELECT RAISE(ABORT, 'Profile ownership conflict'); END;"
      "CREATE TRIGGER xboard_index_owner_update BEFORE UPDATE ON xboard_profile_index_v1 "
      "WHEN NEW.profile_id IS NOT OLD.profile_id OR NEW.flavor_id IS NOT OLD.flavor_id OR "
      "NEW.user_id_hash IS NOT OLD.user_id_hash "
      "BEGIN SELECT RAISE(ABORT, 'Profile ownership is immutable'); END;");
}

namespace {

database::MigrationStrategy indexMigration() {
  database::MigrationStrategy strategy;
  // openSchema runs both inside one transaction with the new version.
  strategy.onCreate = [](database::Migrator& m) {
    m.createTable(database::xboardProfileIndexV1Info());
    createOwnershipGuards(m.connection());
  };
  strategy.onUpgrade = [](database::Migrator& m, int from, int) {
    if (from < 2) createOwnershipGuards(m.connection());
  };
  return strategy;
}

}  // namespace

XboardDatabase::XboardDatabase(std::function<std::string()> dataDirPath) {
  database::QueryExecutor::Options options;
  options.path = [dataDirPath = std::move(dataDirPath)] { return dataDirPath() + "/" + kXboardIndexFile; };
  options.onOpen = [](database::Connection& c) { database::openSchema(c, indexMigration(), kSchemaVersion); };
  _executor = database::QueryExecutor::create(std::move(options));
}

XboardDatabase::~XboardDatabase() = default;

QCoro::Task<std::vector<std::int64_t>> XboardDatabase::profileIdsFor(std::string owner) {
  auto read = _executor->select(database::SelectQuery{
      "SELECT profile_id FROM xboard_profile_index_v1 WHERE flavor_id = ? AND user_id_hash = ? ORDER BY profile_id ASC",
      {std::string(database::kXboardFlavorId), std::move(owner)},
      {"xboard_profile_index_v1"}});
  const auto rows = co_await std::move(read);
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.readInt("profile_id"));
  co_return ids;
}

QCoro::Task<void> XboardDatabase::insertProfileIndex(std::int64_t profileId, std::string owner) {
  auto write = database::insertProfileIndex(_executor, profileId, std::move(owner));
  co_await std::move(write);
}

QCoro::Task<void> XboardDatabase::deleteProfileIndex(std::int64_t profileId) {
  auto write = database::deleteProfileIndex(_executor, profileId);
  co_await std::move(write);
}

QCoro::Task<void> XboardDatabase::close() {
  auto closing = _executor->close();
  co_await std::move(closing);
}

}  // namespace korvel::xboard
