#pragma once

// The textual forms in which a configuration names rule sets, and their rewriting when rule
// sets get new names: RULE-SET rules, RULE-SET conditions nested in logic rules, and
// entries with the "rule-set:" prefix (DNS policy keys, DNS and sniffer list entries).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/records/record.h"

namespace korvel::models {

// Old name -> new name.
using Renames = Map<std::string, std::string>;

// The new name for `name`, or `name` itself.
std::string renamed(const Renames& renames, const std::string& name);

// The names span (start, end) of an entry that starts with "rule-set:" (in any case), or
// nothing. A policy key without a "," after the prefix names one rule set up to its end;
// otherwise the names end at the first ":" after the prefix.
std::optional<std::pair<std::size_t, std::size_t>> ruleSetNameSpan(std::string_view entry, bool policyKey = false);

// The names of the span, split at "," and not trimmed; empty without the prefix.
List<std::string> ruleSetNamesIn(std::string_view entry, bool policyKey = false);

// The entry with the names of its span replaced through `renames` (exact lookups).
std::string renameRuleSetsInEntry(const std::string& entry, const Renames& renames, bool policyKey = false);

// A policy map whose keys are rewritten as policy keys. Keys that become equal keep the
// first one's place and the later one's value.
Map<std::string, std::string> renameRuleSetKeys(const Map<std::string, std::string>& policy, const Renames& renames);

namespace detail {

// One RULE-SET condition found in a text: [start, end) is the whole match, [nameStart,
// nameEnd) the rule-set name.
struct RuleSetMatch {
  std::size_t start = 0;
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  std::size_t end = 0;
};

// The next condition "(" RULE-SET "," name followed by "," or ")" at or after `from`
// (keyword in any case, spaces allowed around the keyword, the comma and the name; the name
// holds no comma or parenthesis).
std::optional<RuleSetMatch> findNestedRuleSet(std::string_view text, std::size_t from = 0);

// A RULE-SET condition at the start of a text written as a rule: RULE-SET "," name followed
// by "," or the end (the name holds no comma).
std::optional<RuleSetMatch> matchLeadingRuleSet(std::string_view text);

// `text` with every nested condition's name replaced through `renames`.
std::string renameNestedRuleSets(const std::string& text, const Renames& renames);

// `text` with the leading condition's name replaced through `renames`.
std::string renameLeadingRuleSet(const std::string& text, const Renames& renames);

}  // namespace detail

}  // namespace korvel::models
