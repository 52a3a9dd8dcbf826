#include "codeloom/highlight_lexers.h"

#include <algorithm>
#include <optional>

namespace korvel::codeloom {

namespace {

// Class names as the themes know them.
const QString kAttr = QStringLiteral("attr");
const QString kBuiltIn = QStringLiteral("built_in");
const QString kBullet = QStringLiteral("bullet");
const QString kComment = QStringLiteral("comment");
const QString kKeyword = QStringLiteral("keyword");
const QString kLiteral = QStringLiteral("literal");
const QString kMeta = QStringLiteral("meta");
const QString kName = QStringLiteral("name");
const QString kNumber = QStringLiteral("number");
const QString kProperty = QStringLiteral("property");
const QString kRegexp = QStringLiteral("regexp");
const QString kSection = QStringLiteral("section");
const QString kString = QStringLiteral("string");
const QString kSubst = QStringLiteral("subst");
const QString kSymbol = QStringLiteral("symbol");
const QString kTag = QStringLiteral("tag");
const QString kTitleClass = QStringLiteral("title.class");
const QString kTitleClassInherited = QStringLiteral("title.class.inherited");
const QString kTitleFunction = QStringLiteral("title.function");
const QString kType = QStringLiteral("type");
const QString kVariable = QStringLiteral("variable");
const QString kVariableLanguage = QStringLiteral("variable.language");

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isHexDigit(QChar c) {
  return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
bool isIdentPart(QChar c) { return isIdentStart(c) || c.isDigit(); }

bool oneOf(QStringView word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [word](const char* w) { return word == QLatin1String(w); });
}

class Tokens {
 public:
  void add(qsizetype start, qsizetype end, QStringList classes) {
    if (end <= start) return;
    if (!_tokens.empty()) {
      HighlightToken& last = _tokens.back();
      if (last.start + last.length == start && last.classes == classes) {
        last.length = end - last.start;
        return;
      }
    }
    _tokens.push_back({start, end - start, std::move(classes)});
  }
  void add(qsizetype start, qsizetype end, const QString& className) { add(start, end, QStringList{className}); }
  // Changes the class of the last run (a string that turned out to be a key).
  void reclassLast(const QString& className) {
    if (!_tokens.empty()) _tokens.back().classes = QStringList{className};
  }
  std::vector<HighlightToken> take() { return std::move(_tokens); }

 private:
  std::vector<HighlightToken> _tokens;
};

// The end of a quoted run starting at `at` (after its closing quote, or the line's end).
// `doubledEscapes`: a doubled quote stands for one (YAML's single quotes); else a backslash
// escapes the next character.
qsizetype quotedEnd(QStringView text, qsizetype at, bool doubledEscapes) {
  const QChar quote = text[at];
  qsizetype i = at + 1;
  while (i < text.size()) {
    const QChar c = text[i];
    if (!doubledEscapes && c == QLatin1Char('\\')) {
      i += 2;
      continue;
    }
    if (c == quote) {
      if (doubledEscapes && i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

qsizetype skipBlanks(QStringView text, qsizetype i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// Digits of `pred` and "_" separators from `i`.
template <typename Pred>
qsizetype skipDigits(QStringView text, qsizetype i, Pred pred) {
  while (i < text.size() && (pred(text[i]) || text[i] == QLatin1Char('_'))) ++i;
  return i;
}

// The end of a number at `at` (decimal with fraction and exponent, or 0x/0o/0b); `at` when
// none starts there.
qsizetype numberEnd(QStringView text, qsizetype at) {
  qsizetype i = at;
  const qsizetype n = text.size();
  if (i + 1 < n && text[i] == QLatin1Char('0')) {
    const QChar kind = text[i + 1].toLower();
    // A prefix without digits leaves the "0" a decimal number.
    qsizetype end = i + 2;
    if (kind == QLatin1Char('x')) end = skipDigits(text, i + 2, isHexDigit);
    if (kind == QLatin1Char('o')) {
      end = skipDigits(text, i + 2, [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); });
    }
    if (kind == QLatin1Char('b')) {
      end = skipDigits(text, i + 2, [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('1'); });
    }
    if (end > i + 2) return end;
  }
  const qsizetype whole = skipDigits(text, i, isDigit);
  bool digits = whole > i;
  i = whole;
  if (i < n && text[i] == QLatin1Char('.') && i + 1 < n && isDigit(text[i + 1])) {
    i = skipDigits(text, i + 1, isDigit);
    digits = true;
  } else if (digits && i < n && text[i] == QLatin1Char('.')) {
    ++i;
  }
  if (!digits) return at;
  if (i < n && text[i].toLower() == QLatin1Char('e')) {
    qsizetype e = i + 1;
    if (e < n && (text[e] == QLatin1Char('+') || text[e] == QLatin1Char('-'))) ++e;
    const qsizetype end = skipDigits(text, e, isDigit);
    if (end > e) i = end;
  }
  return i;
}

// The whole of `word` is a number, with an optional sign.
bool isNumberWord(QStringView word) {
  qsizetype start = 0;
  if (!word.isEmpty() && (word[0] == QLatin1Char('-') || word[0] == QLatin1Char('+'))) start = 1;
  if (start < word.size() && word.mid(start).compare(QLatin1String(".inf"), Qt::CaseInsensitive) == 0) return true;
  if (word.compare(QLatin1String(".nan"), Qt::CaseInsensitive) == 0) return true;
  return start < word.size() && numberEnd(word, start) == word.size();
}

// YAML.

bool isYamlLiteral(QStringView word) {
  if (word == QLatin1String("~")) return true;
  for (const char* literal : {"true", "false", "yes", "no", "on", "off", "null"}) {
    const QString lower = QLatin1String(literal);
    const QString capital = lower.at(0).toUpper() + lower.mid(1);
    if (word == lower || word == capital || word == lower.toUpper()) return true;
  }
  return false;
}

void addYamlScalar(Tokens& out, QStringView text, qsizetype start, qsizetype end) {
  const QStringView word = text.mid(start, end - start);
  if (isYamlLiteral(word)) {
    out.add(start, end, kLiteral);
  } else if (isNumberWord(word)) {
    out.add(start, end, kNumber);
  } else {
    out.add(start, end, kString);
  }
}

bool isFlowChar(QChar c) {
  return c == QLatin1Char(',') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('{') ||
         c == QLatin1Char('}');
}

// A ":" that separates a key from its value: followed by a blank, the end, or in a flow
// collection a flow character.
bool isMappingColon(QStringView text, qsizetype i, bool flow) {
  if (i >= text.size() || text[i] != QLatin1Char(':')) return false;
  if (i + 1 == text.size() || isBlank(text[i + 1])) return true;
  return flow && isFlowChar(text[i + 1]);
}

// The key that starts at `i` (quoted, or plain up to its ":"), as [start, end) and the
// colon's position; none when the line holds no key there.
struct YamlKey {
  qsizetype end = 0;
  qsizetype colon = 0;
};
std::optional<YamlKey> yamlKeyAt(QStringView text, qsizetype i, bool flow) {
  const qsizetype n = text.size();
  if (i >= n) return std::nullopt;
  const QChar first = text[i];
  if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
    const qsizetype end = quotedEnd(text, i, first == QLatin1Char('\''));
    const qsizetype colon = skipBlanks(text, end);
    if (isMappingColon(text, colon, flow)) return YamlKey{end, colon};
    return std::nullopt;
  }
  if (QStringLiteral("#&*!|>%@`[]{},").contains(first)) return std::nullopt;
  for (qsizetype j = i; j < n; ++j) {
    const QChar c = text[j];
    if (c == QLatin1Char('#') && j > i && isBlank(text[j - 1])) return std::nullopt;
    if (flow && isFlowChar(c)) return std::nullopt;
    if (isMappingColon(text, j, flow) && j > i) {
      qsizetype end = j;
      while (end > i && isBlank(text[end - 1])) --end;
      return YamlKey{end, j};
    }
  }
  return std::nullopt;
}

// A value, or the rest of a line after its key: scalars, flow collections, anchors, tags and
// a trailing comment.
void lexYamlValue(Tokens& out, QStringView text, qsizetype i) {
  const qsizetype n = text.size();
  int flow = 0;
  bool valueStart = true;
  while (i < n) {
    const QChar c = text[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('#') && (i == 0 || isBlank(text[i - 1]))) {
      out.add(i, n, kComment);
      return;
    }
    if (isFlowChar(c) || (flow > 0 && c == QLatin1Char(':'))) {
      if (c == QLatin1Char('[') || c == QLatin1Char('{')) ++flow;
      if ((c == QLatin1Char(']') || c == QLatin1Char('}')) && flow > 0) --flow;
      ++i;
      continue;
    }
    if (flow > 0) {
      if (const auto key = yamlKeyAt(text, i, true)) {
        out.add(i, key->end, kAttr);
        i = key->colon + 1;
        continue;
      }
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype end = quotedEnd(text, i, c == QLatin1Char('\''));
      out.add(i, end, kString);
      i = end;
      valueStart = false;
      continue;
    }
    if (c == QLatin1Char('&') || c == QLatin1Char('*') || c == QLatin1Char('!')) {
      qsizetype end = i + 1;
      while (end < n && !isBlank(text[end]) && !(flow > 0 && isFlowChar(text[end]))) ++end;
      out.add(i, end, c == QLatin1Char('!') ? kType : kMeta);
      i = end;
      continue;
    }
    if (valueStart && flow == 0 && (c == QLatin1Char('|') || c == QLatin1Char('>'))) {
      // A block scalar's header; its lines follow.
      qsizetype end = i + 1;
      while (end < n && (isDigit(text[end]) || text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-'))) ++end;
      out.add(i, end, kMeta);
      i = end;
      valueStart = false;
      continue;
    }
    // A plain scalar: to a comment, or in a flow collection to a flow character or ": ".
    qsizetype end = i;
    while (end < n) {
      const QChar d = text[end];
      if (d == QLatin1Char('#') && isBlank(text[end - 1])) break;
      if (flow > 0 && (isFlowChar(d) || isMappingColon(text, end, true))) break;
      ++end;
    }
    qsizetype last = end;
    while (last > i && isBlank(text[last - 1])) --last;
    addYamlScalar(out, text, i, last);
    i = end;
    valueStart = false;
  }
}

std::vector<HighlightToken> lexYaml(QStringView text) {
  Tokens out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  if (text.startsWith(QLatin1Char('%'))) {
    out.add(0, n, kMeta);
    return out.take();
  }
  if ((text.startsWith(QLatin1String("---")) || text.startsWith(QLatin1String("..."))) && (n == 3 || isBlank(text[3]))) {
    out.add(0, 3, kMeta);
    lexYamlValue(out, text, 3);
    return out.take();
  }
  i = skipBlanks(text, i);
  // List items, and the markers of complex keys.
  while (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('?')) && (i + 1 == n || isBlank(text[i + 1]))) {
    if (text[i] == QLatin1Char('-')) out.add(i, i + 1, kBullet);
    i = skipBlanks(text, i + 1);
  }
  if (i < n && text[i] == QLatin1Char('#')) {
    out.add(i, n, kComment);
    return out.take();
  }
  if (const auto key = yamlKeyAt(text, i, false)) {
    out.add(i, key->end, kAttr);
    i = key->colon + 1;
  }
  lexYamlValue(out, text, i);
  return out.take();
}

// JSON.

std::vector<HighlightToken> lexJson(QStringView text) {
  Tokens out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char('"')) {
      const qsizetype end = quotedEnd(text, i, false);
      const qsizetype next = skipBlanks(text, end);
      out.add(i, end, next < n && text[next] == QLatin1Char(':') ? kAttr : kString);
      i = end;
    } else if (text.mid(i).startsWith(QLatin1String("//"))) {
      out.add(i, n, kComment);
      return out.take();
    } else if (text.mid(i).startsWith(QLatin1String("/*"))) {
      const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype end = close < 0 ? n : close + 2;
      out.add(i, end, kComment);
      i = end;
    } else if (isDigit(c) || (c == QLatin1Char('-') && i + 1 < n && isDigit(text[i + 1]))) {
      const qsizetype end = numberEnd(text, c == QLatin1Char('-') ? i + 1 : i);
      out.add(i, end, kNumber);
      i = end;
    } else if (c.isLetter()) {
      qsizetype end = i;
      while (end < n && text[end].isLetterOrNumber()) ++end;
      if (oneOf(text.mid(i, end - i), {"true", "false", "null"})) out.add(i, end, kLiteral);
      i = end;
    } else {
      ++i;
    }
  }
  return out.take();
}

// JavaScript.

bool isJsKeyword(QStringView word) {
  return oneOf(word, {"as",       "in",     "of",       "if",         "for",    "while",   "finally", "var",
                      "new",      "function", "do",     "return",     "void",   "else",    "break",   "catch",
                      "instanceof", "with", "throw",    "case",       "default", "try",    "switch",  "continue",
                      "typeof",   "delete", "let",      "yield",      "const",  "class",   "debugger", "async",
                      "await",    "static", "import",   "from",       "export", "extends"});
}

bool isJsLiteral(QStringView word) { return oneOf(word, {"true", "false", "null", "undefined", "NaN", "Infinity"}); }

bool isJsBuiltIn(QStringView word) {
  return oneOf(word, {"Object",     "Function", "Boolean", "Symbol",   "Math",       "Date",     "Number",
                      "BigInt",     "String",   "RegExp",  "Array",    "Map",        "Set",      "WeakMap",
                      "WeakSet",    "Promise",  "JSON",    "Error",    "TypeError",  "RangeError", "SyntaxError",
                      "Reflect",    "Proxy",    "Intl",    "ArrayBuffer", "Uint8Array", "parseInt", "parseFloat",
                      "isNaN",      "isFinite", "encodeURI", "encodeURIComponent", "decodeURI",
                      "decodeURIComponent", "setTimeout", "setInterval", "clearTimeout", "clearInterval",
                      "require"});
}

bool isJsLanguageVariable(QStringView word) {
  return oneOf(word, {"this", "super", "arguments", "console", "window", "document", "globalThis", "module",
                      "global"});
}

std::vector<HighlightToken> lexJavaScript(QStringView text) {
  Tokens out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  // Whether the last token ended a value: a "/" after it divides.
  bool afterValue = false;
  // The last significant character, for object keys after "{" or ",".
  QChar lastPunct = QLatin1Char('{');
  QString pendingTitle;  // the class a "function"/"class"/"extends" names next
  const qsizetype first = skipBlanks(text, 0);
  // The inner lines of a block comment.
  if (first < n && text[first] == QLatin1Char('*') &&
      (first + 1 == n || isBlank(text[first + 1]) || text[first + 1] == QLatin1Char('/'))) {
    const qsizetype close = text.indexOf(QLatin1String("*/"), first);
    if (close < 0) {
      out.add(first, n, kComment);
      return out.take();
    }
    out.add(first, close + 2, kComment);
    i = close + 2;
  }
  while (i < n) {
    const QChar c = text[i];
    const QStringView rest = text.mid(i);
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (rest.startsWith(QLatin1String("//"))) {
      out.add(i, n, kComment);
      break;
    }
    if (rest.startsWith(QLatin1String("/*"))) {
      const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype end = close < 0 ? n : close + 2;
      out.add(i, end, kComment);
      i = end;
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype end = quotedEnd(text, i, false);
      const qsizetype next = skipBlanks(text, end);
      const bool key = next < n && text[next] == QLatin1Char(':') &&
                       (lastPunct == QLatin1Char('{') || lastPunct == QLatin1Char(','));
      out.add(i, end, key ? kAttr : kString);
      i = end;
      afterValue = true;
      lastPunct = QChar();
      continue;
    }
    if (c == QLatin1Char('`')) {
      // A template: its substitutions apart.
      qsizetype j = i + 1;
      qsizetype runStart = i;
      while (j < n && text[j] != QLatin1Char('`')) {
        if (text[j] == QLatin1Char('\\')) {
          j += 2;
          continue;
        }
        if (text[j] == QLatin1Char('$') && j + 1 < n && text[j + 1] == QLatin1Char('{')) {
          out.add(runStart, j, kString);
          const qsizetype close = text.indexOf(QLatin1Char('}'), j + 2);
          const qsizetype end = close < 0 ? n : close + 1;
          out.add(j, end, kSubst);
          j = runStart = end;
          continue;
        }
        ++j;
      }
      const qsizetype end = std::min(n, j + 1);
      out.add(runStart, end, kString);
      i = end;
      afterValue = true;
      lastPunct = QChar();
      continue;
    }
    if (c == QLatin1Char('/') && !afterValue) {
      // A regular expression: to its closing "/" outside a class, then its flags.
      qsizetype j = i + 1;
      bool inClass = false;
      while (j < n) {
        const QChar d = text[j];
        if (d == QLatin1Char('\\')) {
          j += 2;
          continue;
        }
        if (d == QLatin1Char('[')) inClass = true;
        if (d == QLatin1Char(']')) inClass = false;
        if (d == QLatin1Char('/') && !inClass) break;
        ++j;
      }
      if (j < n) {
        ++j;
        while (j < n && text[j].isLetter()) ++j;
        out.add(i, j, kRegexp);
        i = j;
        afterValue = true;
        lastPunct = QChar();
        continue;
      }
    }
    if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isDigit(text[i + 1]))) {
      qsizetype end = numberEnd(text, i);
      if (end < n && text[end] == QLatin1Char('n')) ++end;  // BigInt
      out.add(i, end, kNumber);
      i = end;
      afterValue = true;
      lastPunct = QChar();
      continue;
    }
    if (isIdentStart(c)) {
      qsizetype end = i;
      while (end < n && isIdentPart(text[end])) ++end;
      const QStringView word = text.mid(i, end - i);
      const qsizetype next = skipBlanks(text, end);
      const bool call = next < n && text[next] == QLatin1Char('(');
      const bool member = i > 0 && text[i - 1] == QLatin1Char('.') && !(i > 1 && text[i - 2] == QLatin1Char('.'));
      const bool keyPosition = next < n && text[next] == QLatin1Char(':') &&
                               !(next + 1 < n && text[next + 1] == QLatin1Char(':')) &&
                               (lastPunct == QLatin1Char('{') || lastPunct == QLatin1Char(','));
      if (!pendingTitle.isEmpty() && !isJsKeyword(word)) {
        out.add(i, end, pendingTitle);
        pendingTitle.clear();
        afterValue = true;
      } else if (member) {
        out.add(i, end, call ? kTitleFunction : kProperty);
        afterValue = true;
      } else if (keyPosition && !isJsKeyword(word)) {
        out.add(i, end, kAttr);
        afterValue = true;
      } else if (isJsKeyword(word)) {
        out.add(i, end, kKeyword);
        if (word == QLatin1String("function")) pendingTitle = kTitleFunction;
        if (word == QLatin1String("class") || word == QLatin1String("new")) pendingTitle = kTitleClass;
        if (word == QLatin1String("extends")) pendingTitle = kTitleClassInherited;
        afterValue = false;
      } else if (isJsLiteral(word)) {
        out.add(i, end, kLiteral);
        afterValue = true;
      } else if (isJsLanguageVariable(word)) {
        out.add(i, end, kVariableLanguage);
        afterValue = true;
      } else if (isJsBuiltIn(word)) {
        out.add(i, end, kBuiltIn);
        afterValue = true;
      } else if (call) {
        out.add(i, end, kTitleFunction);
        afterValue = true;
      } else {
        afterValue = true;
      }
      lastPunct = QChar();
      i = end;
      continue;
    }
    // Punctuation and operators.
    pendingTitle.clear();
    afterValue = c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}');
    lastPunct = c;
    ++i;
  }
  return out.take();
}

// INI.

// A value after "=": strings, numbers, literals, variables, and a trailing comment.
void lexIniValue(Tokens& out, QStringView text, qsizetype i) {
  const qsizetype n = text.size();
  while (i < n) {
    const QChar c = text[i];
    if ((c == QLatin1Char(';') || c == QLatin1Char('#')) && (i == 0 || isBlank(text[i - 1]))) {
      out.add(i, n, kComment);
      return;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype end = quotedEnd(text, i, false);
      out.add(i, end, kString);
      i = end;
      continue;
    }
    if (c == QLatin1Char('$')) {
      qsizetype end = i + 1;
      if (end < n && text[end] == QLatin1Char('{')) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), end);
        end = close < 0 ? n : close + 1;
      } else {
        while (end < n && isIdentPart(text[end])) ++end;
      }
      if (end > i + 1) out.add(i, end, kVariable);
      i = std::max(end, i + 1);
      continue;
    }
    if (isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char('[') || c == QLatin1Char(']')) {
      ++i;
      continue;
    }
    // A bare word: to a blank, a separator or a comment.
    qsizetype end = i;
    while (end < n && !isBlank(text[end]) && text[end] != QLatin1Char(',') && text[end] != QLatin1Char(']')) ++end;
    const QStringView word = text.mid(i, end - i);
    if (oneOf(word.toString().toLower(), {"true", "false", "yes", "no", "on", "off"})) {
      out.add(i, end, kLiteral);
    } else if (isNumberWord(word)) {
      out.add(i, end, kNumber);
    }
    i = end;
  }
}

std::vector<HighlightToken> lexIni(QStringView text) {
  Tokens out;
  const qsizetype n = text.size();
  const qsizetype i = skipBlanks(text, 0);
  if (i == n) return out.take();
  if (text[i] == QLatin1Char(';') || text[i] == QLatin1Char('#')) {
    out.add(i, n, kComment);
    return out.take();
  }
  if (text[i] == QLatin1Char('[')) {
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    const qsizetype end = close < i ? n : close + 1;
    out.add(i, end, kSection);
    lexIniValue(out, text, end);
    return out.take();
  }
  const qsizetype equals = text.indexOf(QLatin1Char('='), i);
  if (equals < 0) return out.take();
  qsizetype keyEnd = equals;
  while (keyEnd > i && isBlank(text[keyEnd - 1])) --keyEnd;
  out.add(i, keyEnd, kAttr);
  lexIniValue(out, text, equals + 1);
  return out.take();
}

// XML.

bool isXmlNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char('.') ||
         c == QLatin1Char('-');
}

// The end of the run from `from` to just after `close`, or the line's end.
qsizetype closedAt(QStringView text, qsizetype from, QLatin1String close) {
  const qsizetype at = text.indexOf(close, from);
  return at < 0 ? text.size() : at + close.size();
}

std::vector<HighlightToken> lexXml(QStringView text) {
  Tokens out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QStringView rest = text.mid(i);
    const QChar c = text[i];
    if (rest.startsWith(QLatin1String("<!--"))) {
      const qsizetype end = closedAt(text, i + 4, QLatin1String("-->"));
      out.add(i, end, kComment);
      i = end;
    } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
      const qsizetype end = closedAt(text, i + 9, QLatin1String("]]>"));
      out.add(i, end, kString);
      i = end;
    } else if (rest.startsWith(QLatin1String("<?")) || rest.startsWith(QLatin1String("<!"))) {
      const qsizetype end = closedAt(text, i + 2, QLatin1String(">"));
      out.add(i, end, kMeta);
      i = end;
    } else if (c == QLatin1Char('<') && i + 1 < n && (isXmlNameChar(text[i + 1]) || text[i + 1] == QLatin1Char('/'))) {
      qsizetype j = i + 1;
      if (text[j] == QLatin1Char('/')) ++j;
      out.add(i, j, kTag);
      qsizetype nameEnd = j;
      while (nameEnd < n && isXmlNameChar(text[nameEnd])) ++nameEnd;
      out.add(j, nameEnd, QStringList{kTag, kName});
      j = nameEnd;
      while (j < n && text[j] != QLatin1Char('>')) {
        const QChar d = text[j];
        if (d == QLatin1Char('"') || d == QLatin1Char('\'')) {
          const qsizetype end = quotedEnd(text, j, true);
          out.add(j, end, QStringList{kTag, kString});
          j = end;
        } else if (isXmlNameChar(d)) {
          qsizetype end = j;
          while (end < n && isXmlNameChar(text[end])) ++end;
          out.add(j, end, QStringList{kTag, kAttr});
          j = end;
        } else {
          out.add(j, j + 1, kTag);
          ++j;
        }
      }
      const qsizetype end = std::min(n, j + 1);
      out.add(j, end, kTag);
      i = end;
    } else if (c == QLatin1Char('&')) {
      qsizetype end = i + 1;
      while (end < n && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('#'))) ++end;
      if (end < n && text[end] == QLatin1Char(';') && end > i + 1) {
        out.add(i, end + 1, kSymbol);
        i = end + 1;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
  return out.take();
}

}  // namespace

HighlightLanguage highlightLanguageOf(const QString& language) {
  const QString name = language.toLower();
  if (name == QLatin1String("yaml")) return HighlightLanguage::yaml;
  if (name == QLatin1String("javascript")) return HighlightLanguage::javaScript;
  if (name == QLatin1String("json")) return HighlightLanguage::json;
  if (name == QLatin1String("ini")) return HighlightLanguage::ini;
  if (name == QLatin1String("xml")) return HighlightLanguage::xml;
  return HighlightLanguage::plainText;
}

std::vector<HighlightToken> lexLine(HighlightLanguage language, QStringView line) {
  switch (language) {
    case HighlightLanguage::yaml: return lexYaml(line);
    case HighlightLanguage::javaScript: return lexJavaScript(line);
    case HighlightLanguage::json: return lexJson(line);
    case HighlightLanguage::ini: return lexIni(line);
    case HighlightLanguage::xml: return lexXml(line);
    case HighlightLanguage::plainText: break;
  }
  return {};
}

}  // namespace korvel::codeloom
