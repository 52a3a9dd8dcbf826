#include "korvel_app/database/scripts.h"

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawScript)
KORVEL_RECORD_IMPL(ScriptsCompanion)

namespace {

constexpr ColumnInfo kScriptsColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"label", "label", SqlType::text, false},
    {"last_update_time", "lastUpdateTime", SqlType::integer, false},
    {"url", "url", SqlType::text, true},
    {"order", "order", SqlType::integer, true},
};
constexpr std::string_view kScriptsKey[] = {"id"};
constexpr TableInfo kScriptsTable{"scripts", kScriptsColumns, kScriptsKey};

}  // namespace

const TableInfo& scriptsInfo() { return kScriptsTable; }

ScriptsCompanion ScriptsCompanion::insert(std::string label, DateTime lastUpdateTime) {
  ScriptsCompanion c;
  c.label = std::move(label);
  c.lastUpdateTime = lastUpdateTime;
  return c;
}

models::Script toScript(const RawScript& row) {
  return models::Script{
      .id = row.id, .label = row.label, .lastUpdateTime = row.lastUpdateTime, .url = row.url, .order = row.order};
}

ScriptsCompanion toCompanion(const models::Script& script, std::optional<std::int64_t> order) {
  ScriptsCompanion c = ScriptsCompanion::insert(script.label, script.lastUpdateTime);
  c.id = script.id;
  c.url = script.url;
  c.order = order ? order : script.order;
  return c;
}

Selectable<models::Script> ScriptsDao::selectAll() const {
  return _db.selectReadable<ScriptsTable, models::Script>(_scripts, &toScript, std::nullopt,
                                                          {{"order", false, true}, {"id"}}, "ScriptsDao.selectAll");
}

Selectable<models::Script> ScriptsDao::scriptById(std::int64_t id) const {
  return _db.selectReadable<ScriptsTable, models::Script>(_scripts, &toScript, columnEquals("id", id), {},
                                                          "ScriptsDao.selectAll");
}

Selectable<std::int64_t> ScriptsDao::allIds() const {
  return _db.selectRows<std::int64_t>(selectStatement(scriptsInfo(), std::nullopt, {}, std::nullopt, {"id"}),
                                      [](const SqlRow& row) { return row.readInt("id"); }, "ScriptsDao.ids");
}

void ScriptsDao::putAll(Batch& batch, const List<models::Script>& scripts) const {
  for (const auto& script : scripts) batch.insertOnConflictUpdate(_scripts, toCompanion(script));
}

void ScriptsDao::replaceAll(Batch& batch, const List<models::Script>& scripts) const {
  std::vector<ScriptsCompanion> rows;
  std::vector<std::int64_t> ids;
  for (const auto& script : scripts) {
    rows.push_back(toCompanion(script));
    ids.push_back(script.id);
  }
  syncRows(columnNotIn("id", sqlValuesOf(ids)), rows, batch, _scripts);
}

}  // namespace korvel::database
