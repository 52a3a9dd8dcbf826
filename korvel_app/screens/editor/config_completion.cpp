#include "korvel_app/screens/editor/config_completion.h"

#include <QRegularExpression>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "korvel_app/screens/editor/yaml_lines.h"

namespace korvel::screens {

using codeloom::CodeLoomCompletion;
using codeloom::CodeLoomCompletionRequest;
using codeloom::CodeLoomSnippet;
using codeloom::CodeLoomSuggestion;

namespace {
namespace config_completion {

const QRegularExpression& caretLinePattern() {
  static const QRegularExpression pattern(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
  return pattern;
}

const QRegularExpression& keyTypedPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[\\w.-]*$"));
  return pattern;
}

const QRegularExpression& valueTypedPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[][^#]*?):\\s+(.*)$"));
  return pattern;
}

const QRegularExpression& wordBeforeCaretPattern() {
  static const QRegularExpression pattern(QStringLiteral("[\\w-]*$"));
  return pattern;
}

const QRegularExpression& flowFieldPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(?:^|[{,])\\s*(name|type)\\s*:\\s*('[^']*'|\"[^\"]*\"|[^,}]*)"));
  return pattern;
}

struct RuleTypeExample {
  const char* type;
  const char* example;
};

constexpr RuleTypeExample kRuleTypeExamples[] = {
    {"DOMAIN", "example.com"},
    {"DOMAIN-SUFFIX", "example.com"},
    {"DOMAIN-KEYWORD", "example"},
    {"DOMAIN-WILDCARD", "*.example.com"},
    {"DOMAIN-REGEX", "^(.+\\.)?example\\.com$"},
    {"GEOSITE", "cn"},
    {"IP-CIDR", "192.168.0.0/16"},
    {"IP-CIDR6", "fc00::/7"},
    {"IP-SUFFIX", "8.8.8.8/24"},
    {"IP-ASN", "13335"},
    {"GEOIP", "CN"},
    {"SRC-GEOIP", "CN"},
    {"SRC-IP-ASN", "13335"},
    {"SRC-IP-CIDR", "192.168.1.0/24"},
    {"SRC-IP-SUFFIX", "192.168.1.201/24"},
    {"DST-PORT", "443"},
    {"SRC-PORT", "7777"},
    {"IN-PORT", "7890"},
    {"IN-TYPE", "SOCKS/HTTP"},
    {"IN-USER", "user"},
    {"IN-NAME", "listener"},
    {"REMATCH-NAME", "rematch"},
    {"PROCESS-NAME", "curl"},
    {"PROCESS-NAME-REGEX", ".*telegram.*"},
    {"PROCESS-NAME-WILDCARD", "*telegram*"},
    {"PROCESS-PATH", "/usr/bin/curl"},
    {"PROCESS-PATH-REGEX", ".*bin/curl"},
    {"PROCESS-PATH-WILDCARD", "/usr/bin/*"},
    {"UID", "1001"},
    {"NETWORK", "udp"},
    {"DSCP", "4"},
    {"RULE-SET", "provider"},
    {"SUB-RULE", "(NETWORK,tcp)"},
    {"AND", "((DOMAIN,…),(NETWORK,udp))"},
    {"OR", "((DOMAIN,…),(NETWORK,udp))"},
    {"NOT", "((DOMAIN,…))"},
    {"MATCH", ""},
};

const std::map<QString, QStringList>& ruleValueChoices() {
  static const std::map<QString, QStringList> choices{
      {QStringLiteral("GEOSITE"),
       {"cn", "geolocation-!cn", "geolocation-cn", "private", "category-ads-all", "gfw", "google", "youtube",
        "github", "microsoft", "apple", "openai", "anthropic", "telegram", "twitter", "facebook", "netflix",
        "spotify", "steam", "tiktok", "bilibili"}},
      {QStringLiteral("GEOIP"),
       {"CN", "private", "LAN", "telegram", "google", "netflix", "facebook", "twitter", "cloudflare"}},
      {QStringLiteral("SRC-GEOIP"), {"CN", "private", "LAN"}},
      {QStringLiteral("NETWORK"), {"tcp", "udp"}},
      {QStringLiteral("IN-TYPE"),
       {"HTTP", "HTTPS", "SOCKS4", "SOCKS5", "REDIR", "TPROXY", "TUN", "INNER", "SOCKS", "SHADOWSOCKS", "SNELL",
        "VMESS", "VLESS", "TROJAN", "TUNNEL", "TUIC", "HYSTERIA2", "ANYTLS", "MIERU", "SUDOKU", "TRUSTTUNNEL",
        "SHADOWQUIC"}},
  };
  return choices;
}

bool isLogicRuleType(const QString& type) {
  return type == u"AND" || type == u"OR" || type == u"NOT";
}

bool isFullRuleOnlyType(QLatin1StringView type) { return type == "MATCH" || type == "SUB-RULE"; }

bool isOptionRuleType(const QString& type) {
  static const QStringList types{"IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "RULE-SET"};
  return types.contains(type);
}

const QStringList& ruleOptions() {
  static const QStringList options{"no-resolve", "src"};
  return options;
}

QString escapeSnippet(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'$' || c == u'}' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

std::vector<CodeLoomSuggestion> plainSuggestions(const QStringList& labels) {
  std::vector<CodeLoomSuggestion> out;
  out.reserve(labels.size());
  for (const QString& label : labels) out.push_back({label, {}, std::nullopt});
  return out;
}

int leadingSpaceCount(const QString& text) {
  int n = 0;
  while (n < text.size() && text[n] == u' ') ++n;
  return n;
}

// A "-" after the indent, followed by a space or the end of the line.
bool isDashItemAt(const QString& text, int indent) {
  return indent < text.size() && text[indent] == u'-' && (indent + 1 == text.size() || text[indent + 1] == u' ');
}

bool isBlank(const QString& text) {
  for (const QChar c : text)
    if (!c.isSpace()) return false;
  return true;
}

enum class NameSection { none, proxies, groups, proxyProviders, ruleProviders, subRules };

NameSection nameSectionOf(const std::optional<QString>& key) {
  if (!key) return NameSection::none;
  if (*key == u"proxies") return NameSection::proxies;
  if (*key == u"proxy-groups") return NameSection::groups;
  if (*key == u"proxy-providers") return NameSection::proxyProviders;
  if (*key == u"rule-providers") return NameSection::ruleProviders;
  if (*key == u"sub-rules") return NameSection::subRules;
  return NameSection::none;
}

bool definesEntries(NameSection section) {
  return section == NameSection::proxies || section == NameSection::groups;
}

// The entry being read under `proxies` or `proxy-groups`.
struct OpenEntry {
  int indent = 0;
  QString name;
  QString type;
};

// Whether the line can matter to the names, decided before it is parsed.
bool relevantLine(const QString& text, NameSection section, const std::optional<OpenEntry>& entry,
                  std::optional<int> firstIndent) {
  if (isBlank(text)) return false;
  const int indent = leadingSpaceCount(text);
  const bool item = isDashItemAt(text, indent);
  if (indent == 0 && !item) return true;
  if (definesEntries(section)) {
    if (item) return true;
    if (!entry || indent != entry->indent) return false;
    const QStringView rest = QStringView(text).mid(indent);
    return rest.startsWith(u"name") || rest.startsWith(u"type") || rest.startsWith(u'"') || rest.startsWith(u'\'');
  }
  if (section == NameSection::none) return false;
  return !item && (!firstIndent || indent == *firstIndent);
}

void recordName(std::vector<std::pair<QString, QString>>& names, const OpenEntry& entry) {
  for (const auto& [name, type] : names)
    if (name == entry.name) return;
  names.emplace_back(entry.name, entry.type);
}

std::vector<CodeLoomSuggestion> namedSuggestions(const std::vector<std::pair<QString, QString>>& names) {
  std::vector<CodeLoomSuggestion> out;
  out.reserve(names.size());
  for (const auto& [name, type] : names) out.push_back({name, type, std::nullopt});
  return out;
}

// The node a scope's path leads to from the root, or null when a step does not fit.
const YamlSchema* resolveSchema(const YamlSchema& root, const std::vector<YamlStep>& path) {
  const YamlSchema* node = &root;
  for (const YamlStep& step : path) {
    if (const auto* key = std::get_if<YamlKeyStep>(&step); key && node->kind() == YamlKind::map) {
      const YamlSchema* next = node->fieldsFor().schemaOf(key->key);
      node = next ? next : node->item();
    } else if (std::holds_alternative<YamlItemStep>(step) && node->kind() == YamlKind::list) {
      node = node->item();
    } else {
      return nullptr;
    }
    if (!node) return nullptr;
  }
  return node;
}

std::optional<CodeLoomCompletion> wordFallback(const CodeLoomCompletionRequest& request, const QString& beforeCaret) {
  const QString word = wordBeforeCaretPattern().match(beforeCaret).captured(0);
  return complete(word, plainSuggestions(request.words));
}

QString trimmedLeft(QStringView text) {
  qsizetype n = 0;
  while (n < text.size() && text[n].isSpace()) ++n;
  return text.mid(n).toString();
}

std::function<QString(std::int64_t)> lineReader(const CodeLoomCompletionRequest& request) {
  return [lines = request.lines](std::int64_t index) { return lines->at(index); };
}

}  // namespace config_completion
}  // namespace

namespace ccomp = config_completion;

const QStringList& RuleTarget::baseTargetNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const std::string& name : models::baseTargetNames()) out << QString::fromStdString(name);
    return out;
  }();
  return names;
}

const QStringList& RuleTarget::ruleTargetNames() {
  static const QStringList names = baseTargetNames() + QStringList{QStringLiteral("GLOBAL")};
  return names;
}

namespace detail {

DocumentNames DocumentNames::build(std::int64_t length, const std::function<QString(std::int64_t)>& line) {
  DocumentNames names;
  ccomp::NameSection section = ccomp::NameSection::none;
  std::optional<ccomp::OpenEntry> entry;
  std::optional<int> firstIndent;
  const auto flush = [&] {
    if (entry && !entry->name.isEmpty())
      ccomp::recordName(section == ccomp::NameSection::groups ? names.groups : names.proxies, *entry);
    entry.reset();
  };
  const auto takeKey = [&](const YamlLine& parsed) {
    if (!entry || parsed.contentIndent != entry->indent || !parsed.key) return;
    if (*parsed.key == u"name") entry->name = parsed.value.value_or(QString());
    if (*parsed.key == u"type") entry->type = parsed.value.value_or(QString());
  };
  for (std::int64_t n = 0; n < length; ++n) {
    const QString text = line(n);
    if (!ccomp::relevantLine(text, section, entry, firstIndent)) continue;
    const std::optional<YamlLine> parsed = YamlLine::parse(text);
    if (!parsed) continue;
    if (parsed->indent == 0 && !parsed->isItem) {
      flush();
      section = ccomp::nameSectionOf(parsed->key);
      names.sections.push_back({n, section != ccomp::NameSection::none});
      firstIndent.reset();
      continue;
    }
    if (ccomp::definesEntries(section)) {
      if (parsed->isItem && (!firstIndent || parsed->indent == *firstIndent)) {
        firstIndent = parsed->indent;
        flush();
        entry = ccomp::OpenEntry{parsed->contentIndent, {}, {}};
        if (parsed->content.startsWith(u'{')) {
          auto fields = ccomp::flowFieldPattern().globalMatch(parsed->content);
          while (fields.hasNext()) {
            const QRegularExpressionMatch field = fields.next();
            (field.captured(1) == u"name" ? entry->name : entry->type) = cleanScalar(field.captured(2));
          }
          flush();
          continue;
        }
      }
      // The item's own line ("- name: …") sits at the entry's indent too.
      takeKey(*parsed);
    } else if (section != ccomp::NameSection::none && !parsed->isItem && parsed->key &&
               (!firstIndent || parsed->indent == *firstIndent)) {
      firstIndent = parsed->indent;
      QStringList& list = section == ccomp::NameSection::proxyProviders ? names.proxyProviders
                          : section == ccomp::NameSection::ruleProviders ? names.ruleProviders
                                                                       : names.subRules;
      list << *parsed->key;
    }
  }
  flush();
  return names;
}

bool DocumentNames::update(const codeloom::DirtyLines& change, std::int64_t length,
                           const std::function<QString(std::int64_t)>& line) {
  // An edit that reaches the end may have ended the last entry differently.
  if (change.line + change.inserted >= length - 1) return false;
  std::size_t after = 0;
  for (; after < sections.size(); ++after) {
    const std::int64_t at = sections[after].line;
    if (at > change.line + change.removed) break;
    if (at >= change.line) return false;  // a top-level key was edited
  }
  if (after > 0 && sections[after - 1].names) return false;
  for (std::int64_t n = change.line; n <= change.line + change.inserted; ++n) {
    const QString text = line(n);
    if (ccomp::leadingSpaceCount(text) == 0 && !ccomp::isDashItemAt(text, 0) && YamlLine::parse(text)) return false;
  }
  for (std::size_t i = after; i < sections.size(); ++i) sections[i].line += change.inserted - change.removed;
  return true;
}

}  // namespace detail

ClashCompletionSource::ClashCompletionSource(const YamlSchema& schema) : schema(schema) {}

ClashCompletionSource::~ClashCompletionSource() = default;

const YamlDocumentLines& ClashCompletionSource::_linesFor(const CodeLoomCompletionRequest& request) {
  if (_lines && _linesVersion == request.version) return *_lines;
  std::optional<codeloom::DirtyLines> change;
  if (_blocks && _blocksVersion != request.version && request.changesSince)
    change = request.changesSince(_blocksVersion);
  if (change) {
    _blocks->update(*change, request.lines->length(), ccomp::lineReader(request));
  } else if (!_blocks || _blocksVersion != request.version) {
    _blocks = std::make_unique<YamlBlockIndex>(
        YamlBlockIndex::build(request.lines->length(), ccomp::lineReader(request)));
  }
  _blocksVersion = request.version;
  _lines = std::make_unique<YamlDocumentLines>(request.lines, _blocks.get());
  _linesVersion = request.version;
  return *_lines;
}

const detail::DocumentNames& ClashCompletionSource::_namesFor(const CodeLoomCompletionRequest& request) {
  if (_names && _namesVersion != request.version && request.changesSince) {
    const std::optional<codeloom::DirtyLines> change = request.changesSince(_namesVersion);
    if (change && _names->update(*change, request.lines->length(), ccomp::lineReader(request)))
      _namesVersion = request.version;
  }
  if (_names && _namesVersion == request.version) return *_names;
  _names = std::make_unique<detail::DocumentNames>(
      detail::DocumentNames::build(request.lines->length(), ccomp::lineReader(request)));
  _namesVersion = request.version;
  return *_names;
}

std::optional<CodeLoomCompletion> ClashCompletionSource::call(const CodeLoomCompletionRequest& request) {
  const QString beforeCaret = request.lineText.left(request.column);
  if (beforeCaret.contains(QStringLiteral(" #")) || ccomp::trimmedLeft(beforeCaret).startsWith(u'#'))
    return std::nullopt;
  const QRegularExpressionMatch caret = ccomp::caretLinePattern().match(beforeCaret);
  const int indent = static_cast<int>(caret.capturedLength(1));
  const bool isItem = caret.hasCaptured(2);
  const int dash = static_cast<int>(caret.capturedLength(2));
  const QString typed = caret.captured(3);

  const std::optional<YamlMappingScope> scope =
      _linesFor(request).scopeAt(request.line, indent + dash, indent, isItem);
  const YamlSchema* node = scope ? ccomp::resolveSchema(schema, scope->path) : nullptr;
  if (!node) return ccomp::wordFallback(request, beforeCaret);

  switch (node->kind()) {
    case YamlKind::scalar:
      return _scalarCompletion(request, *node, typed);
    case YamlKind::list:
      return std::nullopt;
    case YamlKind::map:
      break;
  }

  std::optional<QStringView> type;
  for (const auto& [key, value] : scope->siblings)
    if (key == u"type") type = QStringView(value);
  const YamlFields valid = node->fieldsFor(type);

  if (const QRegularExpressionMatch value = ccomp::valueTypedPattern().match(typed); value.hasMatch()) {
    const YamlSchema* child = valid.schemaOf(cleanScalar(value.captured(1)));
    if (!child) child = node->item();
    if (!child) return ccomp::wordFallback(request, beforeCaret);
    return _valueCompletion(request, *child, value.captured(2));
  }
  if (typed.isEmpty() || !ccomp::keyTypedPattern().match(typed).hasMatch()) return std::nullopt;
  if (valid.empty()) return ccomp::wordFallback(request, beforeCaret);

  // A snippet would push the rest of the line into the value.
  const bool atLineEnd = ccomp::isBlank(request.lineText.mid(request.column));
  const QString pad(dash, u' ');
  Suggestions candidates;
  for (const YamlField& field : valid) {
    const QString key(field.key);
    bool present = false;
    for (const auto& sibling : scope->siblings) present = present || sibling.first == key;
    if (present) continue;
    CodeLoomSuggestion suggestion{key, schemaDetail(*field.schema), std::nullopt};
    if (atLineEnd) {
      switch (field.schema->kind()) {
        case YamlKind::list:
          suggestion.snippet = CodeLoomSnippet{ccomp::escapeSnippet(key + QStringLiteral(":\n") + pad + QStringLiteral("\t- "))};
          break;
        case YamlKind::map:
          suggestion.snippet = CodeLoomSnippet{ccomp::escapeSnippet(key + QStringLiteral(":\n") + pad + u'\t')};
          break;
        case YamlKind::scalar:
          suggestion.snippet = CodeLoomSnippet{ccomp::escapeSnippet(key + QStringLiteral(": "))};
          break;
      }
    }
    candidates.push_back(std::move(suggestion));
  }
  return CodeLoomCompletion{typed, rankSuggestions(typed, candidates)};
}

std::optional<CodeLoomCompletion> ClashCompletionSource::_valueCompletion(const CodeLoomCompletionRequest& request,
                                                                          const YamlSchema& child,
                                                                          const QString& value) {
  if (value.startsWith(u'[')) {
    if (child.kind() != YamlKind::list || !child.item()) return std::nullopt;
    const qsizetype cut = std::max(value.lastIndexOf(u'['), value.lastIndexOf(u','));
    return _scalarValueCompletion(request, *child.item(), ccomp::trimmedLeft(QStringView(value).mid(cut + 1)));
  }
  if (child.kind() != YamlKind::scalar) return std::nullopt;
  const bool quoted = value.startsWith(u'\'') || value.startsWith(u'"');
  return _scalarValueCompletion(request, child, quoted ? value.mid(1) : value);
}

std::optional<CodeLoomCompletion> ClashCompletionSource::_scalarValueCompletion(
    const CodeLoomCompletionRequest& request, const YamlSchema& node, const QString& typed) {
  if (typed.isEmpty()) return std::nullopt;
  switch (node.scalar()) {
    case YamlScalar::policy:
      return complete(typed, _policyNames(request, false));
    case YamlScalar::outbound:
      return complete(typed, _policyNames(request, true));
    case YamlScalar::proxyProvider:
      return complete(typed, ccomp::plainSuggestions(_namesFor(request).proxyProviders));
    case YamlScalar::ruleProvider:
      return complete(typed, ccomp::plainSuggestions(_namesFor(request).ruleProviders));
    case YamlScalar::subRule:
      return complete(typed, ccomp::plainSuggestions(_namesFor(request).subRules));
    default:
      break;
  }
  if (node.values().empty()) return complete(typed, ccomp::plainSuggestions(request.words));
  Suggestions values;
  for (const QLatin1StringView value : node.values()) values.push_back({QString(value), {}, std::nullopt});
  return complete(typed, values);
}

std::optional<CodeLoomCompletion> ClashCompletionSource::_scalarCompletion(const CodeLoomCompletionRequest& request,
                                                                           const YamlSchema& node,
                                                                           const QString& typed) {
  if (node.scalar() == YamlScalar::rule) return _ruleCompletion(request, typed, true);
  if (node.scalar() == YamlScalar::rulePayload) return _ruleCompletion(request, typed, false);
  return _scalarValueCompletion(request, node, typed);
}

std::optional<CodeLoomCompletion> ClashCompletionSource::_ruleCompletion(const CodeLoomCompletionRequest& request,
                                                                         const QString& typed, bool fullRule) {
  const QString type = typed.section(u',', 0, 0).trimmed().toUpper();
  if (!typed.contains(u'(')) return _rulePartCompletion(request, typed, fullRule, false);
  if (typed.count(u'(') > typed.count(u')'))
    return _rulePartCompletion(request, typed.mid(typed.lastIndexOf(u'(') + 1), false, true);
  const QString after = typed.mid(typed.lastIndexOf(u')') + 1);
  if (fullRule && after.startsWith(u',') && after.count(u',') == 1) {
    const QString target = ccomp::trimmedLeft(QStringView(after).mid(1));
    if (type == u"SUB-RULE") return complete(target, ccomp::plainSuggestions(_namesFor(request).subRules));
    return complete(target, _policyNames(request, true));
  }
  return std::nullopt;
}

std::optional<CodeLoomCompletion> ClashCompletionSource::_rulePartCompletion(
    const CodeLoomCompletionRequest& request, const QString& text, bool fullRule, bool nested) {
  const QStringList pieces = text.split(u',');
  const QString typed = ccomp::trimmedLeft(pieces.back());
  const QString type = pieces.front().trimmed().toUpper();
  const qsizetype n = pieces.size();
  if (n == 1) {
    Suggestions types;
    for (const ccomp::RuleTypeExample& row : ccomp::kRuleTypeExamples) {
      const QLatin1StringView name(row.type);
      if (nested && name == "MATCH") continue;
      if (!fullRule && ccomp::isFullRuleOnlyType(name)) continue;
      const QString label(name);
      const QString body = label + (ccomp::isLogicRuleType(label) ? QStringLiteral(",(($0))") : QStringLiteral(","));
      types.push_back({label, QString::fromUtf8(row.example), CodeLoomSnippet{body}});
    }
    return complete(typed, types);
  }
  if (n == 2 && type == u"MATCH") {
    if (!fullRule) return std::nullopt;
    return complete(typed, _policyNames(request, true));
  }
  if (n == 2) {
    if (type == u"RULE-SET") return complete(typed, ccomp::plainSuggestions(_namesFor(request).ruleProviders));
    const auto row = ccomp::ruleValueChoices().find(type);
    if (row == ccomp::ruleValueChoices().end()) return std::nullopt;
    return complete(typed, ccomp::plainSuggestions(row->second));
  }
  if (n == 3 && fullRule && !nested) return complete(typed, _policyNames(request, true));
  if ((n == 3 || n == 4) && ccomp::isOptionRuleType(type)) return complete(typed, ccomp::plainSuggestions(ccomp::ruleOptions()));
  return std::nullopt;
}

ClashCompletionSource::Suggestions ClashCompletionSource::_policyNames(const CodeLoomCompletionRequest& request,
                                                                       bool withGlobal) {
  const detail::DocumentNames& names = _namesFor(request);
  Suggestions out = ccomp::namedSuggestions(names.groups);
  const Suggestions proxies = ccomp::namedSuggestions(names.proxies);
  out.insert(out.end(), proxies.begin(), proxies.end());
  for (const QString& target : withGlobal ? RuleTarget::ruleTargetNames() : RuleTarget::baseTargetNames()) {
    bool isGroup = false;
    for (const auto& group : names.groups) isGroup = isGroup || group.first == target;
    if (!isGroup) out.push_back({target, {}, std::nullopt});
  }
  return out;
}

}  // namespace korvel::screens
