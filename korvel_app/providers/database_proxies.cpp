// The custom profiles' lists: the custom proxies and each profile's proxy groups, kept in the
// order of their text keys, and each profile's disabled rules and dialers.

#include <algorithm>
#include <set>

#include "korvel_app/providers/database.h"

namespace korvel::providers {

using container::Lifetime;

// ---- lists ordered by text keys ----

const container::StreamNotifierProvider<CustomProxies> customProxiesProvider("customProxiesProvider",
                                                                            Lifetime::autoDispose);
const container::StreamNotifierProviderFamily<ProxyGroups> proxyGroupsProvider("proxyGroupsProvider",
                                                                              Lifetime::autoDispose);

async::Stream<List<models::CustomProxy>> CustomProxies::build() {
  auto query = db().customProxiesDao().selectAll();
  return guardStream(query.watch(), [query] { return query.get(); });
}

void CustomProxies::put(models::CustomProxy proxy) {
  std::vector<models::CustomProxy> items = currentValue().toVector();
  std::optional<std::string> oldName;
  auto same = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.id == proxy.id; });
  if (same != items.end()) {
    // An edit that carries no key keeps the item's place.
    if (!proxy.order) proxy.order = same->order;
    oldName = same->name();
    *same = proxy;
  } else {
    proxy.order = _keyAfterLast();
    items.push_back(proxy);
  }
  database::Database& target = db();
  if (!oldName || *oldName == proxy.name()) {
    commit(List<models::CustomProxy>(std::move(items)),
           [&target, proxy] { return Traits::write(target, {proxy}, std::nullopt); });
    return;
  }
  auto profiles = ref().read(profilesProvider.notifier());
  commit(List<models::CustomProxy>(std::move(items)), [&target, profiles, proxy, oldName = *oldName] {
    return profiles->applyProfileUpdates(
        [&target, proxy, oldName](database::Tx& tx) -> QCoro::Task<Profiles::Updates> {
          auto read = target.profilesDao().customProfileIds().get(tx);
          const auto ids = co_await std::move(read);
          Profiles::Updates updates;
          for (const auto id : ids) {
            auto rename = renameProxyReferences(target, tx, id, oldName, proxy.name());
            auto update = co_await std::move(rename);
            if (update) updates[id] = std::move(*update);
          }
          auto write = tx.buildWrite([&] { return target.customProxies().upsertOf(database::toCompanion(proxy)); });
          co_await std::move(write);
          co_return updates;
        });
  });
}

void CustomProxies::appendAll(List<models::CustomProxy> proxies) {
  if (proxies.empty()) return;
  const auto current = currentValue();
  const auto keys = common::indexing().generateNKeysBetween(current.empty() ? std::nullopt : current.back().order,
                                                            std::nullopt, static_cast<int>(proxies.size()));
  std::vector<models::CustomProxy> added = proxies.toVector();
  for (std::size_t i = 0; i < added.size(); ++i) added[i].order = keys[i];
  std::vector<models::CustomProxy> items = current.toVector();
  items.insert(items.end(), added.begin(), added.end());
  database::Database& target = db();
  commit(List<models::CustomProxy>(std::move(items)),
         [&target, added] { return Traits::write(target, added, std::nullopt); });
}

void CustomProxies::replaceAll(List<models::CustomProxy> proxies) {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(proxies.size()));
  std::vector<models::CustomProxy> items = proxies.toVector();
  std::set<std::int64_t> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].order = keys[i];
    kept.insert(items[i].id);
  }
  std::vector<std::int64_t> removed;
  for (const auto& proxy : currentValue())
    if (!kept.contains(proxy.id)) removed.push_back(proxy.id);
  database::Database& target = db();
  commit(List<models::CustomProxy>(items), [&target, items, removed] {
    return target.transaction([&target, items, removed](database::Tx& tx) -> QCoro::Task<void> {
      // Built on the worker: the list may be long.
      auto write = tx.buildBatch([&target, &items, &removed] {
        std::vector<database::WriteStatement> statements;
        statements.reserve(items.size());
        for (const auto& proxy : items) statements.push_back(target.customProxies().upsertOf(database::toCompanion(proxy)));
        database::Batch deletes;
        database::deleteInChunks<database::CustomProxiesTable>(
            removed, deletes, target.customProxies(),
            [](const database::CustomProxiesTable&, const std::vector<std::int64_t>& slice) {
              return database::columnIn("id", database::sqlValuesOf(slice));
            });
        for (auto& statement : deletes.take()) statements.push_back(std::move(statement));
        return statements;
      });
      co_await std::move(write);
    });
  });
}

async::Stream<List<models::ProxyGroup>> ProxyGroups::build(const std::int64_t& profileId) {
  auto query = db().proxyGroupsDao().groupsOfProfile(profileId);
  return guardStream(query.watch(), [query] { return query.get(); });
}

bool ProxyGroups::put(models::ProxyGroup group) {
  std::vector<models::ProxyGroup> items = currentValue().toVector();
  const bool nameTaken = std::any_of(items.begin(), items.end(),
                                     [&](const auto& g) { return g.id != group.id && g.name == group.name; });
  if (nameTaken) return false;
  group.profileId = arg();
  std::optional<std::string> oldName;
  auto same = std::find_if(items.begin(), items.end(), [&](const auto& g) { return g.id == group.id; });
  if (same == items.end()) {
    group.order = _keyAfterLast();
    items.push_back(group);
  } else {
    if (!group.order) group.order = same->order;
    if (same->name != group.name) oldName = same->name;
    *same = group;
  }
  if (oldName) {
    // The other groups' members follow the new name.
    const models::Renames renames{{*oldName, group.name}};
    for (auto& other : items)
      if (other.id != group.id) other = other.renameProxies(renames);
  }
  database::Database& target = db();
  const auto profileId = arg();
  // The icon's use and the group's row, in the caller's transaction.
  auto writeGroup = [&target, group, profileId](database::Tx& tx) -> QCoro::Task<void> {
    if (group.icon && !group.icon->empty()) {
      auto record = target.iconRecordsDao().recordUse(tx, *group.icon);
      co_await std::move(record);
    }
    auto write = tx.buildWrite([&] { return target.proxyGroups().upsertOf(database::toCompanion(group, profileId)); });
    co_await std::move(write);
  };
  if (!oldName) {
    commit(List<models::ProxyGroup>(std::move(items)),
           [&target, writeGroup] { return target.transaction(std::function<QCoro::Task<void>(database::Tx&)>(writeGroup)); });
    return true;
  }
  auto profiles = ref().read(profilesProvider.notifier());
  commit(List<models::ProxyGroup>(std::move(items)), [&target, profiles, writeGroup, profileId, oldName = *oldName,
                                                      newName = group.name] {
    return profiles->applyProfileUpdates(
        [&target, writeGroup, profileId, oldName, newName](database::Tx& tx) -> QCoro::Task<Profiles::Updates> {
          auto rename = renameProxyReferences(target, tx, profileId, oldName, newName, true);
          auto update = co_await std::move(rename);
          auto write = writeGroup(tx);
          co_await std::move(write);
          Profiles::Updates updates;
          if (update) updates[profileId] = std::move(*update);
          co_return updates;
        });
  });
  return true;
}

void ProxyGroups::replaceAll(List<models::ProxyGroup> groups) {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(groups.size()));
  std::vector<models::ProxyGroup> items = groups.toVector();
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].profileId = arg();
    items[i].order = keys[i];
  }
  List<models::ProxyGroup> next(std::move(items));
  database::Database& target = db();
  commit(next, [&target, next, profileId = arg()] {
    return target.batch([&target, next, profileId](database::Batch& batch) {
      target.proxyGroupsDao().replaceProfileGroups(profileId, batch, next);
    });
  });
}

void ProxyGroups::insertAfter(Map<std::int64_t, models::ProxyGroup> inserts) {
  auto [items, added] = detail::withInsertsAfter(currentValue(), inserts, arg());
  if (added.empty()) return;
  database::Database& target = db();
  commit(List<models::ProxyGroup>(std::move(items)), [&target, added, profileId = arg()] {
    return detail::upsertInTransaction(target, target.proxyGroups(), added, profileId);
  });
}

// ---- per-profile lists ----

const container::StreamNotifierProviderFamily<ProfileDisabledRuleIds> profileDisabledRuleIdsProvider(
    "profileDisabledRuleIdsProvider", Lifetime::autoDispose);
const container::StreamNotifierProviderFamily<ProxyDialers> proxyDialersProvider("proxyDialersProvider",
                                                                                Lifetime::autoDispose);

async::Stream<List<std::int64_t>> ProfileDisabledRuleIds::build(const std::int64_t& profileId) {
  auto query = db().rulesDao().disabledRuleIds(profileId);
  return guardStream(query.watch(), [query] { return query.get(); });
}

void ProfileDisabledRuleIds::disable(std::int64_t ruleId) {
  std::vector<std::int64_t> ids = currentValue().toVector();
  if (std::find(ids.begin(), ids.end(), ruleId) == ids.end()) ids.insert(ids.begin(), ruleId);
  database::Database& target = db();
  commit(List<std::int64_t>(std::move(ids)),
         [&target, profileId = arg(), ruleId] { return target.rulesDao().disableRule(profileId, ruleId); });
}

void ProfileDisabledRuleIds::enable(std::int64_t ruleId) {
  std::vector<std::int64_t> ids = currentValue().toVector();
  std::erase(ids, ruleId);
  database::Database& target = db();
  commit(List<std::int64_t>(std::move(ids)), [&target, profileId = arg(), ruleId]() -> QCoro::Task<void> {
    auto call = target.rulesDao().enableRule(profileId, ruleId);
    co_await std::move(call);
  });
}

DialerTargets ProxyDialers::targets(const List<models::ProxyDialer>& dialers) {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  for (const auto& dialer : dialers) entries.emplace_back(dialer.proxyId, dialer.target);
  return DialerTargets(std::move(entries));
}

async::Stream<DialerTargets> ProxyDialers::build(const std::int64_t& profileId) {
  auto query = db().proxyDialersDao().dialersOfProfile(profileId);
  auto rows = query.watch();
  async::Stream<DialerTargets> mapped([rows](async::Stream<DialerTargets>::Handlers handlers) {
    auto onData = std::move(handlers.onData);
    return rows.listen({[onData](List<models::ProxyDialer> value) {
                          if (onData) onData(targets(value));
                        },
                        std::move(handlers.onError), std::move(handlers.onDone)});
  });
  return guardStream(std::move(mapped), [query]() -> QCoro::Task<DialerTargets> {
    auto read = query.get();
    co_return targets(co_await std::move(read));
  });
}

void ProxyDialers::setDialer(std::int64_t proxyId, std::optional<std::string> target) {
  if (target && target->empty()) target.reset();
  std::vector<std::pair<std::int64_t, std::string>> next = currentValue().toVector();
  std::erase_if(next, [proxyId](const auto& entry) { return entry.first == proxyId; });
  if (target) next.emplace_back(proxyId, *target);
  database::Database& db = this->db();
  commit(DialerTargets(std::move(next)),
         [&db, profileId = arg(), proxyId, target] { return db.proxyDialersDao().setDialer(profileId, proxyId, target); });
}

void ProxyDialers::replaceAll(DialerTargets targets) {
  std::vector<std::pair<std::int64_t, std::string>> rows(targets.begin(), targets.end());
  database::Database& db = this->db();
  commit(std::move(targets), [&db, profileId = arg(), rows] {
    return db.batch([&db, profileId, rows](database::Batch& batch) {
      db.proxyDialersDao().replaceProfileDialers(profileId, batch, rows);
    });
  });
}

}  // namespace korvel::providers
