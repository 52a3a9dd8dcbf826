#include "korvel_app/models/rule.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <vector>

#include "korvel_app/models/record_ids.h"
#include "korvel_app/models/text_util.h"
#include "platform/base/strings.h"
#include "korvel_app/models/yaml_scalar.h"
#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_IMPL(Rule)

namespace {

constexpr std::size_t kActionCount = records::enumValues<RuleAction>().size();

const std::array<std::string, kActionCount>& keywords() {
  static const std::array<std::string, kActionCount> table = [] {
    std::array<std::string, kActionCount> out;
    for (std::size_t i = 0; i < kActionCount; ++i) {
      std::string k(records::enumName(records::enumValues<RuleAction>()[i]));
      for (char& c : k)
        if (c == '_') c = '-';
      out[i] = std::move(k);
    }
    return out;
  }();
  return table;
}

// Actions whose payload may contain commas: the target is the last field.
bool isFreeText(RuleAction a) {
  switch (a) {
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> nonEmpty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

// A whole number of 0 or more: decimal (a leading "+" allowed) or hexadecimal after "0x".
std::optional<std::int64_t> wholeNumber(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || ptr != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// The numbers of a port-like payload ("80,443", "1000-2000", "[80-90]"), or nothing when
// it does not read as number ranges.
std::optional<std::vector<std::int64_t>> numberRanges(std::string_view payload) {
  if (payload == "*") return std::nullopt;
  std::string slashes(payload);
  for (char& c : slashes)
    if (c == ',') c = '/';
  const auto pieces = detail::splitAt(slashes, '/');
  if (pieces.size() > 28) return std::nullopt;
  std::vector<std::int64_t> numbers;
  for (std::string_view piece : pieces) {
    piece = trimmed(piece);
    if (piece.empty()) continue;
    const auto ends = detail::splitAt(piece, '-');
    if (ends.size() > 2) return std::nullopt;
    for (std::string_view end : ends) {
      std::string cleaned;
      for (char c : end)
        if (c != '[' && c != ']' && c != ' ') cleaned += c;
      auto n = wholeNumber(cleaned);
      if (!n) return std::nullopt;
      numbers.push_back(*n);
    }
  }
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

bool isRulesHeader(std::string_view line) {
  if (line.size() < 6) return false;
  if (detail::lowerAscii(line.substr(0, 5)) != "rules") return false;
  std::string_view rest = trimmed(line.substr(5));
  return rest == ":" || rest == "\xEF\xBC\x9A";  // ASCII or full-width colon
}

// A rule list entry without its "- ", its quotes and its trailing comment.
std::string cleanEntry(std::string_view line) {
  if (!line.empty() && line[0] == '-') {
    line.remove_prefix(1);
    while (!line.empty() && detail::isBlank(line[0])) line.remove_prefix(1);
  }
  if (!line.empty() && (line[0] == '\'' || line[0] == '"')) {
    if (auto text = readQuotedYamlScalar(line)) return std::move(*text);
    return std::string(line);
  }
  if (auto comment = line.find(" #"); comment != std::string_view::npos) line = line.substr(0, comment);
  return std::string(detail::trimmedEnd(line));
}

// The identifiers of the old rules by line, each line's oldest untaken one first. One flat
// table probed in place, over the lines kept in one text, with the identifiers chained
// through one vector: a hash node and a queue per line made the read slow down faster than
// the list grew.
class OldIdentifiers {
 public:
  explicit OldIdentifiers(const List<Rule>& rules) : _next(rules.size(), kNone) {
    std::size_t capacity = 16;
    while (capacity < 2 * rules.size()) capacity *= 2;
    _slots.resize(capacity);
    _ids.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
      _ids.push_back(rules[i].id);
      const std::string line = rules[i].value();
      const std::size_t hash = std::hash<std::string_view>{}(line);
      Slot& slot = slotOf(line, hash);
      if (slot.untaken == kNone) {
        slot.hash = hash;
        slot.textStart = _texts.size();
        slot.textSize = line.size();
        _texts += line;
        slot.untaken = i;
      } else {
        _next[slot.last] = i;
      }
      slot.last = i;
    }
  }

  // The oldest untaken identifier of an old rule with this line, which is then taken.
  std::optional<std::int64_t> take(std::string_view line) {
    Slot& slot = slotOf(line, std::hash<std::string_view>{}(line));
    if (slot.untaken == kNone || slot.untaken == kTaken) return std::nullopt;
    const std::int64_t id = _ids[slot.untaken];
    slot.untaken = _next[slot.untaken] == kNone ? kTaken : _next[slot.untaken];
    return id;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kTaken = static_cast<std::size_t>(-2);

  struct Slot {
    std::size_t hash = 0;
    std::size_t textStart = 0;
    std::size_t textSize = 0;
    std::size_t untaken = kNone;  // kNone: the slot is free; kTaken: every identifier is taken
    std::size_t last = kNone;
  };

  // The slot of the line, or the free slot where it would go.
  Slot& slotOf(std::string_view line, std::size_t hash) {
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = _slots[at];
      if (slot.untaken == kNone) return slot;
      if (slot.hash == hash && std::string_view(_texts).substr(slot.textStart, slot.textSize) == line) return slot;
    }
  }

  std::vector<Slot> _slots;
  std::string _texts;
  std::vector<std::int64_t> _ids;
  std::vector<std::size_t> _next;  // the next old rule with the same line
};

}  // namespace

std::string_view ruleKeyword(RuleAction action) { return keywords()[records::enumIndex(action)]; }

std::optional<RuleAction> ruleActionOfKeyword(std::string_view keyword) {
  static const std::unordered_map<std::string_view, RuleAction> byKeyword = [] {
    std::unordered_map<std::string_view, RuleAction> out;
    for (std::size_t i = 0; i < kActionCount; ++i) out.emplace(keywords()[i], records::enumValues<RuleAction>()[i]);
    return out;
  }();
  auto it = byKeyword.find(keyword);
  if (it == byKeyword.end()) return std::nullopt;
  return it->second;
}

bool supportsNoResolve(RuleAction action) {
  switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
      return true;
    default:
      return false;
  }
}

const List<RuleAction>& payloadRuleActions() {
  static const List<RuleAction> actions = [] {
    std::vector<RuleAction> out;
    for (RuleAction a : records::enumValues<RuleAction>())
      if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE) out.push_back(a);
    return List<RuleAction>(std::move(out));
  }();
  return actions;
}

std::string_view ruleTargetName(RuleTarget target) {
  switch (target) {
    case RuleTarget::DIRECT:
      return "DIRECT";
    case RuleTarget::REJECT:
      return "REJECT";
    case RuleTarget::REJECT_DROP:
      return "REJECT-DROP";
    case RuleTarget::PASS:
      return "PASS";
    case RuleTarget::PASS_RULE:
      return "PASS-RULE";
    case RuleTarget::COMPATIBLE:
      return "COMPATIBLE";
  }
  return {};
}

const List<std::string>& baseTargetNames() {
  static const List<std::string> names = [] {
    std::vector<std::string> out;
    for (RuleTarget t : records::enumValues<RuleTarget>()) out.emplace_back(ruleTargetName(t));
    return List<std::string>(std::move(out));
  }();
  return names;
}

const Set<std::string>& baseTargets() {
  static const Set<std::string> targets(baseTargetNames().toVector());
  return targets;
}

const List<std::string>& ruleTargetNames() {
  static const List<std::string> names = [] {
    std::vector<std::string> out = baseTargetNames().toVector();
    out.emplace_back("GLOBAL");
    return List<std::string>(std::move(out));
  }();
  return names;
}

const Set<std::string>& ruleTargets() {
  static const Set<std::string> targets(ruleTargetNames().toVector());
  return targets;
}

// ---- the record ----

Json Rule::toJson() const {
  return Json{{"id", id},
              {"ruleAction", records::enumName(ruleAction)},
              {"content", records::encodeValue(content)},
              {"ruleTarget", records::encodeValue(ruleTarget)},
              {"ruleProvider", records::encodeValue(ruleProvider)},
              {"subRule", records::encodeValue(subRule)},
              {"noResolve", noResolve},
              {"src", src},
              {"order", records::encodeValue(order)}};
}

Rule Rule::fromJson(const Json& json) {
  Rule r = records::recordFromJson<Rule>(json);
  r.profileId = std::nullopt;  // not part of the JSON form
  return r;
}

Rule Rule::parse(std::string_view line, std::optional<std::int64_t> id) {
  Rule r;
  r.id = id ? *id : newRecordId();
  // The fields, trimmed; the few of a usual line are held without an allocation.
  constexpr std::size_t kHeldFields = 8;
  std::array<std::string_view, kHeldFields> held;
  std::vector<std::string_view> many;
  const std::size_t fieldCount = 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
  if (fieldCount > kHeldFields) many.resize(fieldCount);
  std::string_view* const parts = fieldCount > kHeldFields ? many.data() : held.data();
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < fieldCount; ++i) {
    const std::size_t comma = line.find(',', start);
    parts[i] = trimmed(line.substr(start, comma - start));
    start = comma + 1;
  }
  parts[fieldCount - 1] = trimmed(line.substr(start));
  if (parts[0].empty()) {
    r.ruleTarget = "DIRECT";
    return r;
  }
  r.ruleAction = ruleActionOfKeyword(detail::upperAscii(parts[0])).value_or(RuleAction::DOMAIN);
  const std::size_t restCount = fieldCount - 1;
  auto rest = [&](std::size_t i) { return parts[i + 1]; };

  std::optional<std::string> payload;
  std::optional<std::string> target;
  if (r.ruleAction == RuleAction::MATCH) {
    if (restCount > 0) target = nonEmpty(rest(0));
  } else if (isFreeText(r.ruleAction)) {
    if (restCount > 0) target = nonEmpty(rest(restCount - 1));
    if (restCount >= 2) {
      std::string joinedPayload;
      for (std::size_t i = 0; i + 1 < restCount; ++i) {
        if (i) joinedPayload += ',';
        joinedPayload += rest(i);
      }
      payload = nonEmpty(joinedPayload);
    }
  } else {
    if (restCount > 0) payload = nonEmpty(rest(0));
    if (restCount > 1) target = nonEmpty(rest(1));
    for (std::size_t i = 2; i < restCount; ++i) {
      if (rest(i) == "no-resolve") r.noResolve = true;
      else if (rest(i) == "src") r.src = true;
    }
  }
  if (r.ruleAction == RuleAction::RULE_SET) r.ruleProvider = std::move(payload);
  else r.content = std::move(payload);
  if (r.ruleAction == RuleAction::SUB_RULE) r.subRule = std::move(target);
  else r.ruleTarget = std::move(target);
  return r;
}

std::string Rule::value() const {
  std::string line(ruleKeyword(ruleAction));
  auto append = [&](const std::optional<std::string>& part) {
    if (part && !part->empty()) {
      line += ',';
      line += *part;
    }
  };
  if (ruleAction != RuleAction::MATCH) append(ruleAction == RuleAction::RULE_SET ? ruleProvider : content);
  append(ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget);
  if (supportsNoResolve(ruleAction)) {
    if (src) line += ",src";
    if (noResolve) line += ",no-resolve";
  }
  return line;
}

std::optional<RulePayloadError> Rule::payloadError() const {
  if (ruleAction == RuleAction::MATCH) return std::nullopt;
  const auto& raw = ruleAction == RuleAction::RULE_SET ? ruleProvider : content;
  if (!raw) return std::nullopt;
  const std::string_view payload = trimmed(*raw);
  if (payload.empty()) return std::nullopt;
  switch (ruleAction) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
      if (!numberRanges(payload)) return RulePayloadError::numberRange;
      return std::nullopt;
    case RuleAction::NETWORK: {
      const std::string lower = detail::lowerAscii(payload);
      if (lower != "tcp" && lower != "udp") return RulePayloadError::network;
      return std::nullopt;
    }
    case RuleAction::DSCP: {
      auto numbers = numberRanges(payload);
      if (!numbers) return RulePayloadError::numberRange;
      for (std::int64_t n : *numbers)
        if (n >= 64) return RulePayloadError::dscpRange;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> matchTargetOf(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    Rule r = Rule::parse(*it, 0);
    if (r.ruleAction == RuleAction::MATCH && r.ruleTarget && !r.ruleTarget->empty()) return r.ruleTarget;
  }
  return std::nullopt;
}

// ---- the rule list text ----

RuleLineException::RuleLineException(int lineNumber)
    : std::runtime_error("line " + std::to_string(lineNumber) + " is not a rule: its type is unknown"),
      _lineNumber(lineNumber) {}

std::string ruleListText(const List<Rule>& rules) {
  std::string out;
  for (const Rule& rule : rules) {
    std::string line = rule.value();
    const bool quote = line.find(": ") != std::string::npos || line.find(" #") != std::string::npos ||
                       (!line.empty() && line.back() == ':');
    out += "- ";
    if (quote) {
      out += '\'';
      for (char c : line) {
        if (c == '\'') out += '\'';
        out += c;
      }
      out += '\'';
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::vector<NumberedRule> parseRuleListText(std::string_view text, const List<Rule>& oldRules) {
  OldIdentifiers oldIds(oldRules);

  std::vector<NumberedRule> out;
  const auto lines = detail::splitAt(text, '\n');
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string_view line = trimmed(lines[i]);
    if (line.empty() || line[0] == '#' || isRulesHeader(line)) continue;
    const std::string entry = cleanEntry(line);
    const std::string_view firstField = trimmed(std::string_view(entry).substr(0, entry.find(',')));
    if (!ruleActionOfKeyword(detail::upperAscii(firstField))) throw RuleLineException(number);
    Rule rule = Rule::parse(entry, 0);
    const std::optional<std::int64_t> oldId = oldIds.take(rule.value());
    rule.id = oldId ? *oldId : newRecordId();
    out.push_back(NumberedRule{number, std::move(rule)});
  }
  return out;
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Rule)
