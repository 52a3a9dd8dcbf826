#pragma once

// The mitm_modules table: traffic-inspection modules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/resources.h"

namespace korvel::database {

class DatabaseAccess;

struct RawMitmModule {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::optional<std::string> url;
  bool enabled = true;
  std::optional<std::int64_t> order;
  Map<std::string, std::string> arguments;
  Map<std::string, std::string> resources;
  std::optional<std::string> system;
  std::int64_t scripts = 0;
  DateTime lastUpdateTime;
  KORVEL_ROW_RECORD(RawMitmModule, id, name, description, url, enabled, order, arguments, resources, system, scripts,
                    lastUpdateTime)
};

struct MitmModulesCompanion {
  Value<std::int64_t> id;
  Value<std::string> name;
  Value<std::string> description;
  Value<std::optional<std::string>> url;
  Value<bool> enabled;
  Value<std::optional<std::int64_t>> order;
  Value<Map<std::string, std::string>> arguments;
  Value<Map<std::string, std::string>> resources;
  Value<std::optional<std::string>> system;
  Value<std::int64_t> scripts;
  Value<DateTime> lastUpdateTime;
  KORVEL_RECORD(MitmModulesCompanion, id, name, description, url, enabled, order, arguments, resources, system,
                scripts, lastUpdateTime)

  static MitmModulesCompanion insert(std::string name, DateTime lastUpdateTime);
};

const TableInfo& mitmModulesInfo();
using MitmModulesTable = Table<RowTraits<RawMitmModule, MitmModulesCompanion, &mitmModulesInfo>>;

models::MitmModule toMitmModule(const RawMitmModule& row);
MitmModulesCompanion toCompanion(const models::MitmModule& module, std::optional<std::int64_t> order = std::nullopt);

class MitmModulesDao {
 public:
  MitmModulesDao(DatabaseAccess& db, const MitmModulesTable& mitmModules) : _db(db), _mitmModules(mitmModules) {}

  Selectable<models::MitmModule> selectAll() const;
  QCoro::Task<void> upsertAll(std::vector<MitmModulesCompanion> companions) const;
  void putAll(Batch& batch, const List<models::MitmModule>& modules) const;
  // An empty list deletes every module.
  void replaceAll(Batch& batch, const List<models::MitmModule>& modules) const;

 private:
  DatabaseAccess& _db;
  MitmModulesTable _mitmModules;
};

}  // namespace korvel::database
