#include "korvel_app/screens/editor/script_completion.h"

#include <algorithm>
#include <array>

#include <QRegularExpression>

#include "codeloom/document.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "korvel_app/screens/editor/yaml_schema.h"

namespace korvel::screens {

using codeloom::CodeLoomCompletion;
using codeloom::CodeLoomCompletionRequest;
using codeloom::CodeLoomSnippet;
using codeloom::CodeLoomSuggestion;
using namespace Qt::StringLiterals;

namespace {
namespace script_completion {

// The object-literal test reads the caret line and at most this many lines above it.
constexpr std::int64_t kLinesAbove = 200;

constexpr std::array kKeywords{
    "const"_L1, "let"_L1,      "return"_L1, "function"_L1, "if"_L1,         "else"_L1,      "for"_L1,    "of"_L1,
    "in"_L1,    "while"_L1,    "break"_L1,  "continue"_L1, "switch"_L1,     "case"_L1,      "default"_L1, "new"_L1,
    "typeof"_L1, "instanceof"_L1, "true"_L1, "false"_L1,   "null"_L1,       "undefined"_L1, "try"_L1,    "catch"_L1,
    "finally"_L1, "throw"_L1,  "delete"_L1, "async"_L1,    "await"_L1};

constexpr std::array kGlobals{"config"_L1, "console"_L1,  "JSON"_L1,     "Object"_L1,     "Array"_L1,
                              "RegExp"_L1, "Math"_L1,     "String"_L1,   "Number"_L1,     "Boolean"_L1,
                              "Date"_L1,   "Set"_L1,      "Map"_L1,      "parseInt"_L1,   "parseFloat"_L1,
                              "encodeURIComponent"_L1, "decodeURIComponent"_L1};

constexpr std::array kConsoleMembers{"log"_L1, "info"_L1, "warn"_L1, "error"_L1};
constexpr std::array kJsonMembers{"stringify"_L1, "parse"_L1};
constexpr std::array kObjectMembers{"keys"_L1, "values"_L1, "entries"_L1, "assign"_L1, "fromEntries"_L1};
constexpr std::array kArrayStaticMembers{"isArray"_L1, "from"_L1, "of"_L1};
constexpr std::array kMathMembers{"max"_L1, "min"_L1, "floor"_L1, "ceil"_L1, "round"_L1, "random"_L1, "abs"_L1};
constexpr std::array kNumberMembers{"isInteger"_L1, "isNaN"_L1, "parseInt"_L1, "parseFloat"_L1};
constexpr std::array kStringStaticMembers{"fromCharCode"_L1};

struct StaticReceiver {
  QLatin1StringView receiver;
  std::span<const QLatin1StringView> members;
};

constexpr std::array kStaticReceivers{
    StaticReceiver{"console"_L1, kConsoleMembers}, StaticReceiver{"JSON"_L1, kJsonMembers},
    StaticReceiver{"Object"_L1, kObjectMembers},   StaticReceiver{"Array"_L1, kArrayStaticMembers},
    StaticReceiver{"Math"_L1, kMathMembers},       StaticReceiver{"Number"_L1, kNumberMembers},
    StaticReceiver{"String"_L1, kStringStaticMembers}};

constexpr std::array kArrayMembers{"filter"_L1, "map"_L1,     "forEach"_L1, "find"_L1,   "findIndex"_L1,
                                   "some"_L1,   "every"_L1,   "includes"_L1, "indexOf"_L1, "push"_L1,
                                   "unshift"_L1, "splice"_L1, "slice"_L1,   "concat"_L1, "join"_L1,
                                   "sort"_L1,   "reverse"_L1, "reduce"_L1,  "flatMap"_L1};
constexpr std::array kStringMembers{"replace"_L1,  "replaceAll"_L1,  "startsWith"_L1,  "endsWith"_L1,
                                    "includes"_L1, "split"_L1,       "trim"_L1,        "toLowerCase"_L1,
                                    "toUpperCase"_L1, "match"_L1,    "test"_L1};

constexpr std::array kInstanceMembers{ScriptInstanceMembers{"Array"_L1, kArrayMembers},
                                      ScriptInstanceMembers{"String"_L1, kStringMembers}};

// The entries whose fields an object literal is offered.
constexpr std::array kEntrySections{"proxies"_L1, "proxy-groups"_L1, "proxy-providers"_L1, "rule-providers"_L1};

// Each matched at the end of the text before the caret; case-sensitive, ASCII word characters.
struct ScriptPatterns {
  // A bracket access with a quoted key being typed: the object, the key so far.
  QRegularExpression bracketKey{QStringLiteral(R"(([\w$]+)\s*\[\s*['"]([\w-]*)$)")};
  // A quoted value after a key (plain or quoted) and a colon, a comparison or an assignment: a
  // lone "=" counts too, as scripts set values as often as they compare them.
  QRegularExpression stringValue{
      QStringLiteral(R"re((?:([\w$]+)|'([\w-]+)'|"([\w-]+)")\s*(?::|[!=]?==?)\s*['"]([\w.\-]*)$)re")};
  // A member access: the receiver (a word or a closing bracket), the dot onward, the member so far.
  QRegularExpression member{QStringLiteral(R"(([\w$]+|[\])])\s*(\.\s*([\w$]*))$)")};
  QRegularExpression word{QStringLiteral(R"([\w$]+$)")};
  // A word at the start of the text or after an opening brace or a comma.
  QRegularExpression objectKeyStart{QStringLiteral(R"((?:^|[{,])\s*([\w$]+)$)")};
  // A quoted value being typed for a property key (plain or quoted) standing where a word of
  // objectKeyStart would.
  QRegularExpression propertyValue{
      QStringLiteral(R"re((?:^|[{,])\s*([\w$]+|'[\w-]+'|"[\w-]+")\s*:\s*['"][\w.\-]*$)re")};
  // A key usable after a dot, or bare in an object literal.
  QRegularExpression identifier{QStringLiteral(R"(^[A-Za-z_$][\w$]*$)")};
  QRegularExpression statementBlock{QStringLiteral(R"(\b(else|try|finally|do)$)")};
  // A section of `config` (after a dot, or quoted in brackets) and then a push or unshift call
  // being opened, or an assignment to one of its keys.
  QRegularExpression entryOpener{QStringLiteral(
      R"re(\bconfig\s*(?:\.\s*([\w$]+)|\[\s*['"]([\w-]+)['"]\s*\])\s*(?:(\.\s*(?:push|unshift)\s*\()|)re"
      R"re((?:\.\s*[\w$]+|\[\s*(?:'[^']*'|"[^"]*"|[\w$]+)\s*\])\s*=)$)re")};
};

const ScriptPatterns& patterns() {
  static const ScriptPatterns all;
  return all;
}

const StaticReceiver* staticReceiver(QStringView receiver) {
  for (const StaticReceiver& r : kStaticReceivers)
    if (receiver == r.receiver) return &r;
  return nullptr;
}

bool isIdentifier(const QString& key) { return patterns().identifier.match(key).hasMatch(); }

CodeLoomSuggestion plain(const QString& label) { return CodeLoomSuggestion{label, QString(), std::nullopt}; }

template <typename Texts>
void appendPlain(std::vector<CodeLoomSuggestion>& out, const Texts& texts) {
  for (const auto& text : texts) out.push_back(plain(QString(text)));
}

// A quote opens a string outside one; inside, a backslash skips the next character and the
// opening quote closes it.
bool inString(QStringView text) {
  std::optional<QChar> open;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!open) {
      if (c == u'\'' || c == u'"' || c == u'`') open = c;
    } else if (c == u'\\') {
      ++i;
    } else if (c == *open) {
      open.reset();
    }
  }
  return open.has_value();
}

QString trimmedRight(QStringView text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.first(end).toString();
}

// When a "{" after `before` (on line `line`) opens an object literal rather than a block, the
// text before it, trimmed at the right. Blank lines are skipped upward, but never above `top`.
std::optional<QString> objectLiteralOpener(const ScriptLineReader& lineAbove, std::int64_t line, std::int64_t top,
                                           QStringView before) {
  QString text = trimmedRight(before);
  while (text.isEmpty() && line > top) {
    --line;
    text = trimmedRight(lineAbove(line));
  }
  if (text.isEmpty()) return std::nullopt;
  // A function, `if`, `for` or `while` body, or an arrow function's.
  if (text.endsWith(u')') || text.endsWith(u"=>")) return std::nullopt;
  if (patterns().statementBlock.match(text).hasMatch()) return std::nullopt;
  return text;
}

// The entry schema of a literal by what stands before its brace: an item pushed onto (or put
// in front of) a list section of `config`, or an entry set under a map section; null for any
// other literal.
const YamlSchema* entrySchemaOpenedBy(const QString& opener) {
  const QRegularExpressionMatch m = patterns().entryOpener.match(opener);
  if (!m.hasMatch()) return nullptr;
  const QString section = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
  if (std::find(kEntrySections.begin(), kEntrySections.end(), section) == kEntrySections.end()) return nullptr;
  const YamlSchema* entries = configSchema().fields().schemaOf(section);
  if (!entries || !entries->item()) return nullptr;
  const bool pushed = !m.captured(3).isEmpty();
  return (entries->kind() == YamlKind::list) == pushed ? entries->item() : nullptr;
}

}  // namespace script_completion
}  // namespace

std::span<const QLatin1StringView> scriptKeywords() { return script_completion::kKeywords; }

std::span<const QLatin1StringView> scriptGlobals() { return script_completion::kGlobals; }

std::span<const QLatin1StringView> staticMembers(QStringView receiver) {
  const script_completion::StaticReceiver* r = script_completion::staticReceiver(receiver);
  return r ? r->members : std::span<const QLatin1StringView>();
}

std::span<const ScriptInstanceMembers> instanceMembers() { return script_completion::kInstanceMembers; }

std::optional<CodeLoomCompletion> ScriptCompletionSource::call(const CodeLoomCompletionRequest& request) {
  const std::shared_ptr<codeloom::DocumentLines> lines = request.lines;
  return call(request, [lines](std::int64_t index) {
    return lines && index >= 0 && index < lines->length() ? lines->at(index) : QString();
  });
}

std::optional<CodeLoomCompletion> ScriptCompletionSource::call(const CodeLoomCompletionRequest& request,
                                                               const ScriptLineReader& lineAbove) {
  using namespace script_completion;
  _buildTables();
  const QString text = request.lineText.left(std::clamp<qsizetype>(request.column, 0, request.lineText.size()));

  if (const qsizetype comment = text.indexOf(u"//"); comment >= 0 && !inString(QStringView(text).first(comment)))
    return std::nullopt;

  if (const QRegularExpressionMatch m = patterns().bracketKey.match(text); m.hasMatch()) {
    std::vector<CodeLoomSuggestion> candidates;
    if (m.captured(1) == "config"_L1) {
      appendPlain(candidates, _configKeys);
    } else {
      for (const auto& [key, schema] : _entryFields) candidates.push_back(plain(key));
    }
    return complete(m.captured(2), candidates);
  }

  if (const QRegularExpressionMatch m = patterns().stringValue.match(text); m.hasMatch()) {
    QString key;
    for (int group = 1; group <= 3 && key.isEmpty(); ++group) key = m.captured(group);
    std::vector<CodeLoomSuggestion> candidates;
    // In a literal of a known entry the key's own values, not those of its namesakes elsewhere.
    const YamlSchema* entry = nullptr;
    if (const QRegularExpressionMatch p = patterns().propertyValue.match(text); p.hasMatch()) {
      if (const auto opener = _objectLiteralAt(request, lineAbove, p.capturedStart(1))) entry = entrySchemaOpenedBy(*opener);
    }
    if (const YamlSchema* field = entry ? entry->fieldsFor().schemaOf(key) : nullptr; field && !field->values().empty()) {
      appendPlain(candidates, field->values());
      return complete(m.captured(4), candidates);
    }
    const auto values = _valuesByKey.constFind(key);
    if (values == _valuesByKey.cend()) return std::nullopt;
    appendPlain(candidates, *values);
    return complete(m.captured(4), candidates);
  }

  if (inString(text)) return std::nullopt;

  if (const QRegularExpressionMatch m = patterns().member.match(text); m.hasMatch())
    return _memberCompletion(m.captured(1), m.captured(2), m.captured(3));

  const QRegularExpressionMatch word = patterns().word.match(text);
  if (!word.hasMatch() || word.captured(0).front().isDigit()) return std::nullopt;
  const QString typed = word.captured(0);

  const std::optional<QString> opener = patterns().objectKeyStart.match(text).hasMatch()
                                           ? _objectLiteralAt(request, lineAbove, word.capturedStart(0))
                                           : std::nullopt;
  if (opener) {
    std::vector<CodeLoomSuggestion> candidates;
    const auto add = [&](const QString& key, const YamlSchema& schema) {
      const QString body = isIdentifier(key) ? key + QStringLiteral(": ") : QStringLiteral("'") + key + QStringLiteral("': ");
      candidates.push_back(CodeLoomSuggestion{key, schemaDetail(schema), CodeLoomSnippet{body}});
    };
    // A literal of a known entry offers that entry's fields, with their own schemas.
    if (const YamlSchema* entry = entrySchemaOpenedBy(*opener)) {
      for (const YamlField& field : entry->fieldsFor()) add(QString(field.key), *field.schema);
    } else {
      candidates.reserve(_entryFields.size());
      for (const auto& [key, schema] : _entryFields) add(key, *schema);
    }
    return complete(typed, candidates);
  }

  std::vector<CodeLoomSuggestion> candidates;
  appendPlain(candidates, kKeywords);
  appendPlain(candidates, kGlobals);
  appendPlain(candidates, request.words);
  return complete(typed, candidates);
}

std::optional<CodeLoomCompletion> ScriptCompletionSource::_memberCompletion(const QString& receiver,
                                                                            const QString& dotted,
                                                                            const QString& member) const {
  using namespace script_completion;
  // A bare dot offers nothing.
  if (member.isEmpty()) return std::nullopt;
  std::vector<CodeLoomSuggestion> candidates;
  if (receiver == "config"_L1) {
    // The answer replaces the dot too, so that a key with a dash becomes a bracket access.
    candidates.reserve(static_cast<std::size_t>(_configKeys.size()));
    for (const QString& key : _configKeys) {
      const QString body = isIdentifier(key) ? QStringLiteral(".") + key : QStringLiteral("['") + key + QStringLiteral("']");
      candidates.push_back(CodeLoomSuggestion{key, QString(), CodeLoomSnippet{body}});
    }
    return CodeLoomCompletion{dotted, rankSuggestions(member, candidates)};
  }
  // The caret lands between the parentheses.
  const auto call = [](QLatin1StringView name, QLatin1StringView owner) {
    return CodeLoomSuggestion{QString(name), QString(owner), CodeLoomSnippet{QString(name) + QStringLiteral("($0)")}};
  };
  if (const StaticReceiver* r = staticReceiver(receiver)) {
    for (const QLatin1StringView name : r->members) candidates.push_back(call(name, r->receiver));
    return complete(member, candidates);
  }
  for (const ScriptInstanceMembers& type : kInstanceMembers)
    for (const QLatin1StringView name : type.members) candidates.push_back(call(name, type.type));
  candidates.push_back(plain(QStringLiteral("length")));
  for (const auto& [key, schema] : _entryFields)
    if (isIdentifier(key)) candidates.push_back(plain(key));
  return complete(member, candidates);
}

std::optional<QString> ScriptCompletionSource::_objectLiteralAt(const CodeLoomCompletionRequest& request,
                                                                const ScriptLineReader& lineAbove,
                                                                qsizetype position) const {
  using namespace script_completion;
  const std::int64_t top = std::max<std::int64_t>(0, request.line - kLinesAbove);
  int depth = 0;
  // The innermost "{" still open at the end of `text`: what it opens (a literal's opener, or
  // none for a block), or nothing when the text holds no such brace.
  const auto innermost = [&](QStringView text, std::int64_t line) -> std::optional<std::optional<QString>> {
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
      if (text[i] == u'}') {
        ++depth;
      } else if (text[i] == u'{') {
        if (depth == 0) return objectLiteralOpener(lineAbove, line, top, text.first(i));
        --depth;
      }
    }
    return std::nullopt;
  };
  if (const auto found = innermost(QStringView(request.lineText).first(position), request.line)) return *found;
  for (std::int64_t line = request.line - 1; line >= top; --line)
    if (const auto found = innermost(lineAbove(line), line)) return *found;
  return std::nullopt;
}

void ScriptCompletionSource::_buildTables() {
  if (_built) return;
  _built = true;
  const YamlSchema& root = configSchema();
  for (const YamlField& field : root.fields()) _configKeys << QString(field.key);

  QHash<QString, std::size_t> positions;
  for (const QLatin1StringView section : script_completion::kEntrySections) {
    const YamlSchema* entries = root.fields().schemaOf(QString(section));
    const YamlSchema* entry = entries ? entries->item() : nullptr;
    if (!entry) continue;
    for (const YamlField& field : entry->fieldsFor()) {
      const QString key(field.key);
      if (const auto at = positions.constFind(key); at != positions.cend()) {
        _entryFields[*at].second = field.schema;
      } else {
        positions.insert(key, _entryFields.size());
        _entryFields.emplace_back(key, field.schema);
      }
    }
  }

  QSet<const YamlSchema*> visited;
  _visit(root, visited);
}

void ScriptCompletionSource::_visit(const YamlSchema& node, QSet<const YamlSchema*>& visited) {
  if (visited.contains(&node)) return;
  visited.insert(&node);
  for (const YamlField& field : node.fieldsFor()) {
    const YamlSchema& child = *field.schema;
    // Only a scalar's own values count: a list of values adds none under its key.
    if (child.kind() == YamlKind::scalar && !child.values().empty()) {
      QStringList& values = _valuesByKey[QString(field.key)];
      for (const QLatin1StringView value : child.values())
        if (!values.contains(value)) values << QString(value);
    }
    _visit(child, visited);
  }
  if (const YamlSchema* item = node.item()) _visit(*item, visited);
}

}  // namespace korvel::screens
