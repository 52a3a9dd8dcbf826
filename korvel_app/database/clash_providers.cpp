#include "korvel_app/database/clash_providers.h"

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawClashProvider)
KORVEL_RECORD_IMPL(ClashProvidersCompanion)

namespace {

constexpr ColumnInfo kClashProvidersColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"kind", "kind", SqlType::text, false, {}, {}, true},
    {"label", "label", SqlType::text, false},
    {"url", "url", SqlType::text, false},
    {"behavior", "behavior", SqlType::text, true, {}, {}, true},
    {"format", "format", SqlType::text, true, {}, {}, true},
    {"order", "order", SqlType::integer, true},
};
constexpr std::string_view kClashProvidersKey[] = {"id"};
constexpr TableInfo kClashProvidersTable{"clash_providers", kClashProvidersColumns, kClashProvidersKey};

Condition isRuleProvider() { return columnEquals("kind", std::string("rule")); }

}  // namespace

const TableInfo& clashProvidersInfo() { return kClashProvidersTable; }

ClashProvidersCompanion ClashProvidersCompanion::insert(models::ProviderKind kind, std::string label,
                                                        std::string url) {
  ClashProvidersCompanion c;
  c.kind = kind;
  c.label = std::move(label);
  c.url = std::move(url);
  return c;
}

models::ClashProvider toClashProvider(const RawClashProvider& row) {
  return models::ClashProvider{.id = row.id,
                               .label = row.label,
                               .url = row.url,
                               .behavior = row.behavior.value_or(models::RuleProviderBehavior::classical),
                               .format = row.format.value_or(models::RuleProviderFormat::yaml),
                               .order = row.order};
}

ClashProvidersCompanion toCompanion(const models::ClashProvider& provider, std::optional<std::int64_t> order) {
  ClashProvidersCompanion c = ClashProvidersCompanion::insert(models::ProviderKind::rule, provider.label, provider.url);
  c.id = provider.id;
  c.behavior = provider.behavior;
  c.format = provider.format;
  c.order = order ? order : provider.order;
  return c;
}

Selectable<models::ClashProvider> ClashProvidersDao::ruleProviders() const {
  return _db.selectReadable<ClashProvidersTable, models::ClashProvider>(
      _clashProviders, &toClashProvider, isRuleProvider(), {{"order", false, true}, {"id"}},
      "ClashProvidersDao.ruleProviders");
}

Selectable<std::string> ClashProvidersDao::ruleProviderFileNames() const {
  return _db.selectRows<std::string>(
      selectStatement(clashProvidersInfo(), isRuleProvider(), {}, std::nullopt, {"id", "url"}),
      [](const SqlRow& row) {
        return models::ClashProvider{.id = row.readInt("id"), .url = row.readText("url")}.fileName();
      },
      "ClashProvidersDao.fileNames");
}

QCoro::Task<void> ClashProvidersDao::upsertAll(std::vector<ClashProvidersCompanion> companions) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    for (const auto& companion : companions) batch.insertOnConflictUpdate(_clashProviders, companion);
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

void ClashProvidersDao::putAll(Batch& batch, const List<models::ClashProvider>& providers) const {
  for (const auto& provider : providers) batch.insertOnConflictUpdate(_clashProviders, toCompanion(provider));
}

void ClashProvidersDao::replaceAll(Batch& batch, const List<models::ClashProvider>& providers) const {
  std::vector<ClashProvidersCompanion> rows;
  for (const auto& provider : providers) rows.push_back(toCompanion(provider));
  syncRows(always(), rows, batch, _clashProviders, true);
}

}  // namespace korvel::database
