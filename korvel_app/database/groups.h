#pragma once

// The proxy_groups table: the groups of custom profiles. The group's own columns hold its
// identity, type and members; its remaining options live as one JSON object in
// `definition`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"

namespace korvel::database {

class DatabaseAccess;

struct RawProxyGroup {
  std::int64_t id = 0;
  std::int64_t profileId = 0;
  std::string name;
  std::string type;  // the core's name of the group type
  std::optional<List<std::string>> proxies;
  std::optional<List<std::string>> use;
  std::string definition = "{}";
  std::optional<std::string> order;
  KORVEL_ROW_RECORD(RawProxyGroup, id, profileId, name, type, proxies, use, definition, order)
};

struct ProxyGroupsCompanion {
  Value<std::int64_t> id;
  Value<std::int64_t> profileId;
  Value<std::string> name;
  Value<std::string> type;
  Value<std::optional<List<std::string>>> proxies;
  Value<std::optional<List<std::string>>> use;
  Value<std::string> definition;
  Value<std::optional<std::string>> order;
  KORVEL_RECORD(ProxyGroupsCompanion, id, profileId, name, type, proxies, use, definition, order)

  static ProxyGroupsCompanion insert(std::int64_t profileId, std::string name, std::string type);
};

const TableInfo& proxyGroupsInfo();
using ProxyGroupsTable = Table<RowTraits<RawProxyGroup, ProxyGroupsCompanion, &proxyGroupsInfo>>;

// Damaged option text gives the defaults, damaged options are left out (each with one
// warning); the columns always win over keys of the same name in `definition`. A column
// value the group cannot take (an unknown type) throws.
models::ProxyGroup toProxyGroup(const RawProxyGroup& row);
// All slots present. The group's own profile id wins over `profileId`; one of them is needed
// (std::invalid_argument otherwise). `order` replaces the group's own when given.
ProxyGroupsCompanion toCompanion(const models::ProxyGroup& group, std::optional<std::int64_t> profileId = std::nullopt,
                                 std::optional<std::string> order = std::nullopt);

// The names among `names` that a profile still refers to: its groups' members and default
// selections, its rule and dialer targets, and the proxies its active DNS and NTP overrides
// name.
Set<std::string> referencedNamesIn(const Set<std::string>& names, const Set<std::string>& dialerTargets,
                                   const List<models::ProxyGroup>& groups, const models::ProfileOverrides& overrides,
                                   const Set<std::string>& ruleTargets);

class ProxyGroupsDao {
 public:
  ProxyGroupsDao(DatabaseAccess& db, const ProxyGroupsTable& proxyGroups) : _db(db), _proxyGroups(proxyGroups) {}

  Selectable<models::ProxyGroup> groupsOfProfile(std::int64_t profileId) const;
  // The distinct group names of every profile, or of every profile but `except`.
  Selectable<std::string> groupNames(std::optional<std::int64_t> except = std::nullopt) const;
  // How many groups the profile has.
  Selectable<std::int64_t> groupCount(std::int64_t profileId) const;
  QCoro::Task<Set<std::int64_t>> profilesUsingProxyProvider(std::string name) const;
  // Runs inside the caller's transaction.
  QCoro::Task<void> renameProxyProvider(Tx& tx, Set<std::int64_t> profileIds, std::string newName,
                                        std::string oldName) const;
  // Writes the successor of each group that the transform changes, one at a time.
  QCoro::Task<void> rewriteGroups(List<models::ProxyGroup> groups,
                                  std::function<models::ProxyGroup(const models::ProxyGroup&)> transform) const;
  // The same inside the caller's transaction.
  QCoro::Task<void> rewriteGroups(Tx& tx, List<models::ProxyGroup> groups,
                                  std::function<models::ProxyGroup(const models::ProxyGroup&)> transform) const;
  QCoro::Task<void> deleteGroupsByIds(std::vector<std::int64_t> ids) const;

  void replaceProfileGroups(std::int64_t profileId, Batch& batch, const List<models::ProxyGroup>& groups) const;
  // The groups get fresh order keys in list order, after `after` when given.
  void putAll(Batch& batch, const List<models::ProxyGroup>& groups,
              const std::optional<std::string>& after = std::nullopt) const;
  void replaceAll(Batch& batch, const List<models::ProxyGroup>& groups) const;

 private:
  Selectable<std::pair<std::int64_t, std::string>> _usesQuery() const;
  Selectable<RawProxyGroup> _usingRowsQuery(const Set<std::int64_t>& profileIds) const;
  std::vector<ProxyGroupsCompanion> _freshlyOrdered(const List<models::ProxyGroup>& groups,
                                                    const std::optional<std::string>& after = std::nullopt) const;

  DatabaseAccess& _db;
  ProxyGroupsTable _proxyGroups;
};

}  // namespace korvel::database
