#pragma once

// The scripts table: override scripts (their text lives in files named by id).

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/resources.h"

namespace korvel::database {

class DatabaseAccess;

struct RawScript {
  std::int64_t id = 0;
  std::string label;
  DateTime lastUpdateTime;
  std::optional<std::string> url;
  std::optional<std::int64_t> order;
  KORVEL_ROW_RECORD(RawScript, id, label, lastUpdateTime, url, order)
};

struct ScriptsCompanion {
  Value<std::int64_t> id;
  Value<std::string> label;
  Value<DateTime> lastUpdateTime;
  Value<std::optional<std::string>> url;
  Value<std::optional<std::int64_t>> order;
  KORVEL_RECORD(ScriptsCompanion, id, label, lastUpdateTime, url, order)

  static ScriptsCompanion insert(std::string label, DateTime lastUpdateTime);
};

const TableInfo& scriptsInfo();
using ScriptsTable = Table<RowTraits<RawScript, ScriptsCompanion, &scriptsInfo>>;

models::Script toScript(const RawScript& row);
ScriptsCompanion toCompanion(const models::Script& script, std::optional<std::int64_t> order = std::nullopt);

class ScriptsDao {
 public:
  ScriptsDao(DatabaseAccess& db, const ScriptsTable& scripts) : _db(db), _scripts(scripts) {}

  Selectable<models::Script> selectAll() const;
  Selectable<models::Script> scriptById(std::int64_t id) const;
  Selectable<std::int64_t> allIds() const;
  void putAll(Batch& batch, const List<models::Script>& scripts) const;
  // An empty list deletes every script.
  void replaceAll(Batch& batch, const List<models::Script>& scripts) const;

 private:
  DatabaseAccess& _db;
  ScriptsTable _scripts;
};

}  // namespace korvel::database
