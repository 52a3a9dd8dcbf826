#include "korvel_app/database/dialers.h"

#include <map>

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawProxyDialer)
KORVEL_RECORD_IMPL(ProxyDialersCompanion)

namespace {

constexpr ColumnInfo kDialersColumns[] = {
    {"profile_id", "profileId", SqlType::integer, false, {}, "REFERENCES profiles (id) ON DELETE CASCADE"},
    {"proxy_id", "proxyId", SqlType::integer, false, {}, "REFERENCES custom_proxies (id) ON DELETE CASCADE"},
    {"target", "target", SqlType::text, false},
};
constexpr std::string_view kDialersKey[] = {"profile_id", "proxy_id"};
constexpr TableInfo kDialersTable{"proxy_dialers", kDialersColumns, kDialersKey};

}  // namespace

const TableInfo& proxyDialersInfo() { return kDialersTable; }

ProxyDialersCompanion ProxyDialersCompanion::insert(std::int64_t profileId, std::int64_t proxyId, std::string target) {
  ProxyDialersCompanion c;
  c.profileId = profileId;
  c.proxyId = proxyId;
  c.target = std::move(target);
  return c;
}

models::ProxyDialer toProxyDialer(const RawProxyDialer& row) {
  return models::ProxyDialer{.profileId = row.profileId, .proxyId = row.proxyId, .target = row.target};
}

ProxyDialersCompanion toCompanion(const models::ProxyDialer& dialer) {
  return ProxyDialersCompanion::insert(dialer.profileId, dialer.proxyId, dialer.target);
}

Selectable<models::ProxyDialer> ProxyDialersDao::dialersOfProfile(std::int64_t profileId) const {
  return _db.selectReadable<ProxyDialersTable, models::ProxyDialer>(
      _proxyDialers, &toProxyDialer, columnEquals("profile_id", profileId), {}, "ProxyDialersDao.dialers");
}

QCoro::Task<Map<std::int64_t, Set<std::string>>> ProxyDialersDao::profilesByTargets(
    std::vector<std::string> targets) const {
  if (targets.empty()) co_return Map<std::int64_t, Set<std::string>>();
  const Condition where = columnIn("target", sqlValuesOf(targets));
  std::string sql = "SELECT DISTINCT \"profile_id\", \"target\" FROM \"proxy_dialers\" WHERE " + where.sql();
  std::vector<std::string> readsFrom{std::string("proxy_dialers")};
  const auto query = _db.customSelect(std::move(sql), where.args(), std::move(readsFrom));
  auto call = query.get();
  const auto rows = co_await std::move(call);
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<std::string>> found;
  for (const auto& row : rows) {
    auto [it, added] = found.try_emplace(row.readInt("profile_id"));
    if (added) order.push_back(it->first);
    it->second.push_back(row.readText("target"));
  }
  std::vector<std::pair<std::int64_t, Set<std::string>>> entries;
  for (std::int64_t id : order) entries.emplace_back(id, Set<std::string>(found[id]));
  co_return Map<std::int64_t, Set<std::string>>(std::move(entries));
}

namespace {

WriteStatement dialerTargetRename(const ProxyDialersTable& dialers, std::int64_t profileId,
                                  const std::string& newTarget, const std::string& oldTarget) {
  ProxyDialersCompanion values;
  values.target = newTarget;
  return dialers.updateOf(values, columnEquals("profile_id", profileId) && columnEquals("target", oldTarget));
}

}  // namespace

QCoro::Task<std::int64_t> ProxyDialersDao::renameDialerTarget(std::int64_t profileId, std::string newTarget,
                                                              std::string oldTarget) const {
  auto call =
      _db.executor()->buildWrite([&] { return dialerTargetRename(_proxyDialers, profileId, newTarget, oldTarget); });
  co_return co_await std::move(call);
}

QCoro::Task<std::int64_t> ProxyDialersDao::renameDialerTarget(Tx& tx, std::int64_t profileId, std::string newTarget,
                                                              std::string oldTarget) const {
  auto call = tx.buildWrite([&] { return dialerTargetRename(_proxyDialers, profileId, newTarget, oldTarget); });
  co_return co_await std::move(call);
}

QCoro::Task<void> ProxyDialersDao::setDialer(std::int64_t profileId, std::int64_t proxyId,
                                             std::optional<std::string> target) const {
  if (!target) {
    auto call = _db.deleteWhere(_proxyDialers,
                                columnEquals("profile_id", profileId) && columnEquals("proxy_id", proxyId));
    co_await std::move(call);
    co_return;
  }
  auto call = _db.insertOnConflictUpdate(_proxyDialers, ProxyDialersCompanion::insert(profileId, proxyId, *target));
  co_await std::move(call);
}

void ProxyDialersDao::replaceProfileDialers(std::int64_t profileId, Batch& batch,
                                            const std::vector<std::pair<std::int64_t, std::string>>& targets) const {
  std::vector<ProxyDialersCompanion> rows;
  rows.reserve(targets.size());
  for (const auto& [proxyId, target] : targets) rows.push_back(ProxyDialersCompanion::insert(profileId, proxyId, target));
  syncRows(columnEquals("profile_id", profileId), rows, batch, _proxyDialers, true);
}

void ProxyDialersDao::putAll(Batch& batch, const List<models::ProxyDialer>& dialers) const {
  for (const auto& dialer : dialers) batch.insertOnConflictUpdate(_proxyDialers, toCompanion(dialer));
}

void ProxyDialersDao::replaceAll(Batch& batch, const List<models::ProxyDialer>& dialers) const {
  std::vector<ProxyDialersCompanion> rows;
  for (const auto& dialer : dialers) rows.push_back(toCompanion(dialer));
  syncRows(always(), rows, batch, _proxyDialers, true);
}

}  // namespace korvel::database
