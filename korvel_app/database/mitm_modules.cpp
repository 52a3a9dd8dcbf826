#include "korvel_app/database/mitm_modules.h"

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawMitmModule)
KORVEL_RECORD_IMPL(MitmModulesCompanion)

namespace {

constexpr ColumnInfo kMitmModulesColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"name", "name", SqlType::text, false},
    {"description", "description", SqlType::text, false, "''"},
    {"url", "url", SqlType::text, true},
    {"enabled", "enabled", SqlType::integer, false, "1", "CHECK (\"enabled\" IN (0, 1))"},
    {"order", "order", SqlType::integer, true},
    {"arguments", "arguments", SqlType::text, false, "'{}'", {}, true},
    {"resources", "resources", SqlType::text, false, "'{}'", {}, true},
    {"system", "system", SqlType::text, true},
    {"scripts", "scripts", SqlType::integer, false, "0"},
    {"last_update_time", "lastUpdateTime", SqlType::integer, false},
};
constexpr std::string_view kMitmModulesKey[] = {"id"};
constexpr TableInfo kMitmModulesTable{"mitm_modules", kMitmModulesColumns, kMitmModulesKey};

}  // namespace

const TableInfo& mitmModulesInfo() { return kMitmModulesTable; }

MitmModulesCompanion MitmModulesCompanion::insert(std::string name, DateTime lastUpdateTime) {
  MitmModulesCompanion c;
  c.name = std::move(name);
  c.lastUpdateTime = lastUpdateTime;
  return c;
}

models::MitmModule toMitmModule(const RawMitmModule& row) {
  return models::MitmModule{.id = row.id,
                            .name = row.name,
                            .description = row.description,
                            .url = row.url,
                            .enabled = row.enabled,
                            .order = row.order,
                            .arguments = row.arguments,
                            .resources = row.resources,
                            .system = row.system,
                            .scripts = row.scripts,
                            .lastUpdateTime = row.lastUpdateTime};
}

MitmModulesCompanion toCompanion(const models::MitmModule& module, std::optional<std::int64_t> order) {
  MitmModulesCompanion c = MitmModulesCompanion::insert(module.name, module.lastUpdateTime);
  c.id = module.id;
  c.description = module.description;
  c.url = module.url;
  c.enabled = module.enabled;
  c.order = order ? order : module.order;
  c.arguments = module.arguments;
  c.resources = module.resources;
  c.system = module.system;
  c.scripts = module.scripts;
  return c;
}

Selectable<models::MitmModule> MitmModulesDao::selectAll() const {
  return _db.selectReadable<MitmModulesTable, models::MitmModule>(
      _mitmModules, &toMitmModule, std::nullopt, {{"order", false, true}, {"id"}}, "MitmModulesDao.selectAll");
}

QCoro::Task<void> MitmModulesDao::upsertAll(std::vector<MitmModulesCompanion> companions) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    for (const auto& companion : companions) batch.insertOnConflictUpdate(_mitmModules, companion);
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

void MitmModulesDao::putAll(Batch& batch, const List<models::MitmModule>& modules) const {
  for (const auto& module : modules) batch.insertOnConflictUpdate(_mitmModules, toCompanion(module));
}

void MitmModulesDao::replaceAll(Batch& batch, const List<models::MitmModule>& modules) const {
  std::vector<MitmModulesCompanion> rows;
  std::vector<std::int64_t> ids;
  for (const auto& module : modules) {
    rows.push_back(toCompanion(module));
    ids.push_back(module.id);
  }
  syncRows(columnNotIn("id", sqlValuesOf(ids)), rows, batch, _mitmModules);
}

}  // namespace korvel::database
