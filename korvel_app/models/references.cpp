#include "korvel_app/models/references.h"

#include <vector>

#include "korvel_app/models/rule.h"
#include "korvel_app/models/text_util.h"

namespace korvel::models {

namespace {

constexpr std::string_view kPrefix = "rule-set:";
constexpr std::string_view kKeyword = "rule-set";

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && detail::isBlank(s[i])) ++i;
  return i;
}

bool keywordAt(std::string_view s, std::size_t i) {
  return s.size() - i >= kKeyword.size() && detail::lowerAscii(s.substr(i, kKeyword.size())) == kKeyword;
}

// After "RULE-SET" at `i`: the blanks, the comma and the blanks that follow, as the pattern
// takes them. Returns the index after the comma, or npos.
std::size_t commaAfterKeyword(std::string_view s, std::size_t i) {
  i = skipBlanks(s, i + kKeyword.size());
  if (i >= s.size() || s[i] != ',') return std::string_view::npos;
  return i + 1;
}

// The name between `afterComma` (blanks first) and the terminator at `terminator`: the run
// without its trailing blanks. When nothing but blanks stands there, the last of them is
// the name, as the lazy pattern ends up taking it; with no blank either, there is no name.
std::optional<std::pair<std::size_t, std::size_t>> nameBefore(std::string_view s, std::size_t afterComma,
                                                                std::size_t terminator) {
  const std::size_t start = skipBlanks(s, afterComma);
  std::size_t end = terminator;
  while (end > start && detail::isBlank(s[end - 1])) --end;
  if (end > start) return std::pair{start, end};
  if (start > afterComma) return std::pair{start - 1, start};
  return std::nullopt;
}

std::string replaceName(const std::string& text, const detail::RuleSetMatch& m, const Renames& renames) {
  const std::string name = text.substr(m.nameStart, m.nameEnd - m.nameStart);
  return text.substr(m.start, m.nameStart - m.start) + renamed(renames, name) + text.substr(m.nameEnd, m.end - m.nameEnd);
}

}  // namespace

std::string renamed(const Renames& renames, const std::string& name) {
  if (const std::string* to = renames.find(name)) return *to;
  return name;
}

std::optional<std::pair<std::size_t, std::size_t>> ruleSetNameSpan(std::string_view entry, bool policyKey) {
  if (entry.size() < kPrefix.size() || detail::lowerAscii(entry.substr(0, kPrefix.size())) != kPrefix) {
    return std::nullopt;
  }
  const std::size_t start = kPrefix.size();
  if (policyKey && entry.find(',', start) == std::string_view::npos) return std::pair{start, entry.size()};
  const std::size_t colon = entry.find(':', start);
  return std::pair{start, colon == std::string_view::npos ? entry.size() : colon};
}

List<std::string> ruleSetNamesIn(std::string_view entry, bool policyKey) {
  auto span = ruleSetNameSpan(entry, policyKey);
  if (!span) return {};
  std::vector<std::string> names;
  for (std::string_view part : detail::splitAt(entry.substr(span->first, span->second - span->first), ','))
    names.emplace_back(part);
  return List<std::string>(std::move(names));
}

std::string renameRuleSetsInEntry(const std::string& entry, const Renames& renames, bool policyKey) {
  auto span = ruleSetNameSpan(entry, policyKey);
  if (!span) return entry;
  std::vector<std::string> parts;
  for (std::string_view part : detail::splitAt(std::string_view(entry).substr(span->first, span->second - span->first), ','))
    parts.push_back(renamed(renames, std::string(part)));
  return entry.substr(0, span->first) + detail::joined(parts, ",") + entry.substr(span->second);
}

Map<std::string, std::string> renameRuleSetKeys(const Map<std::string, std::string>& policy, const Renames& renames) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(policy.size());
  for (const auto& [key, value] : policy) entries.emplace_back(renameRuleSetsInEntry(key, renames, true), value);
  return Map<std::string, std::string>(std::move(entries));
}

namespace detail {

std::optional<RuleSetMatch> findNestedRuleSet(std::string_view text, std::size_t from) {
  for (std::size_t p = text.find('(', from); p != std::string_view::npos; p = text.find('(', p + 1)) {
    const std::size_t keyword = skipBlanks(text, p + 1);
    if (!keywordAt(text, keyword)) continue;
    const std::size_t afterComma = commaAfterKeyword(text, keyword);
    if (afterComma == std::string_view::npos) continue;
    const std::size_t terminator = text.find_first_of(",()", afterComma);
    if (terminator == std::string_view::npos || text[terminator] == '(') continue;
    auto name = nameBefore(text, afterComma, terminator);
    if (!name) continue;
    return RuleSetMatch{p, name->first, name->second, terminator + 1};
  }
  return std::nullopt;
}

std::optional<RuleSetMatch> matchLeadingRuleSet(std::string_view text) {
  const std::size_t keyword = skipBlanks(text, 0);
  if (!keywordAt(text, keyword)) return std::nullopt;
  const std::size_t afterComma = commaAfterKeyword(text, keyword);
  if (afterComma == std::string_view::npos) return std::nullopt;
  std::size_t terminator = text.find(',', afterComma);
  if (terminator == std::string_view::npos) terminator = text.size();
  auto name = nameBefore(text, afterComma, terminator);
  if (!name) return std::nullopt;
  return RuleSetMatch{0, name->first, name->second, terminator < text.size() ? terminator + 1 : terminator};
}

std::string renameNestedRuleSets(const std::string& text, const Renames& renames) {
  std::string out;
  std::size_t copied = 0;
  for (auto m = findNestedRuleSet(text, 0); m; m = findNestedRuleSet(text, m->end)) {
    out.append(text, copied, m->start - copied);
    out += replaceName(text, *m, renames);
    copied = m->end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

std::string renameLeadingRuleSet(const std::string& text, const Renames& renames) {
  auto m = matchLeadingRuleSet(text);
  if (!m) return text;
  return replaceName(text, *m, renames) + text.substr(m->end);
}

}  // namespace detail

List<std::string> Rule::ruleSetReferences() const {
  switch (ruleAction) {
    case RuleAction::RULE_SET:
      if (ruleProvider) return {*ruleProvider};
      return {};
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE: {
      if (!content) return {};
      std::vector<std::string> names;
      for (auto m = detail::findNestedRuleSet(*content, 0); m; m = detail::findNestedRuleSet(*content, m->end))
        names.push_back(content->substr(m->nameStart, m->nameEnd - m->nameStart));
      return List<std::string>(std::move(names));
    }
    default:
      return {};
  }
}

Rule Rule::renameRuleSets(const Renames& renames) const& { return Rule(*this).renameRuleSets(renames); }

Rule Rule::renameRuleSets(const Renames& renames) && {
  switch (ruleAction) {
    case RuleAction::RULE_SET:
      if (ruleProvider) ruleProvider = renamed(renames, *ruleProvider);
      break;
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
      if (content) content = detail::renameNestedRuleSets(*content, renames);
      break;
    default:
      break;
  }
  return std::move(*this);
}

}  // namespace korvel::models
