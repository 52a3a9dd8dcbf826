#include "korvel_app/database/custom_proxies.h"

#include "korvel_app/common/indexing.h"
#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawCustomProxy)
KORVEL_RECORD_IMPL(CustomProxiesCompanion)

namespace {

constexpr ColumnInfo kCustomProxiesColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"definition", "definition", SqlType::text, false, {}, {}, true},
    {"order", "order", SqlType::text, true},
    {"empty_options", "emptyOptions", SqlType::text, true, {}, {}, true},
};
constexpr std::string_view kCustomProxiesKey[] = {"id"};
constexpr TableInfo kCustomProxiesTable{"custom_proxies", kCustomProxiesColumns, kCustomProxiesKey};

}  // namespace

const TableInfo& customProxiesInfo() { return kCustomProxiesTable; }

models::CustomProxy toCustomProxy(const RawCustomProxy& row) {
  std::vector<models::ProxyField> options;
  if (row.emptyOptions) {
    for (const auto& name : *row.emptyOptions)
      if (auto field = records::enumFromName<models::ProxyField>(name)) options.push_back(*field);
  }
  return models::CustomProxy{
      .id = row.id, .definition = row.definition, .order = row.order, .emptyOptions = Set<models::ProxyField>(options)};
}

CustomProxiesCompanion toCompanion(const models::CustomProxy& proxy, std::optional<std::string> order) {
  std::vector<std::string> names;
  for (auto field : proxy.emptyOptions) names.emplace_back(records::enumName(field));
  CustomProxiesCompanion c;
  c.id = proxy.id;
  c.definition = proxy.definition;
  c.order = order ? order : proxy.order;
  c.emptyOptions = std::optional<Set<std::string>>(Set<std::string>(std::move(names)));
  return c;
}

Selectable<models::CustomProxy> CustomProxiesDao::selectAll() const {
  return _db.selectReadable<CustomProxiesTable, models::CustomProxy>(
      _customProxies, &toCustomProxy, std::nullopt, {{"order", false, true}}, "CustomProxiesDao.selectAll");
}

QCoro::Task<void> CustomProxiesDao::upsertProxy(std::optional<std::string> order, models::CustomProxy proxy) const {
  auto call = _db.insertOnConflictUpdate(_customProxies, toCompanion(proxy, order));
  co_await std::move(call);
}

QCoro::Task<void> CustomProxiesDao::deleteProxiesByIds(std::vector<std::int64_t> ids) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    deleteInChunks<CustomProxiesTable>(ids, batch, _customProxies,
                                       [](const CustomProxiesTable&, const std::vector<std::int64_t>& slice) {
                                         return columnIn("id", sqlValuesOf(slice));
                                       });
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

void CustomProxiesDao::putAll(Batch& batch, const List<models::CustomProxy>& proxies) const {
  for (const auto& proxy : proxies) batch.insertOnConflictUpdate(_customProxies, toCompanion(proxy));
}

void CustomProxiesDao::replaceAll(Batch& batch, const List<models::CustomProxy>& proxies) const {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(proxies.size()));
  std::vector<CustomProxiesCompanion> rows;
  rows.reserve(proxies.size());
  for (std::size_t i = 0; i < proxies.size(); ++i) rows.push_back(toCompanion(proxies[i], keys[i]));
  syncRows(always(), rows, batch, _customProxies, true);
}

}  // namespace korvel::database
