#pragma once

// The proxy_dialers table: within one profile, the proxy or group a custom proxy dials
// through.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/profile.h"

namespace korvel::database {

class DatabaseAccess;

struct RawProxyDialer {
  std::int64_t profileId = 0;
  std::int64_t proxyId = 0;
  std::string target;
  KORVEL_ROW_RECORD(RawProxyDialer, profileId, proxyId, target)
};

struct ProxyDialersCompanion {
  Value<std::int64_t> profileId;
  Value<std::int64_t> proxyId;
  Value<std::string> target;
  Value<std::int64_t> rowid;
  KORVEL_RECORD(ProxyDialersCompanion, profileId, proxyId, target, rowid)

  static ProxyDialersCompanion insert(std::int64_t profileId, std::int64_t proxyId, std::string target);
};

const TableInfo& proxyDialersInfo();
using ProxyDialersTable = Table<RowTraits<RawProxyDialer, ProxyDialersCompanion, &proxyDialersInfo>>;

models::ProxyDialer toProxyDialer(const RawProxyDialer& row);
ProxyDialersCompanion toCompanion(const models::ProxyDialer& dialer);

class ProxyDialersDao {
 public:
  ProxyDialersDao(DatabaseAccess& db, const ProxyDialersTable& proxyDialers) : _db(db), _proxyDialers(proxyDialers) {}

  Selectable<models::ProxyDialer> dialersOfProfile(std::int64_t profileId) const;
  QCoro::Task<Map<std::int64_t, Set<std::string>>> profilesByTargets(std::vector<std::string> targets) const;
  QCoro::Task<std::int64_t> renameDialerTarget(std::int64_t profileId, std::string newTarget,
                                               std::string oldTarget) const;
  // The same inside the caller's transaction.
  QCoro::Task<std::int64_t> renameDialerTarget(Tx& tx, std::int64_t profileId, std::string newTarget,
                                               std::string oldTarget) const;
  // No target removes the assignment.
  QCoro::Task<void> setDialer(std::int64_t profileId, std::int64_t proxyId, std::optional<std::string> target) const;
  // The profile's assignments become `targets` (proxy id to target, in order).
  void replaceProfileDialers(std::int64_t profileId, Batch& batch,
                             const std::vector<std::pair<std::int64_t, std::string>>& targets) const;
  void putAll(Batch& batch, const List<models::ProxyDialer>& dialers) const;
  void replaceAll(Batch& batch, const List<models::ProxyDialer>& dialers) const;

 private:
  DatabaseAccess& _db;
  ProxyDialersTable _proxyDialers;
};

}  // namespace korvel::database
