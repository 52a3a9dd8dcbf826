#include "korvel_app/database/rules.h"

#include <map>

#include "korvel_app/common/indexing.h"
#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawRule)
KORVEL_ROW_JSON_IMPL(RawDisabledRule)
KORVEL_RECORD_IMPL(RulesCompanion)
KORVEL_RECORD_IMPL(DisabledRulesCompanion)

namespace {

constexpr ColumnInfo kRuleColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"profile_id", "profileId", SqlType::integer, true, {}, "REFERENCES profiles (id) ON DELETE CASCADE"},
    {"rule_action", "ruleAction", SqlType::text, false, {}, {}, true},
    {"content", "content", SqlType::text, true},
    {"rule_target", "ruleTarget", SqlType::text, true},
    {"rule_provider", "ruleProvider", SqlType::text, true},
    {"sub_rule", "subRule", SqlType::text, true},
    {"no_resolve", "noResolve", SqlType::integer, false, "0", "CHECK (\"no_resolve\" IN (0, 1))"},
    {"src", "src", SqlType::integer, false, "0", "CHECK (\"src\" IN (0, 1))"},
    {"order", "order", SqlType::text, true},
};
constexpr std::string_view kRuleKey[] = {"id"};
constexpr TableInfo kRuleTable{"rules", kRuleColumns, kRuleKey};

constexpr ColumnInfo kDisabledColumns[] = {
    {"profile_id", "profileId", SqlType::integer, false, {}, "REFERENCES profiles (id) ON DELETE CASCADE"},
    {"rule_id", "ruleId", SqlType::integer, false, {}, "REFERENCES rules (id) ON DELETE CASCADE"},
};
constexpr std::string_view kDisabledKey[] = {"profile_id", "rule_id"};
constexpr TableInfo kDisabledTable{"disabled_rules", kDisabledColumns, kDisabledKey};

const std::vector<SqlValue>& logicActions() {
  static const std::vector<SqlValue> actions = {std::string("AND"), std::string("OR"), std::string("NOT"),
                                                std::string("SUB_RULE")};
  return actions;
}

// Matches rows whose content holds the name anywhere. The name is bound, not spliced; its own
// "%" and "_" still act as wildcards, which only widens this pre-filter.
Condition contentMentions(std::string_view column, const std::string& name) {
  return Condition(quoteIdentifier(column) + " LIKE '%' || ? || '%'", {name});
}

Map<std::int64_t, Set<std::string>> foldTargets(const std::vector<SqlRow>& rows, std::string_view targetColumn) {
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<std::string>> targets;
  for (const auto& row : rows) {
    const std::int64_t profileId = row.readInt("profile_id");
    auto [it, added] = targets.try_emplace(profileId);
    if (added) order.push_back(profileId);
    it->second.push_back(row.readText(targetColumn));
  }
  std::vector<std::pair<std::int64_t, Set<std::string>>> entries;
  for (std::int64_t id : order) entries.emplace_back(id, Set<std::string>(targets[id]));
  return Map<std::int64_t, Set<std::string>>(std::move(entries));
}

}  // namespace

const TableInfo& rulesInfo() { return kRuleTable; }
const TableInfo& disabledRulesInfo() { return kDisabledTable; }

RulesCompanion RulesCompanion::insert(models::RuleAction ruleAction) {
  RulesCompanion c;
  c.ruleAction = ruleAction;
  return c;
}

DisabledRulesCompanion DisabledRulesCompanion::insert(std::int64_t profileId, std::int64_t ruleId) {
  DisabledRulesCompanion c;
  c.profileId = profileId;
  c.ruleId = ruleId;
  return c;
}

models::Rule toRule(const RawRule& row) {
  return models::Rule{.id = row.id,
                      .profileId = row.profileId,
                      .ruleAction = row.ruleAction,
                      .content = row.content,
                      .ruleTarget = row.ruleTarget,
                      .ruleProvider = row.ruleProvider,
                      .subRule = row.subRule,
                      .noResolve = row.noResolve,
                      .src = row.src,
                      .order = row.order};
}

RulesCompanion toCompanion(const models::Rule& rule, std::optional<std::int64_t> profileId,
                           std::optional<std::string> order) {
  RulesCompanion c;
  c.id = rule.id;
  c.profileId = profileId ? profileId : rule.profileId;
  c.ruleAction = rule.ruleAction;
  c.content = rule.content;
  c.ruleTarget = rule.ruleTarget;
  c.ruleProvider = rule.ruleProvider;
  c.subRule = rule.subRule;
  c.noResolve = rule.noResolve;
  c.src = rule.src;
  c.order = order ? order : rule.order;
  return c;
}

models::DisabledRule toDisabledRule(const RawDisabledRule& row) {
  return models::DisabledRule{.profileId = row.profileId, .ruleId = row.ruleId};
}

DisabledRulesCompanion toCompanion(const models::DisabledRule& rule) {
  return DisabledRulesCompanion::insert(rule.profileId, rule.ruleId);
}

SelectQuery RulesDao::rulesOf(std::optional<std::int64_t> profileId) const {
  return selectStatement(rulesInfo(), profileId ? columnEquals("profile_id", *profileId) : columnIsNull("profile_id"),
                         {{"order", false, true}});
}

Selectable<models::Rule> RulesDao::globalRules() const {
  return _db.selectRows<models::Rule>(
      rulesOf(std::nullopt), [](const SqlRow& row) { return toRule(readRow<RawRule>(row)); }, "RulesDao.rules");
}

Selectable<models::Rule> RulesDao::rulesOfProfile(std::int64_t profileId) const {
  return _db.selectRows<models::Rule>(
      rulesOf(profileId), [](const SqlRow& row) { return toRule(readRow<RawRule>(row)); }, "RulesDao.rules");
}

Selectable<std::int64_t> RulesDao::disabledRuleIds(std::int64_t profileId) const {
  return _db.selectRows<std::int64_t>(
      selectStatement(disabledRulesInfo(), columnEquals("profile_id", profileId), {}, std::nullopt, {"rule_id"}),
      [](const SqlRow& row) { return row.readInt("rule_id"); }, "RulesDao.disabledRuleIds");
}

Selectable<models::Rule> RulesDao::addedRulesOf(std::int64_t profileId) const {
  const Condition applies =
      (columnIsNull("profile_id") || columnEquals("profile_id", profileId)) &&
      Condition(quoteIdentifier("id") + " NOT IN (SELECT " + quoteIdentifier("rule_id") + " FROM " +
                    quoteIdentifier(disabledRulesInfo().name) + " WHERE " + quoteIdentifier("profile_id") + " = ?)",
                {profileId});
  SelectQuery query = selectStatement(rulesInfo(), applies, {});
  query.sql += " ORDER BY " + quoteIdentifier("profile_id") + " IS NULL ASC, " + quoteIdentifier("order") +
               " ASC NULLS LAST";
  query.readsFrom.emplace_back(disabledRulesInfo().name);
  return _db.selectRows<models::Rule>(
      std::move(query), [](const SqlRow& row) { return toRule(readRow<RawRule>(row)); }, "RulesDao.rules");
}

QCoro::Task<void> RulesDao::upsertRule(models::Rule rule, std::optional<std::int64_t> profileId) const {
  auto call = _db.insertOnConflictUpdate(_rules, toCompanion(rule, profileId));
  co_await std::move(call);
}

QCoro::Task<void> RulesDao::deleteRulesByIds(std::vector<std::int64_t> ids) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    deleteInChunks<RulesTable>(ids, batch, _rules, [](const RulesTable&, const std::vector<std::int64_t>& slice) {
      return columnIn("id", sqlValuesOf(slice));
    });
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

QCoro::Task<std::int64_t> RulesDao::setRuleOrder(std::int64_t ruleId, std::optional<std::string> order) const {
  RulesCompanion values;
  values.order = order;
  auto call = _db.update(_rules, values, columnEquals("id", ruleId));
  co_return co_await std::move(call);
}

namespace {

WriteStatement ruleTargetRename(const RulesTable& rules, std::int64_t profileId, const std::string& newTarget,
                                const std::string& oldTarget) {
  RulesCompanion values;
  values.ruleTarget = std::optional<std::string>(newTarget);
  return rules.updateOf(values, columnEquals("profile_id", profileId) && columnEquals("rule_target", oldTarget));
}

}  // namespace

QCoro::Task<std::int64_t> RulesDao::renameRuleTarget(std::int64_t profileId, std::string newTarget,
                                                     std::string oldTarget) const {
  auto call = _db.executor()->buildWrite([&] { return ruleTargetRename(_rules, profileId, newTarget, oldTarget); });
  co_return co_await std::move(call);
}

QCoro::Task<std::int64_t> RulesDao::renameRuleTarget(Tx& tx, std::int64_t profileId, std::string newTarget,
                                                     std::string oldTarget) const {
  auto call = tx.buildWrite([&] { return ruleTargetRename(_rules, profileId, newTarget, oldTarget); });
  co_return co_await std::move(call);
}

QCoro::Task<std::int64_t> RulesDao::renameRuleProvider(Tx& tx, Set<std::int64_t> profileIds, std::string newName,
                                                       std::string oldName) const {
  if (profileIds.empty()) co_return 0;
  const auto ids = sqlValuesOf(profileIds.toVector());
  RulesCompanion values;
  values.ruleProvider = std::optional<std::string>(newName);
  auto renameSets = tx.buildWrite([&] { return _rules.updateOf(values, columnIn("profile_id", ids) &&
                                                        columnEquals("rule_action", std::string("RULE_SET")) &&
                                                        columnEquals("rule_provider", oldName)); });
  std::int64_t count = co_await std::move(renameSets);
  const auto query = _db.selectRows<models::Rule>(
      selectStatement(rulesInfo(),
                      columnIn("profile_id", ids) && columnIn("rule_action", logicActions()) &&
                          contentMentions("content", oldName),
                      {}),
      [](const SqlRow& row) { return toRule(readRow<RawRule>(row)); }, "RulesDao.rules");
  auto read = query.get(tx);
  const auto candidates = co_await std::move(read);
  const models::Renames renames{{oldName, newName}};
  for (const auto& rule : candidates) {
    bool names = false;
    for (const auto& reference : rule.ruleSetReferences()) names = names || reference == oldName;
    if (!names) continue;
    RulesCompanion content;
    content.content = rule.renameRuleSets(renames).content;
    auto call = tx.buildWrite([&] { return _rules.updateOf(content, columnEquals("id", rule.id)); });
    co_await std::move(call);
    ++count;
  }
  co_return count;
}

QCoro::Task<Set<std::int64_t>> RulesDao::profilesUsingRuleProvider(std::string name) const {
  const Condition where =
      Condition("\"profiles\".\"type\" = ?", {std::string("custom")}) &&
      ((Condition("\"rules\".\"rule_action\" = ?", {std::string("RULE_SET")}) &&
        Condition("\"rules\".\"rule_provider\" = ?", {name})) ||
       (Condition("\"rules\".\"rule_action\" IN (?, ?, ?, ?)", logicActions()) &&
        Condition("\"rules\".\"content\" LIKE '%' || ? || '%'", {name})));
  SelectQuery query{
      "SELECT DISTINCT \"rules\".\"profile_id\" AS \"profile_id\", \"rules\".\"rule_action\" AS \"rule_action\", "
      "\"rules\".\"content\" AS \"content\", \"rules\".\"rule_provider\" AS \"rule_provider\" FROM \"rules\" "
      "INNER JOIN \"profiles\" ON \"profiles\".\"id\" = \"rules\".\"profile_id\" WHERE " +
          where.sql(),
      where.args(),
      {"rules", "profiles"}};
  const auto select = _db.customSelect(query.sql, query.args, query.readsFrom);
  auto call = select.get();
  const auto rows = co_await std::move(call);
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) {
    models::Rule rule{.id = -1,
                      .ruleAction = EnumNameConverter<models::RuleAction>::fromSql(row.readText("rule_action")),
                      .content = row.readTextOrNull("content"),
                      .ruleProvider = row.readTextOrNull("rule_provider")};
    for (const auto& reference : rule.ruleSetReferences()) {
      if (reference == name) {
        ids.push_back(row.readInt("profile_id"));
        break;
      }
    }
  }
  co_return Set<std::int64_t>(std::move(ids));
}

QCoro::Task<Map<std::int64_t, Set<std::string>>> RulesDao::profilesByTargets(std::vector<std::string> targets) const {
  if (targets.empty()) co_return Map<std::int64_t, Set<std::string>>();
  const Condition where = columnIsNotNull("profile_id") && columnIn("rule_target", sqlValuesOf(targets));
  SelectQuery query{"SELECT DISTINCT \"profile_id\", \"rule_target\" FROM \"rules\" WHERE " + where.sql(),
                    where.args(),
                    {"rules"}};
  const auto select = _db.customSelect(query.sql, query.args, query.readsFrom);
  auto call = select.get();
  const auto rows = co_await std::move(call);
  co_return foldTargets(rows.items(), "rule_target");
}

void RulesDao::replaceProfileRules(std::int64_t profileId, Batch& batch, const List<models::Rule>& rules) const {
  const auto keys = common::indexing().generateNKeys(static_cast<int>(rules.size()));
  std::vector<RulesCompanion> rows;
  rows.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) rows.push_back(toCompanion(rules[i], profileId, keys[i]));
  syncRows(columnEquals("profile_id", profileId), rows, batch, _rules, true);
}

void RulesDao::putAll(Batch& batch, const List<models::Rule>& rules, const List<models::DisabledRule>& disabled,
                      const std::optional<std::string>& after) const {
  const auto keys = common::indexing().generateNKeysBetween(after, std::nullopt, static_cast<int>(rules.size()));
  for (std::size_t i = 0; i < rules.size(); ++i)
    batch.insertOnConflictUpdate(_rules, toCompanion(rules[i], std::nullopt, keys[i]));
  for (const auto& rule : disabled) batch.insertOnConflictUpdate(_disabledRules, toCompanion(rule));
}

void RulesDao::replaceAll(Batch& batch, const List<models::Rule>& rules,
                          const List<models::DisabledRule>& disabled) const {
  batch.deleteWhere(_disabledRules, always());
  batch.deleteWhere(_rules, always());
  putAll(batch, rules, disabled);
}

QCoro::Task<void> RulesDao::disableRule(std::int64_t profileId, std::int64_t ruleId) const {
  auto call = _db.insertOnConflictUpdate(_disabledRules, DisabledRulesCompanion::insert(profileId, ruleId));
  co_await std::move(call);
}

QCoro::Task<std::int64_t> RulesDao::enableRule(std::int64_t profileId, std::int64_t ruleId) const {
  auto call = _db.deleteWhere(_disabledRules,
                              columnEquals("profile_id", profileId) && columnEquals("rule_id", ruleId));
  co_return co_await std::move(call);
}

}  // namespace korvel::database
