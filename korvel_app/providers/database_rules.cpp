// The rule lists, and the road a renamed proxy or group takes through a custom profile.

#include <algorithm>
#include <set>
#include <unordered_map>

#include "korvel_app/providers/database.h"

namespace korvel::providers {

using container::Lifetime;

// ---- rules ----

template <class Base>
void RuleListMixin<Base>::putRule(models::Rule rule) {
  std::vector<models::Rule> items = this->currentValue().toVector();
  rule.profileId = _owner();
  auto same = std::find_if(items.begin(), items.end(), [&](const models::Rule& r) { return r.id == rule.id; });
  if (rule.order && rule.order->empty()) rule.order.reset();
  if (same != items.end()) {
    if (!rule.order) rule.order = same->order;
    *same = rule;
  } else {
    if (!rule.order)
      rule.order = common::indexing().generateKeyBetween(std::nullopt, items.empty() ? std::nullopt : items.front().order);
    items.insert(items.begin(), rule);
  }
  database::Database& db = this->db();
  this->commit(List<models::Rule>(std::move(items)),
               [&db, rule, owner = _owner()] { return db.rulesDao().upsertRule(rule, owner); });
}

template <class Base>
void RuleListMixin<Base>::putAll(List<models::Rule> rules) {
  if (rules.empty()) return;
  const auto current = this->currentValue();
  const auto keys = common::indexing().generateNKeysBetween(
      std::nullopt, current.empty() ? std::nullopt : current.front().order, static_cast<int>(rules.size()));
  std::vector<models::Rule> added = rules.toVector();
  for (std::size_t i = 0; i < added.size(); ++i) {
    added[i].order = keys[i];
    added[i].profileId = _owner();
  }
  std::vector<models::Rule> items = added;
  for (const auto& rule : current) items.push_back(rule);
  database::Database& db = this->db();
  // One rule after the other, all or none.
  this->commit(List<models::Rule>(std::move(items)), [&db, added, owner = _owner()] {
    return detail::upsertInTransaction(db, db.rules(), added, owner);
  });
}

template <class Base>
void RuleListMixin<Base>::deleteRules(std::vector<std::int64_t> ids) {
  std::vector<models::Rule> items = this->currentValue().toVector();
  std::erase_if(items, [&](const models::Rule& r) { return std::find(ids.begin(), ids.end(), r.id) != ids.end(); });
  database::Database& db = this->db();
  this->commit(List<models::Rule>(std::move(items)), [&db, ids] { return db.rulesDao().deleteRulesByIds(ids); });
}

template <class Base>
void RuleListMixin<Base>::order(std::size_t oldIndex, std::size_t newIndex) {
  std::vector<models::Rule> items = this->currentValue().toVector();
  const auto moved = detail::moveWithKey(items, oldIndex, newIndex);
  if (!moved) return;
  database::Database& db = this->db();
  this->commit(List<models::Rule>(std::move(items)), [&db, id = moved->id, key = moved->order]() -> QCoro::Task<void> {
    auto write = db.rulesDao().setRuleOrder(id, key);
    co_await std::move(write);
  });
}

template class RuleListMixin<container::StreamNotifier<List<models::Rule>>>;
template class RuleListMixin<container::FamilyStreamNotifier<List<models::Rule>, std::int64_t>>;

const container::StreamNotifierProvider<GlobalRules> globalRulesProvider("globalRulesProvider", Lifetime::autoDispose);
const container::StreamNotifierProviderFamily<ProfileRules> profileRulesProvider("profileRulesProvider",
                                                                                Lifetime::autoDispose);

async::Stream<List<models::Rule>> GlobalRules::build() {
  auto query = db().rulesDao().globalRules();
  return guardStream(query.watch(), [query] { return query.get(); });
}

async::Stream<List<models::Rule>> ProfileRules::build(const std::int64_t& profileId) {
  auto query = db().rulesDao().rulesOfProfile(profileId);
  return guardStream(query.watch(), [query] { return query.get(); });
}

void ProfileRules::putAllOrdered(List<models::Rule> rules) {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(rules.size()));
  std::vector<models::Rule> items = rules.toVector();
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].order = keys[i];
    items[i].profileId = arg();
  }
  List<models::Rule> next(std::move(items));
  database::Database& target = db();
  // The table gets the same keys: they depend on the count alone.
  commit(next, [&target, next, profileId = arg()] {
    return target.batch(
        [&target, next, profileId](database::Batch& batch) { target.rulesDao().replaceProfileRules(profileId, batch, next); });
  });
}

void ProfileRules::insertAfter(Map<std::int64_t, models::Rule> inserts) {
  auto [items, added] = detail::withInsertsAfter(currentValue(), inserts, arg());
  if (added.empty()) return;
  database::Database& target = db();
  commit(List<models::Rule>(std::move(items)), [&target, added, profileId = arg()] {
    return detail::upsertInTransaction(target, target.rules(), added, profileId);
  });
}

// ---- the rename road ----

namespace {

// The profile's record after a proxy or group rename, given the members of its groups as they
// were before it.
models::Profile renamedProfile(const models::Profile& profile, const models::Renames& renames, bool group,
                               const std::unordered_map<std::string, std::set<std::string>>& members) {
  models::Profile out = profile;
  out.overrides = profile.overrides.renameProxies(renames);
  std::vector<std::pair<std::string, std::string>> selected;
  for (const auto& [groupName, proxy] : profile.selectedMap) {
    const auto listed = members.find(groupName);
    const bool lists = listed != members.end() && listed->second.contains(proxy);
    selected.emplace_back(group ? models::renamed(renames, groupName) : groupName,
                          lists ? models::renamed(renames, proxy) : proxy);
  }
  out.selectedMap = Map<std::string, std::string>(std::move(selected));
  if (group) {
    if (profile.currentGroupName) out.currentGroupName = models::renamed(renames, *profile.currentGroupName);
    std::vector<std::string> unfolded;
    for (const auto& name : profile.unfoldSet) unfolded.push_back(models::renamed(renames, name));
    out.unfoldSet = Set<std::string>(std::move(unfolded));
  }
  return out;
}

}  // namespace

QCoro::Task<std::optional<Profiles::Update>> renameProxyReferences(database::Database& db, database::Tx& tx,
                                                                   std::int64_t profileId, std::string oldName,
                                                                   std::string newName, bool group) {
  auto read = db.proxyGroupsDao().groupsOfProfile(profileId).get(tx);
  const List<models::ProxyGroup> groups = co_await std::move(read);
  if (!group) {
    // A group of that name is what the profile's references mean.
    for (const auto& g : groups)
      if (g.name == oldName || g.name == newName) co_return std::nullopt;
  }
  const models::Renames renames{{oldName, newName}};
  std::unordered_map<std::string, std::set<std::string>> members;
  for (const auto& g : groups) {
    auto& names = members[g.name];
    if (g.proxies) names.insert(g.proxies->begin(), g.proxies->end());
  }
  auto rewrite = db.proxyGroupsDao().rewriteGroups(
      tx, groups, [&renames](const models::ProxyGroup& g) { return g.renameProxies(renames); });
  co_await std::move(rewrite);
  auto rules = db.rulesDao().renameRuleTarget(tx, profileId, newName, oldName);
  co_await std::move(rules);
  auto dialers = db.proxyDialersDao().renameDialerTarget(tx, profileId, newName, oldName);
  co_await std::move(dialers);
  co_return Profiles::Update([renames, group, members = std::move(members)](const models::Profile& profile) {
    return renamedProfile(profile, renames, group, members);
  });
}

}  // namespace korvel::providers
