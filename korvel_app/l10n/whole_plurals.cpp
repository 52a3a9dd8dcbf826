#include "korvel_app/l10n/whole_plurals.h"

#include <charconv>
#include <string>

namespace korvel::l10n {

namespace {

// The pieces of `text` between `separator`s, the last one included even when empty.
std::vector<std::string_view> ruleParts(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    if (next == std::string_view::npos) {
      parts.push_back(text.substr(at));
      return parts;
    }
    parts.push_back(text.substr(at, next - at));
    at = next + separator.size();
  }
}

std::string_view ruleTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == ',')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.remove_suffix(1);
  return text;
}

// The words of `text`, split at spaces and commas.
std::vector<std::string_view> ruleWords(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != ',') ++end;
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

std::optional<std::uint64_t> ruleNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<PluralCategory> ruleCategory(std::string_view keyword) {
  if (keyword == "zero") return PluralCategory::zero;
  if (keyword == "one") return PluralCategory::one;
  if (keyword == "two") return PluralCategory::two;
  if (keyword == "few") return PluralCategory::few;
  if (keyword == "many") return PluralCategory::many;
  if (keyword == "other") return PluralCategory::other;
  return std::nullopt;
}

}  // namespace

std::optional<WholePlurals> WholePlurals::read(std::string_view description) {
  WholePlurals plurals;
  for (std::string_view part : ruleParts(description, ";")) {
    part = ruleTrimmed(part);
    if (part.empty()) continue;
    const std::size_t colon = part.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<PluralCategory> category = ruleCategory(ruleTrimmed(part.substr(0, colon)));
    if (!category) return std::nullopt;
    const std::string_view condition = ruleTrimmed(part.substr(colon + 1));
    // "other" takes what no rule before it takes.
    if (condition.empty()) {
      if (*category != PluralCategory::other) return std::nullopt;
      continue;
    }
    Rule rule{*category, {}};
    for (std::string_view alternative : ruleParts(condition, " or ")) {
      AllOf all;
      for (std::string_view relationText : ruleParts(alternative, " and ")) {
        const std::vector<std::string_view> w = ruleWords(relationText);
        std::size_t at = 0;
        if (at >= w.size()) return std::nullopt;
        Relation relation;
        const std::string_view operand = w[at++];
        if (operand == "n" || operand == "i") relation.whole = true;
        else if (operand == "v" || operand == "w" || operand == "f" || operand == "t" || operand == "e" || operand == "c")
          relation.whole = false;
        else return std::nullopt;
        if (at < w.size() && (w[at] == "mod" || w[at] == "%")) {
          if (++at >= w.size()) return std::nullopt;
          const auto mod = ruleNumber(w[at++]);
          if (!mod || *mod == 0) return std::nullopt;
          relation.mod = *mod;
        }
        if (at < w.size() && w[at] == "not") {
          relation.negated = true;
          ++at;
        }
        if (at >= w.size()) return std::nullopt;
        const std::string_view op = w[at++];
        if (op == "!=") relation.negated = !relation.negated;
        else if (op != "in" && op != "within" && op != "is" && op != "=") return std::nullopt;
        if (op == "is" && at < w.size() && w[at] == "not") {
          relation.negated = !relation.negated;
          ++at;
        }
        if (at >= w.size()) return std::nullopt;
        for (; at < w.size(); ++at) {
          const std::size_t dots = w[at].find("..");
          const auto low = ruleNumber(dots == std::string_view::npos ? w[at] : w[at].substr(0, dots));
          const auto high = dots == std::string_view::npos ? low : ruleNumber(w[at].substr(dots + 2));
          if (!low || !high || *high < *low) return std::nullopt;
          relation.ranges.emplace_back(*low, *high);
        }
        all.push_back(std::move(relation));
      }
      rule.anyOf.push_back(std::move(all));
    }
    plurals._rules.push_back(std::move(rule));
  }
  return plurals;
}

PluralCategory WholePlurals::select(std::uint64_t count) const {
  for (const Rule& rule : _rules) {
    for (const AllOf& all : rule.anyOf) {
      bool holds = true;
      for (const Relation& relation : all) {
        std::uint64_t value = relation.whole ? count : 0;
        if (relation.mod) value %= relation.mod;
        bool inside = false;
        for (const auto& [low, high] : relation.ranges) {
          if (value >= low && value <= high) {
            inside = true;
            break;
          }
        }
        if (inside == relation.negated) {
          holds = false;
          break;
        }
      }
      if (holds) return rule.category;
    }
  }
  return PluralCategory::other;
}

}  // namespace korvel::l10n
