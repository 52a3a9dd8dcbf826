#include "korvel_app/database/groups.h"

#include <stdexcept>

#include "korvel_app/common/indexing.h"
#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"
#include "korvel_app/models/lenient.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawProxyGroup)
KORVEL_RECORD_IMPL(ProxyGroupsCompanion)

namespace {

constexpr ColumnInfo kGroupsColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"profile_id", "profileId", SqlType::integer, false, {}, "REFERENCES profiles (id) ON DELETE CASCADE"},
    {"name", "name", SqlType::text, false},
    {"type", "type", SqlType::text, false},
    {"proxies", "proxies", SqlType::text, true, {}, {}, true},
    {"use", "use", SqlType::text, true, {}, {}, true},
    {"definition", "definition", SqlType::text, false, "'{}'"},
    {"order", "order", SqlType::text, true},
};
constexpr std::string_view kGroupsKey[] = {"id"};
constexpr TableInfo kGroupsTable{"proxy_groups", kGroupsColumns, kGroupsKey};

// Keys that live in their own columns, never inside `definition`.
constexpr std::string_view kColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};

Json listJson(const std::optional<List<std::string>>& list) {
  return list ? records::encodeValue(*list) : Json();
}

Json definitionObject(const std::string& text) {
  Json json = records::parseJson(text);
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  return json;
}

models::ProxyGroup groupOf(const SqlRow& row) { return toProxyGroup(readRow<RawProxyGroup>(row)); }

}  // namespace

const TableInfo& proxyGroupsInfo() { return kGroupsTable; }

ProxyGroupsCompanion ProxyGroupsCompanion::insert(std::int64_t profileId, std::string name, std::string type) {
  ProxyGroupsCompanion c;
  c.profileId = profileId;
  c.name = std::move(name);
  c.type = std::move(type);
  return c;
}

models::ProxyGroup toProxyGroup(const RawProxyGroup& row) {
  const Json options = models::decodeOrDefault(
      "proxy group options", [&] { return definitionObject(row.definition); }, [] { return Json::object(); });
  const auto withColumns = [&row](Json candidate) {
    candidate["profileId"] = row.profileId;
    candidate["id"] = row.id;
    candidate["name"] = row.name;
    candidate["type"] = row.type;
    candidate["proxies"] = listJson(row.proxies);
    candidate["use"] = listJson(row.use);
    candidate["order"] = row.order ? Json(*row.order) : Json();
    return candidate;
  };
  return models::decodeDiscardingDamaged(
      [&](const Json& candidate) { return models::ProxyGroup::fromJson(withColumns(candidate)); }, options,
      "proxy group options");
}

ProxyGroupsCompanion toCompanion(const models::ProxyGroup& group, std::optional<std::int64_t> profileId,
                                 std::optional<std::string> order) {
  const auto owner = group.profileId ? group.profileId : profileId;
  if (!owner) throw std::invalid_argument("The proxy group \"" + group.name + "\" belongs to no profile");
  Json options = group.toJson();
  for (auto it = options.begin(); it != options.end();) {
    if (it->is_null()) it = options.erase(it);
    else ++it;
  }
  for (auto key : kColumnKeys) options.erase(std::string(key));
  ProxyGroupsCompanion c;
  c.id = group.id;
  c.profileId = *owner;
  c.name = group.name;
  c.type = std::string(records::enumWireName(group.type));
  c.proxies = group.proxies;
  c.use = group.use;
  c.definition = options.dump();
  c.order = order ? order : group.order;
  return c;
}

Set<std::string> referencedNamesIn(const Set<std::string>& names, const Set<std::string>& dialerTargets,
                                   const List<models::ProxyGroup>& groups, const models::ProfileOverrides& overrides,
                                   const Set<std::string>& ruleTargets) {
  std::vector<std::string> referenced;
  for (const auto& group : groups) {
    if (group.proxies) referenced.insert(referenced.end(), group.proxies->begin(), group.proxies->end());
    if (group.defaultSelected) referenced.push_back(*group.defaultSelected);
  }
  referenced.insert(referenced.end(), ruleTargets.begin(), ruleTargets.end());
  referenced.insert(referenced.end(), dialerTargets.begin(), dialerTargets.end());
  for (const auto& name : overrides.dnsProxyReferences()) referenced.push_back(name);
  if (auto ntp = overrides.ntpDialerProxy(); ntp && !ntp->empty()) referenced.push_back(*ntp);
  const Set<std::string> all(std::move(referenced));
  std::vector<std::string> found;
  for (const auto& name : names)
    if (all.contains(name)) found.push_back(name);
  return Set<std::string>(std::move(found));
}

Selectable<models::ProxyGroup> ProxyGroupsDao::groupsOfProfile(std::int64_t profileId) const {
  return _db.selectRows<models::ProxyGroup>(
      selectStatement(proxyGroupsInfo(), columnEquals("profile_id", profileId), {{"order", false, true}}), &groupOf,
      "ProxyGroupsDao.groups");
}

Selectable<std::string> ProxyGroupsDao::groupNames(std::optional<std::int64_t> except) const {
  std::optional<Condition> where;
  if (except) where = !columnEquals("profile_id", *except);
  SelectQuery query = selectStatement(proxyGroupsInfo(), where, {}, std::nullopt, {"name"});
  query.sql.replace(0, std::string_view("SELECT").size(), "SELECT DISTINCT");
  return _db.selectRows<std::string>(
      std::move(query), [](const SqlRow& row) { return row.readText("name"); }, "ProxyGroupsDao.groupNames");
}

Selectable<std::int64_t> ProxyGroupsDao::groupCount(std::int64_t profileId) const {
  return _db.rowCount(_proxyGroups, columnEquals("profile_id", profileId));
}

Selectable<std::pair<std::int64_t, std::string>> ProxyGroupsDao::_usesQuery() const {
  return _db.selectRows<std::pair<std::int64_t, std::string>>(
      selectStatement(proxyGroupsInfo(), columnIsNotNull("use"), {}, std::nullopt, {"profile_id", "use"}),
      [](const SqlRow& row) { return std::make_pair(row.readInt("profile_id"), row.readText("use")); },
      "ProxyGroupsDao.uses");
}

Selectable<RawProxyGroup> ProxyGroupsDao::_usingRowsQuery(const Set<std::int64_t>& profileIds) const {
  return _db.selectRows<RawProxyGroup>(
      selectStatement(proxyGroupsInfo(),
                      columnIn("profile_id", sqlValuesOf(profileIds.toVector())) && columnIsNotNull("use"), {}),
      [](const SqlRow& row) { return readRow<RawProxyGroup>(row); }, "ProxyGroupsDao.raw");
}

QCoro::Task<Set<std::int64_t>> ProxyGroupsDao::profilesUsingProxyProvider(std::string name) const {
  const auto query = _usesQuery();
  auto call = query.get();
  const auto rows = co_await std::move(call);
  std::vector<std::int64_t> ids;
  for (const auto& [profileId, text] : rows) {
    for (const auto& provider : StringListConverter::fromSql(text)) {
      if (provider == name) {
        ids.push_back(profileId);
        break;
      }
    }
  }
  co_return Set<std::int64_t>(std::move(ids));
}

QCoro::Task<void> ProxyGroupsDao::renameProxyProvider(Tx& tx, Set<std::int64_t> profileIds, std::string newName,
                                                      std::string oldName) const {
  if (profileIds.empty()) co_return;
  const auto query = _usingRowsQuery(profileIds);
  auto call = query.get(tx);
  const auto rows = co_await std::move(call);
  for (const auto& row : rows) {
    if (!row.use) continue;
    bool uses = false;
    std::vector<std::string> renamed;
    for (const auto& provider : *row.use) {
      uses = uses || provider == oldName;
      renamed.push_back(provider == oldName ? newName : provider);
    }
    if (!uses) continue;
    const models::ProxyGroup group = toProxyGroup(row);
    ProxyGroupsCompanion values;
    values.use = std::optional<List<std::string>>(List<std::string>(std::move(renamed)));
    if (group.usePosition && group.usePosition->contains(oldName)) {
      std::vector<std::pair<std::string, std::int64_t>> positions;
      for (const auto& [provider, position] : *group.usePosition)
        positions.emplace_back(provider == oldName ? newName : provider, position);
      Json definition = definitionObject(row.definition);
      definition["use-position"] = records::encodeValue(Map<std::string, std::int64_t>(std::move(positions)));
      values.definition = definition.dump();
    }
    auto call = tx.buildWrite([&] { return _proxyGroups.updateOf(values, columnEquals("id", row.id)); });
    co_await std::move(call);
  }
}

QCoro::Task<void> ProxyGroupsDao::rewriteGroups(
    List<models::ProxyGroup> groups, std::function<models::ProxyGroup(const models::ProxyGroup&)> transform) const {
  for (const auto& group : groups) {
    const models::ProxyGroup successor = transform(group);
    if (successor == group) continue;
    auto call = _db.update(_proxyGroups, toCompanion(successor), columnEquals("id", group.id));
    co_await std::move(call);
  }
}

QCoro::Task<void> ProxyGroupsDao::rewriteGroups(
    Tx& tx, List<models::ProxyGroup> groups,
    std::function<models::ProxyGroup(const models::ProxyGroup&)> transform) const {
  for (const auto& group : groups) {
    const models::ProxyGroup successor = transform(group);
    if (successor == group) continue;
    auto call = tx.buildWrite([&] { return _proxyGroups.updateOf(toCompanion(successor), columnEquals("id", group.id)); });
    co_await std::move(call);
  }
}

QCoro::Task<void> ProxyGroupsDao::deleteGroupsByIds(std::vector<std::int64_t> ids) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    deleteInChunks<ProxyGroupsTable>(ids, batch, _proxyGroups,
                                     [](const ProxyGroupsTable&, const std::vector<std::int64_t>& slice) {
                                       return columnIn("id", sqlValuesOf(slice));
                                     });
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

void ProxyGroupsDao::replaceProfileGroups(std::int64_t profileId, Batch& batch,
                                          const List<models::ProxyGroup>& groups) const {
  std::vector<ProxyGroupsCompanion> rows;
  rows.reserve(groups.size());
  for (const auto& group : groups) rows.push_back(toCompanion(group, profileId));
  syncRows(columnEquals("profile_id", profileId), rows, batch, _proxyGroups, true);
}

std::vector<ProxyGroupsCompanion> ProxyGroupsDao::_freshlyOrdered(const List<models::ProxyGroup>& groups,
                                                                  const std::optional<std::string>& after) const {
  const auto keys = common::indexing().generateNKeysBetween(after, std::nullopt, static_cast<int>(groups.size()));
  std::vector<ProxyGroupsCompanion> rows;
  rows.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) rows.push_back(toCompanion(groups[i], std::nullopt, keys[i]));
  return rows;
}

void ProxyGroupsDao::putAll(Batch& batch, const List<models::ProxyGroup>& groups,
                            const std::optional<std::string>& after) const {
  for (const auto& row : _freshlyOrdered(groups, after)) batch.insertOnConflictUpdate(_proxyGroups, row);
}

void ProxyGroupsDao::replaceAll(Batch& batch, const List<models::ProxyGroup>& groups) const {
  syncRows(always(), _freshlyOrdered(groups), batch, _proxyGroups, true);
}

}  // namespace korvel::database
