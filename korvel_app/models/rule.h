#pragma once

// Routing rules. Every rule that reaches the core is written as a rule line by Rule::value,
// and every rule line the application reads becomes a record through Rule::parse.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "korvel_app/models/references.h"
#include "platform/records/record.h"

namespace korvel::models {

// The rule keyword of an action: its name with "_" written as "-" ("DOMAIN-SUFFIX").
std::string_view ruleKeyword(RuleAction action);

// The action whose keyword equals `keyword` exactly.
std::optional<RuleAction> ruleActionOfKeyword(std::string_view keyword);

// Whether the "src" and "no-resolve" flags are written for an action.
bool supportsNoResolve(RuleAction action);

// Every action but MATCH, RULE-SET and SUB-RULE, in declaration order: the keyword choices
// of the rule forms.
const List<RuleAction>& payloadRuleActions();

// How a built-in target is written in rules ("REJECT-DROP").
std::string_view ruleTargetName(RuleTarget target);
// The built-in targets' names, in declaration order.
const List<std::string>& baseTargetNames();
const Set<std::string>& baseTargets();
// The built-in targets' names followed by "GLOBAL".
const List<std::string>& ruleTargetNames();
const Set<std::string>& ruleTargets();

// One routing rule. `profileId` is absent for global rules; -1 as `id` marks a rule an
// editor has not stored yet. Parsing puts a RULE-SET payload in `ruleProvider` (never in
// `content`) and a SUB-RULE target in `subRule` (never in `ruleTarget`), and leaves no
// field holding an empty text.
struct Rule {
  std::int64_t id = -1;
  std::optional<std::int64_t> profileId;
  RuleAction ruleAction = RuleAction::DOMAIN;
  std::optional<std::string> content;
  std::optional<std::string> ruleTarget;
  std::optional<std::string> ruleProvider;
  std::optional<std::string> subRule;
  bool noResolve = false;
  bool src = false;
  std::optional<std::string> order;
  // The JSON form leaves `profileId` out.
  KORVEL_JSON_RECORD(Rule, id, profileId, ruleAction, content, ruleTarget, ruleProvider, subRule, noResolve, src,
                     order)

  // A rule line (keyword, payload, target and flags separated by ","); never fails. The id
  // is a new one when none is given.
  static Rule parse(std::string_view line, std::optional<std::int64_t> id = std::nullopt);

  // The rule line.
  std::string value() const;

  // What is wrong with the payload, or nothing.
  std::optional<RulePayloadError> payloadError() const;

  // The rule-set names the rule refers to, in order, repeats kept: a RULE-SET rule's payload,
  // or every RULE-SET condition nested in a logic rule.
  List<std::string> ruleSetReferences() const;

  // A copy whose rule-set references carry their new names.
  Rule renameRuleSets(const Renames& renames) const&;
  // The same rule, its fields taken rather than copied.
  Rule renameRuleSets(const Renames& renames) &&;
};

// The target of the last MATCH line that has one.
std::optional<std::string> matchTargetOf(const std::vector<std::string>& lines);

// A line of a rule list text whose keyword is no rule keyword. Line numbers count every
// line of the text from 1.
class RuleLineException : public std::runtime_error {
 public:
  explicit RuleLineException(int lineNumber);
  int lineNumber() const { return _lineNumber; }

 private:
  int _lineNumber;
};

// The rule list as the rule editor shows it: one "- <line>" per rule, quoted where YAML
// would misread the line.
std::string ruleListText(const List<Rule>& rules);

struct NumberedRule {
  int lineNumber = 0;
  Rule rule;
};

// The rules of an edited rule list text, in text order. A line that is unchanged keeps the
// id of an old rule with that line (one old rule per occurrence); other lines get new ids.
// Throws RuleLineException for the first line whose keyword is unknown.
std::vector<NumberedRule> parseRuleListText(std::string_view text, const List<Rule>& oldRules);

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Rule)
