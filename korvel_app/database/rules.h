#pragma once

// The rules table (global rules have no profile) and the disabled_rules table (a global
// rule switched off in one profile).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/models/state.h"

namespace korvel::database {

class DatabaseAccess;

struct RawRule {
  std::int64_t id = 0;
  std::optional<std::int64_t> profileId;
  models::RuleAction ruleAction = models::RuleAction::DOMAIN;
  std::optional<std::string> content;
  std::optional<std::string> ruleTarget;
  std::optional<std::string> ruleProvider;
  std::optional<std::string> subRule;
  bool noResolve = false;
  bool src = false;
  std::optional<std::string> order;
  KORVEL_ROW_RECORD(RawRule, id, profileId, ruleAction, content, ruleTarget, ruleProvider, subRule, noResolve, src,
                    order)
};

struct RulesCompanion {
  Value<std::int64_t> id;
  Value<std::optional<std::int64_t>> profileId;
  Value<models::RuleAction> ruleAction;
  Value<std::optional<std::string>> content;
  Value<std::optional<std::string>> ruleTarget;
  Value<std::optional<std::string>> ruleProvider;
  Value<std::optional<std::string>> subRule;
  Value<bool> noResolve;
  Value<bool> src;
  Value<std::optional<std::string>> order;
  KORVEL_RECORD(RulesCompanion, id, profileId, ruleAction, content, ruleTarget, ruleProvider, subRule, noResolve, src,
                order)

  static RulesCompanion insert(models::RuleAction ruleAction);
};

struct RawDisabledRule {
  std::int64_t profileId = 0;
  std::int64_t ruleId = 0;
  KORVEL_ROW_RECORD(RawDisabledRule, profileId, ruleId)
};

struct DisabledRulesCompanion {
  Value<std::int64_t> profileId;
  Value<std::int64_t> ruleId;
  Value<std::int64_t> rowid;
  KORVEL_RECORD(DisabledRulesCompanion, profileId, ruleId, rowid)

  static DisabledRulesCompanion insert(std::int64_t profileId, std::int64_t ruleId);
};

const TableInfo& rulesInfo();
const TableInfo& disabledRulesInfo();
using RulesTable = Table<RowTraits<RawRule, RulesCompanion, &rulesInfo>>;
using DisabledRulesTable = Table<RowTraits<RawDisabledRule, DisabledRulesCompanion, &disabledRulesInfo>>;

models::Rule toRule(const RawRule& row);
// Every slot present; `profileId` and `order` replace the rule's own when given.
RulesCompanion toCompanion(const models::Rule& rule, std::optional<std::int64_t> profileId = std::nullopt,
                           std::optional<std::string> order = std::nullopt);
models::DisabledRule toDisabledRule(const RawDisabledRule& row);
DisabledRulesCompanion toCompanion(const models::DisabledRule& rule);

// Queries and writes of rules and disabled rules.
class RulesDao {
 public:
  RulesDao(DatabaseAccess& db, const RulesTable& rules, const DisabledRulesTable& disabledRules)
      : _db(db), _rules(rules), _disabledRules(disabledRules) {}

  // The global rules (no id) or one profile's rules, by order key, unkeyed last.
  SelectQuery rulesOf(std::optional<std::int64_t> profileId) const;
  Selectable<models::Rule> globalRules() const;
  Selectable<models::Rule> rulesOfProfile(std::int64_t profileId) const;
  Selectable<std::int64_t> disabledRuleIds(std::int64_t profileId) const;
  // The added rules that apply to a profile: its own, then the global ones, each by order key
  // (unkeyed last), without those it switched off.
  Selectable<models::Rule> addedRulesOf(std::int64_t profileId) const;

  QCoro::Task<void> upsertRule(models::Rule rule, std::optional<std::int64_t> profileId = std::nullopt) const;
  QCoro::Task<void> deleteRulesByIds(std::vector<std::int64_t> ids) const;
  QCoro::Task<std::int64_t> setRuleOrder(std::int64_t ruleId, std::optional<std::string> order) const;
  QCoro::Task<std::int64_t> renameRuleTarget(std::int64_t profileId, std::string newTarget,
                                             std::string oldTarget) const;
  // The same inside the caller's transaction.
  QCoro::Task<std::int64_t> renameRuleTarget(Tx& tx, std::int64_t profileId, std::string newTarget,
                                             std::string oldTarget) const;
  // RULE-SET rules naming the provider, and logic rules whose nested rule sets name it, get
  // the new name; gives how many rules changed. Runs inside the caller's transaction.
  QCoro::Task<std::int64_t> renameRuleProvider(Tx& tx, Set<std::int64_t> profileIds, std::string newName,
                                               std::string oldName) const;
  // Custom profiles with a rule that refers to the rule provider.
  QCoro::Task<Set<std::int64_t>> profilesUsingRuleProvider(std::string name) const;
  // Profile id to the targets among `targets` that its own rules send traffic to.
  QCoro::Task<Map<std::int64_t, Set<std::string>>> profilesByTargets(std::vector<std::string> targets) const;

  // The profile's rules become `rules`, in list order, under fresh order keys.
  void replaceProfileRules(std::int64_t profileId, Batch& batch, const List<models::Rule>& rules) const;
  // The rules get fresh order keys in list order, after `after` when given.
  void putAll(Batch& batch, const List<models::Rule>& rules, const List<models::DisabledRule>& disabled,
              const std::optional<std::string>& after = std::nullopt) const;
  void replaceAll(Batch& batch, const List<models::Rule>& rules, const List<models::DisabledRule>& disabled) const;

  QCoro::Task<void> disableRule(std::int64_t profileId, std::int64_t ruleId) const;
  QCoro::Task<std::int64_t> enableRule(std::int64_t profileId, std::int64_t ruleId) const;

 private:
  DatabaseAccess& _db;
  RulesTable _rules;
  DisabledRulesTable _disabledRules;
};

}  // namespace korvel::database
