#pragma once

// The clash_providers table: proxy and rule providers. The application reads and writes rule
// providers only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/profile.h"

namespace korvel::database {

class DatabaseAccess;

struct RawClashProvider {
  std::int64_t id = 0;
  models::ProviderKind kind = models::ProviderKind::rule;
  std::string label;
  std::string url;
  std::optional<models::RuleProviderBehavior> behavior;
  std::optional<models::RuleProviderFormat> format;
  std::optional<std::int64_t> order;
  KORVEL_ROW_RECORD(RawClashProvider, id, kind, label, url, behavior, format, order)
};

struct ClashProvidersCompanion {
  Value<std::int64_t> id;
  Value<models::ProviderKind> kind;
  Value<std::string> label;
  Value<std::string> url;
  Value<std::optional<models::RuleProviderBehavior>> behavior;
  Value<std::optional<models::RuleProviderFormat>> format;
  Value<std::optional<std::int64_t>> order;
  KORVEL_RECORD(ClashProvidersCompanion, id, kind, label, url, behavior, format, order)

  static ClashProvidersCompanion insert(models::ProviderKind kind, std::string label, std::string url);
};

const TableInfo& clashProvidersInfo();
using ClashProvidersTable = Table<RowTraits<RawClashProvider, ClashProvidersCompanion, &clashProvidersInfo>>;

// No behavior reads as classical, no format as YAML.
models::ClashProvider toClashProvider(const RawClashProvider& row);
// Always of the rule kind.
ClashProvidersCompanion toCompanion(const models::ClashProvider& provider,
                                    std::optional<std::int64_t> order = std::nullopt);

class ClashProvidersDao {
 public:
  ClashProvidersDao(DatabaseAccess& db, const ClashProvidersTable& clashProviders)
      : _db(db), _clashProviders(clashProviders) {}

  Selectable<models::ClashProvider> ruleProviders() const;
  // The stored file name of every rule provider, in no defined order.
  Selectable<std::string> ruleProviderFileNames() const;
  QCoro::Task<void> upsertAll(std::vector<ClashProvidersCompanion> companions) const;
  void putAll(Batch& batch, const List<models::ClashProvider>& providers) const;
  // Removes providers of both kinds first.
  void replaceAll(Batch& batch, const List<models::ClashProvider>& providers) const;

 private:
  DatabaseAccess& _db;
  ClashProvidersTable _clashProviders;
};

}  // namespace korvel::database
