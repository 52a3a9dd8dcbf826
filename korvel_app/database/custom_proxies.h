#pragma once

// The custom_proxies table: proxies the user defined, shared by all custom profiles.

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

struct RawCustomProxy {
  std::int64_t id = 0;
  Map<std::string, AnyValue> definition;
  std::optional<std::string> order;
  std::optional<Set<std::string>> emptyOptions;
  KORVEL_ROW_RECORD(RawCustomProxy, id, definition, order, emptyOptions)
};

struct CustomProxiesCompanion {
  Value<std::int64_t> id;
  Value<Map<std::string, AnyValue>> definition;
  Value<std::optional<std::string>> order;
  Value<std::optional<Set<std::string>>> emptyOptions;
  KORVEL_RECORD(CustomProxiesCompanion, id, definition, order, emptyOptions)
};

const TableInfo& customProxiesInfo();
using CustomProxiesTable = Table<RowTraits<RawCustomProxy, CustomProxiesCompanion, &customProxiesInfo>>;

// Stored option names that name no option are dropped; NULL gives no options.
models::CustomProxy toCustomProxy(const RawCustomProxy& row);
CustomProxiesCompanion toCompanion(const models::CustomProxy& proxy, std::optional<std::string> order = std::nullopt);

class CustomProxiesDao {
 public:
  CustomProxiesDao(DatabaseAccess& db, const CustomProxiesTable& customProxies)
      : _db(db), _customProxies(customProxies) {}

  Selectable<models::CustomProxy> selectAll() const;
  // A given order key replaces the proxy's own.
  QCoro::Task<void> upsertProxy(std::optional<std::string> order, models::CustomProxy proxy) const;
  // Their dialer rows go with them.
  QCoro::Task<void> deleteProxiesByIds(std::vector<std::int64_t> ids) const;
  void putAll(Batch& batch, const List<models::CustomProxy>& proxies) const;
  void replaceAll(Batch& batch, const List<models::CustomProxy>& proxies) const;

 private:
  DatabaseAccess& _db;
  CustomProxiesTable _customProxies;
};

}  // namespace korvel::database
