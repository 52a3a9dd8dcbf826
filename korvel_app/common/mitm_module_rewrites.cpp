// Module rules and rewrites: rule lines with their policies, Quantumult X filter lines, the
// "rewrite" and "map local" sections and Quantumult X "url" lines.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/common/mitm_module_text.h"
#include "korvel_app/models/text_util.h"

namespace korvel::common::detail {

using models::MitmModuleSkipReason;
using models::detail::isBlank;
using models::detail::lowerAscii;
using models::detail::trimmed;
using models::detail::upperAscii;

namespace {

enum class PayloadCheck { domain, range, ports, name };

struct RuleType {
  std::string_view written;
  std::string_view core;
  PayloadCheck check;
};

constexpr std::array<RuleType, 13> kRuleTypes = {{
    {"DOMAIN", "DOMAIN", PayloadCheck::domain},
    {"DOMAIN-SUFFIX", "DOMAIN-SUFFIX", PayloadCheck::domain},
    {"DOMAIN-KEYWORD", "DOMAIN-KEYWORD", PayloadCheck::domain},
    {"DOMAIN-WILDCARD", "DOMAIN-WILDCARD", PayloadCheck::domain},
    {"IP-CIDR", "IP-CIDR", PayloadCheck::range},
    {"IP-CIDR6", "IP-CIDR6", PayloadCheck::range},
    {"SRC-IP", "SRC-IP-CIDR", PayloadCheck::range},
    {"SRC-IP-CIDR", "SRC-IP-CIDR", PayloadCheck::range},
    {"DEST-PORT", "DST-PORT", PayloadCheck::ports},
    {"DST-PORT", "DST-PORT", PayloadCheck::ports},
    {"SRC-PORT", "SRC-PORT", PayloadCheck::ports},
    {"IN-PORT", "IN-PORT", PayloadCheck::ports},
    {"PROCESS-NAME", "PROCESS-NAME", PayloadCheck::name},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kQxFilterTypes = {{
    {"host", "DOMAIN"},
    {"host-suffix", "DOMAIN-SUFFIX"},
    {"host-keyword", "DOMAIN-KEYWORD"},
    {"host-wildcard", "DOMAIN-WILDCARD"},
    {"ip-cidr", "IP-CIDR"},
    {"ip6-cidr", "IP-CIDR6"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kMockContentTypes = {{
    {"text", "text/plain; charset=utf-8"},
    {"json", "application/json"},
    {"html", "text/html; charset=utf-8"},
    {"javascript", "application/javascript"},
    {"css", "text/css"},
    {"xml", "application/xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"gif", "image/gif"},
}};

struct QxScriptKind {
  std::string_view action;
  std::string_view type;
  bool requiresBody;
};

constexpr std::array<QxScriptKind, 6> kQxScriptKinds = {{
    {"script-request-header", "http-request", false},
    {"script-request-body", "http-request", true},
    {"script-response-header", "http-response", false},
    {"script-response-body", "http-response", true},
    {"script-echo-response", "http-request", false},
    {"script-analyze-echo-response", "http-request", true},
}};

// Logical rules deeper than this are refused, so that a hostile line cannot exhaust the stack.
constexpr int kMaxRuleNesting = 32;

bool isLogicalType(std::string_view upper) { return upper == "AND" || upper == "OR" || upper == "NOT"; }

// Whether a rule's type, in any letter case, builds a logical rule.
bool isLogicalHead(std::string_view line) {
  const std::string_view head = trimmed(line.substr(0, line.find(',')));
  return equalsIgnoringCase(head, "and") || equalsIgnoringCase(head, "or") || equalsIgnoringCase(head, "not");
}

std::vector<std::string_view> splitRuleLine(std::string_view line) {
  return splitTopLevelViews(line, isLogicalHead(line));
}

// The sub-rules between the parentheses of "((a),(b))".
std::optional<std::vector<std::string>> splitLogicalPayload(std::string_view payload) {
  const std::string_view text = trimmed(payload);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
  std::vector<std::string> pieces = splitTopLevel(text.substr(1, text.size() - 2), true);
  for (std::string& piece : pieces) {
    if (piece.size() < 2 || piece.front() != '(' || piece.back() != ')') return std::nullopt;
    piece = piece.substr(1, piece.size() - 2);
  }
  return pieces;
}

bool isDomainPayload(std::string_view value) {
  return !value.empty() && std::none_of(value.begin(), value.end(),
                                        [](char c) { return isBlank(c) || c == ',' || c == '(' || c == ')'; });
}

std::optional<unsigned> decimal(std::string_view text, unsigned max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

bool isIpv4(std::string_view text) {
  int parts = 0;
  for (std::size_t at = 0; at <= text.size(); ++parts) {
    std::size_t end = at;
    unsigned value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 4)
      value = value * 10 + static_cast<unsigned>(text[end++] - '0');
    if (end == at || end - at > 3 || value > 255) return false;
    if (end == text.size()) return parts == 3;
    if (text[end] != '.') return false;
    at = end + 1;
  }
  return false;
}

bool isIpv6(std::string_view text) {
  if (text.size() < 2) return false;
  const std::size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  // Counts the groups of one side of the gap; an IPv4 address may end the last side.
  const auto groups = [](std::string_view side, bool last) -> std::optional<int> {
    if (side.empty()) return 0;
    const auto parts = models::detail::splitAt(side, ':');
    int count = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string_view part = parts[i];
      if (last && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
        if (!isIpv4(part)) return std::nullopt;
        count += 2;
        continue;
      }
      if (part.empty() || part.size() > 4 ||
          !std::all_of(part.begin(), part.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
      ++count;
    }
    return count;
  };
  if (gap == std::string_view::npos) {
    const auto count = groups(text, true);
    return count && *count == 8;
  }
  const auto before = groups(text.substr(0, gap), false);
  const auto after = groups(text.substr(gap + 2), true);
  return before && after && *before + *after <= 7;
}

}  // namespace

std::optional<std::string> normalizeCidr(std::string_view text) {
  if (text.find('%') != std::string_view::npos) return std::nullopt;
  const std::size_t slash = text.find('/');
  const std::string_view address = text.substr(0, slash);
  unsigned bits;
  if (isIpv4(address))
    bits = 32;
  else if (isIpv6(address))
    bits = 128;
  else
    return std::nullopt;
  unsigned prefix = bits;
  if (slash != std::string_view::npos) {
    const std::string_view written = text.substr(slash + 1);
    if (written.empty() || !std::all_of(written.begin(), written.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const auto value = decimal(written, bits);
    if (!value) return std::nullopt;
    prefix = *value;
  }
  return std::string(address) + "/" + std::to_string(prefix);
}

bool validPorts(std::string_view text) {
  if (text.empty()) return false;
  for (const std::string_view range : models::detail::splitAt(text, '/')) {
    const auto bounds = models::detail::splitAt(range, '-');
    if (bounds.size() > 2) return false;
    for (const std::string_view number : bounds) {
      if (number.empty() || number.size() > 5 ||
          !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          !decimal(number, 65535))
        return false;
    }
  }
  return true;
}

namespace {

std::optional<ConvertedRule> convertRuleAt(std::string_view type, std::string_view payload,
                                           const std::vector<std::string_view>& options, bool nested, int depth) {
  const std::string upper = upperAscii(trimmed(type));
  if (isLogicalType(upper)) {
    if (depth >= kMaxRuleNesting) return std::nullopt;
    const auto subs = splitLogicalPayload(payload);
    if (!subs || (upper == "NOT" && subs->size() != 1)) return std::nullopt;
    std::string out = upper + ",(";
    for (std::size_t i = 0; i < subs->size(); ++i) {
      const std::string& sub = (*subs)[i];
      const std::vector<std::string_view> pieces = splitTopLevelViews(sub, isLogicalHead(sub));
      const auto rule =
          convertRuleAt(pieces[0], pieces.size() > 1 ? pieces[1] : std::string_view(), {}, true, depth + 1);
      if (!rule) return std::nullopt;
      if (i) out += ',';
      out += "(" + rule->text + ")";
    }
    return ConvertedRule{out + ")", false};
  }
  if (upper == "PROTOCOL") {
    if (!nested) return std::nullopt;
    const std::string protocol = upperAscii(trimmed(payload));
    if (protocol == "TCP") return ConvertedRule{"NETWORK,TCP", false};
    if (protocol == "UDP" || protocol == "QUIC") return ConvertedRule{"NETWORK,UDP", false};
    return std::nullopt;
  }
  const auto known =
      std::find_if(kRuleTypes.begin(), kRuleTypes.end(), [&](const RuleType& t) { return t.written == upper; });
  if (known == kRuleTypes.end()) return std::nullopt;
  std::string_view value = trimmed(payload);
  if (value.size() >= 2 &&
      ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
    value = value.substr(1, value.size() - 2);
  std::optional<std::string> range;
  switch (known->check) {
    case PayloadCheck::domain:
      if (!isDomainPayload(value)) return std::nullopt;
      break;
    case PayloadCheck::range:
      range = normalizeCidr(value);
      if (!range) return std::nullopt;
      value = *range;
      break;
    case PayloadCheck::ports:
      if (!validPorts(value)) return std::nullopt;
      break;
    case PayloadCheck::name:
      if (value.empty() || value.find(',') != std::string_view::npos) return std::nullopt;
      break;
  }
  const bool noResolve = known->core.starts_with("IP-CIDR") &&
                         std::any_of(options.begin(), options.end(),
                                     [](std::string_view o) { return equalsIgnoringCase(o, "no-resolve"); });
  std::string text;
  text.reserve(known->core.size() + value.size() + 24);
  text += known->core;
  text += ',';
  text += value;
  return ConvertedRule{std::move(text), noResolve};
}

}  // namespace

std::optional<ConvertedRule> ModuleParser::convertRule(std::string_view type, std::string_view payload,
                                                       const std::vector<std::string_view>& options, bool nested) {
  return convertRuleAt(type, payload, options, nested, 0);
}

void ModuleParser::addRuleLine(const std::string& section, std::string_view line,
                               const std::optional<std::string>& shown) {
  const std::vector<std::string_view> fields = splitRuleLine(line);
  const std::string type = upperAscii(fields[0]);
  const std::optional<std::string> policy = fields.size() >= 3 ? std::optional(upperAscii(fields[2])) : std::nullopt;
  const std::optional<std::string_view> reject = policy ? rejectKindOf(*policy) : std::nullopt;
  const auto refuse = [&](MitmModuleSkipReason reason) { skip(section, shown ? *shown : std::string(line), reason); };
  if (type == "URL-REGEX") {
    if (!reject) return refuse(MitmModuleSkipReason::policy);
    _urlRewrites.push_back(quoteIfNeeded(unquote(fields[1])) + " " + std::string(*reject));
    return;
  }
  std::string corePolicy;
  if (policy && *policy == "DIRECT")
    corePolicy = "DIRECT";
  else if (policy && *policy == "REJECT-DROP")
    corePolicy = "REJECT-DROP";
  else if (reject)
    corePolicy = "REJECT";
  else
    return refuse(MitmModuleSkipReason::policy);
  auto rule = convertRule(fields[0], fields[1], std::vector<std::string_view>(fields.begin() + 3, fields.end()));
  if (!rule) return refuse(MitmModuleSkipReason::rule);
  rule->text += ',';
  rule->text += corePolicy;
  if (rule->noResolve) rule->text += ",no-resolve";
  _rules.push_back(std::move(rule->text));
}

void ModuleParser::addQxFilter(const std::string& line) {
  const std::vector<std::string_view> fields = splitRuleLine(line);
  const std::string kind = lowerAscii(fields[0]);
  const auto known =
      std::find_if(kQxFilterTypes.begin(), kQxFilterTypes.end(), [&](const auto& t) { return t.first == kind; });
  if (known == kQxFilterTypes.end() || fields.size() < 3) return skip("filter_local", line, MitmModuleSkipReason::rule);
  std::string converted(known->second);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    converted += ',';
    converted += fields[i];
  }
  addRuleLine("filter_local", converted, line);
}

// ---- rewrites ----

namespace {

// "key=value" with the "=" after the first character.
std::optional<std::pair<std::string, std::string>> settingOf(std::string_view token) {
  const std::size_t eq = token.find('=', 1);
  if (eq == std::string_view::npos) return std::nullopt;
  const std::size_t first = token.find('=');
  return std::pair(lowerAscii(token.substr(0, first)), std::string(token.substr(first + 1)));
}

bool isRedirectType(std::string_view type) { return type == "302" || type == "307" || type == "header"; }

// "^(request-|response-)?(header-(add|del|replace|replace-regex))$": the direction and the
// header action.
std::optional<std::pair<bool, std::string_view>> headerActionOf(std::string_view action) {
  bool response = false;
  if (action.starts_with("request-header-")) {
    action.remove_prefix(8);
  } else if (action.starts_with("response-header-")) {
    action.remove_prefix(9);
    response = true;
  }
  for (std::string_view known : {"header-add", "header-del", "header-replace", "header-replace-regex"})
    if (action == known) return std::pair(response, action);
  return std::nullopt;
}

}  // namespace

void ModuleParser::addRewriteLine(const std::string& section, const std::string& text) {
  if (isConditionalLine(text)) return skip(section, text, MitmModuleSkipReason::conditional);
  const auto tokens = tokenize(text);
  if (!tokens || tokens->size() < 2) return skip(section, text, MitmModuleSkipReason::unreadable);
  const std::vector<Token>& t = *tokens;
  const std::string pattern = quoteIfNeeded(t[0].text);
  std::string action = lowerAscii(t[1].text);
  std::string rest(trimmed(std::string_view(text).substr(t[1].end)));
  if ((action == "-" || action == "_") && t.size() >= 3) {
    action = lowerAscii(t[2].text);
    rest = std::string(trimmed(std::string_view(text).substr(t[2].end)));
  }
  if (const auto reject = rejectKindOf(upperAscii(action))) {
    _urlRewrites.push_back(pattern + " " + std::string(*reject));
  } else if (isRedirectType(action) && t.size() >= 3) {
    _urlRewrites.push_back(pattern + " " + quoteIfNeeded(t[2].text) + " " + action);
  } else if (isRemoteTarget(t[1].text) && t.size() >= 3 && isRedirectType(lowerAscii(t[2].text))) {
    _urlRewrites.push_back(pattern + " " + quoteIfNeeded(t[1].text) + " " + lowerAscii(t[2].text));
  } else if (action == "url") {
    _urlRewrites.push_back(text);
  } else if (t.size() == 2 && action.find('-') == std::string::npos) {
    _urlRewrites.push_back(pattern + " " + quoteIfNeeded(t[1].text));
  } else if (const auto header = headerActionOf(action)) {
    const std::string line = std::string(header->first ? "http-response " : "http-request ") + pattern + " " +
                             std::string(header->second) + " " + rest;
    _headerRewrites.emplace_back(trimmed(line));
  } else if (action == "request-body-replace-regex") {
    _bodyRewrites.push_back("http-request " + pattern + " " + rest);
  } else if (action == "response-body-replace-regex") {
    _bodyRewrites.push_back("http-response " + pattern + " " + rest);
  } else if (action == "mock-response-body") {
    _addMockResponse(section, text, t[0].text, t, 2);
  } else if (action.starts_with("request-body-json-") || action.starts_with("response-body-json-")) {
    skip(section, text, MitmModuleSkipReason::jsonBody);
  } else {
    skip(section, text, MitmModuleSkipReason::unreadable);
  }
}

void ModuleParser::_addMockResponse(const std::string& section, const std::string& line, const std::string& pattern,
                                    const std::vector<Token>& tokens, std::size_t from) {
  Params given;
  for (std::size_t i = from; i < tokens.size(); ++i)
    if (auto setting = settingOf(tokens[i].text))
      setParam(given, std::move(setting->first), std::move(setting->second));
  const std::string* type = paramOf(given, "data-type");
  const std::string dataType = type ? lowerAscii(*type) : "text";
  Params settings;
  if (const std::string* path = paramOf(given, "data-path")) {
    settings = {{"data-type", "file"}, {"data", *path}};
  } else if (dataType == "tiny-gif") {
    settings = {{"data-type", "tiny-gif"}};
  } else {
    const std::string* base64 = paramOf(given, "mock-data-is-base64");
    const std::string* data = paramOf(given, "data");
    settings = {{"data-type", base64 && *base64 == "true" ? "base64" : "text"}, {"data", data ? *data : std::string()}};
  }
  if (const std::string* status = paramOf(given, "status-code")) settings.emplace_back("status-code", *status);
  const auto content = std::find_if(kMockContentTypes.begin(), kMockContentTypes.end(),
                                    [&](const auto& entry) { return entry.first == dataType; });
  if (content != kMockContentTypes.end())
    settings.emplace_back("header", "Content-Type:" + std::string(content->second));
  addMapLocal(section, line, pattern, std::move(settings));
}

void ModuleParser::addMapLocalLine(const std::string& section, const std::string& text) {
  const auto tokens = tokenize(text);
  if (!tokens || tokens->empty()) return skip(section, text, MitmModuleSkipReason::unreadable);
  Params settings;
  for (std::size_t i = 1; i < tokens->size(); ++i) {
    auto setting = settingOf((*tokens)[i].text);
    if (!setting) return skip(section, text, MitmModuleSkipReason::unreadable);
    setParam(settings, std::move(setting->first), std::move(setting->second));
  }
  addMapLocal(section, text, tokens->front().text, std::move(settings));
}

void ModuleParser::addMapLocal(const std::string& section, const std::string& entry, const std::string& pattern,
                               Params settings) {
  const std::string* type = paramOf(settings, "data-type");
  if (!type || *type == "file") {
    const std::string* data = paramOf(settings, "data");
    const std::string* file = resolveResource(section, entry, data ? *data : std::string());
    if (!file) return;
    setParam(settings, "data", *file);
  }
  std::string line = quoteIfNeeded(pattern);
  for (const auto& [key, value] : settings) line += " " + key + "=\"" + replaceAll(value, "\"", "\\\"") + "\"";
  _mapLocals.push_back(std::move(line));
}

void ModuleParser::addQxRewrite(const std::string& text) {
  const std::string section = "rewrite_local";
  if (holdsUrlAndHeader(text)) return skip(section, text, MitmModuleSkipReason::conditional);
  // "^(\S+)\s+url\s+(\S+)\s*(.*)$"
  const std::string_view line(text);
  const std::size_t patternEnd = skipWord(line, 0);
  const std::size_t word = skipBlanks(line, patternEnd);
  const std::size_t actionStart = skipBlanks(line, word + 3);
  if (patternEnd == 0 || word == patternEnd || line.substr(word, 3) != "url" || actionStart == word + 3 ||
      actionStart >= line.size())
    return skip(section, text, MitmModuleSkipReason::unreadable);
  const std::size_t actionEnd = skipWord(line, actionStart);
  const std::string pattern(line.substr(0, patternEnd));
  const std::string action = lowerAscii(line.substr(actionStart, actionEnd - actionStart));
  const std::string rest(trimmed(line.substr(actionEnd)));
  const std::size_t again = rest.find(action);
  const auto afterAgain = [&] { return std::string(trimmed(std::string_view(rest).substr(again + action.size()))); };
  const auto beforeAgain = [&] { return std::string(trimmed(std::string_view(rest).substr(0, again))); };

  const auto script = std::find_if(kQxScriptKinds.begin(), kQxScriptKinds.end(),
                                   [&](const QxScriptKind& kind) { return kind.action == action; });
  if (script != kQxScriptKinds.end()) {
    addScriptLine(script->type, text);
    Settings head = {{"type", script->type}, {"pattern", pattern}};
    if (script->requiresBody) head.emplace_back("requires-body", "true");
    addScript(section, text, std::string(), rest, head);
    return;
  }
  if (isRejectRewrite(action)) {
    _urlRewrites.push_back(quoteIfNeeded(pattern) + " " + action);
  } else if ((action == "302" || action == "307") && !rest.empty() &&
             std::none_of(rest.begin(), rest.end(), [](char c) { return isBlank(c); })) {
    _urlRewrites.push_back(quoteIfNeeded(pattern) + " " + quoteIfNeeded(rest) + " " + action);
  } else if ((action == "request-body" || action == "response-body") && again != std::string::npos && again > 0) {
    _bodyRewrites.push_back(std::string(action == "request-body" ? "http-request " : "http-response ") +
                            quoteIfNeeded(pattern) + " " + quoteIfNeeded(beforeAgain()) + " " +
                            quoteIfNeeded(afterAgain()));
  } else if (action == "request-header" || action == "response-header") {
    skip(section, text, MitmModuleSkipReason::rawHeader);
  } else if (action == "jsonjq-request-body" || action == "jsonjq-response-body") {
    skip(section, text, MitmModuleSkipReason::jq);
  } else if (action == "echo-response" && again != std::string::npos && again > 0) {
    // Header lines are joined by the four typed characters "\r\n".
    const std::vector<std::string> pieces = [&] {
      std::vector<std::string> out;
      const std::string before = beforeAgain();
      std::size_t start = 0;
      for (std::size_t at = before.find("\\r\\n"); at != std::string::npos; at = before.find("\\r\\n", start)) {
        out.push_back(before.substr(start, at - start));
        start = at + 4;
      }
      out.push_back(before.substr(start));
      return out;
    }();
    std::string header = "Content-Type:" + pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::size_t colon = pieces[i].find(':', 1);
      if (colon == std::string::npos) continue;
      const std::size_t first = pieces[i].find(':');
      header += "|" + std::string(trimmed(std::string_view(pieces[i]).substr(0, first))) + ":" +
                std::string(trimmed(std::string_view(pieces[i]).substr(first + 1)));
    }
    addMapLocal(section, text, pattern, {{"data-type", "file"}, {"data", afterAgain()}, {"header", header}});
  } else {
    skip(section, text, MitmModuleSkipReason::unreadable);
  }
}

}  // namespace korvel::common::detail
