#include "korvel_app/common/input_entries.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "korvel_app/common/share_link.h"

namespace korvel::common {

namespace detail {

namespace {
QRegularExpression compiled(const QString& pattern,
                            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
  QRegularExpression p(pattern, options);
  p.optimize();  // compiled before any thread shares it
  return p;
}
}  // namespace

const QRegularExpression& whitespace() {
  static const QRegularExpression pattern =
      compiled(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

const QRegularExpression& whitespaces() {
  static const QRegularExpression pattern =
      compiled(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

const QRegularExpression& listSeparator() {
  static const QRegularExpression pattern = compiled(QStringLiteral(u"[,\uFF0C]"));
  return pattern;
}

const QRegularExpression& lineSeparator() {
  static const QRegularExpression pattern = compiled(QStringLiteral("\\r?\\n"));
  return pattern;
}

const QSet<QString>& ruleTypes() {
  static const QSet<QString> types = {
      QStringLiteral("DOMAIN"),
      QStringLiteral("DOMAIN-SUFFIX"),
      QStringLiteral("DOMAIN-KEYWORD"),
      QStringLiteral("DOMAIN-REGEX"),
      QStringLiteral("DOMAIN-WILDCARD"),
      QStringLiteral("GEOSITE"),
      QStringLiteral("IP-CIDR"),
      QStringLiteral("IP-CIDR6"),
      QStringLiteral("IP-SUFFIX"),
      QStringLiteral("IP-ASN"),
      QStringLiteral("GEOIP"),
      QStringLiteral("SRC-GEOIP"),
      QStringLiteral("SRC-IP-ASN"),
      QStringLiteral("SRC-IP-CIDR"),
      QStringLiteral("SRC-IP-SUFFIX"),
      QStringLiteral("DST-PORT"),
      QStringLiteral("SRC-PORT"),
      QStringLiteral("IN-PORT"),
      QStringLiteral("IN-TYPE"),
      QStringLiteral("IN-USER"),
      QStringLiteral("IN-NAME"),
      QStringLiteral("REMATCH-NAME"),
      QStringLiteral("PROCESS-PATH"),
      QStringLiteral("PROCESS-PATH-REGEX"),
      QStringLiteral("PROCESS-PATH-WILDCARD"),
      QStringLiteral("PROCESS-NAME"),
      QStringLiteral("PROCESS-NAME-REGEX"),
      QStringLiteral("PROCESS-NAME-WILDCARD"),
      QStringLiteral("UID"),
      QStringLiteral("NETWORK"),
      QStringLiteral("DSCP"),
      QStringLiteral("RULE-SET"),
      QStringLiteral("AND"),
      QStringLiteral("OR"),
      QStringLiteral("NOT"),
      QStringLiteral("SUB-RULE"),
      QStringLiteral("MATCH"),
  };
  return types;
}

}  // namespace detail

// ---- typed and pasted entries ----

namespace {

QString entryText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The platform's trim, which also takes the byte-order mark.
bool isEntrySpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

QString trimEntry(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isEntrySpace(text[start])) ++start;
  while (end > start && isEntrySpace(text[end - 1])) --end;
  return text.mid(start, end - start).toString();
}

QString normalizedLine(QStringView line) {
  QString clean = trimEntry(line);
  if (clean.startsWith(QLatin1String("- "))) clean = trimEntry(QStringView(clean).mid(2));
  if (clean.endsWith(QLatin1Char(','))) clean = trimEntry(QStringView(clean).chopped(1));
  return clean;
}

QString unquotedText(const QString& text) {
  if (text.size() < 2) return text;
  const QChar first = text.front();
  if ((first != QLatin1Char('"') && first != QLatin1Char('\'')) || text.back() != first) return text;
  return trimEntry(QStringView(text).mid(1, text.size() - 2));
}

// Calls `take` with each physical line's number (from 1) and its normalised text.
template <class F>
void forEachLine(std::string_view text, F&& take) {
  const QStringList lines = entryText(text).split(detail::lineSeparator());
  for (qsizetype n = 0; n < lines.size(); ++n) take(static_cast<int>(n + 1), normalizedLine(lines[n]));
}

// A line that names a rule type before its first comma is a rule: its commas separate its
// fields, not entries.
bool isRuleLine(const QString& whole) {
  const qsizetype comma = whole.indexOf(QLatin1Char(','));
  return comma > 0 && detail::ruleTypes().contains(trimEntry(QStringView(whole).left(comma)).toUpper());
}

// Repeats are dropped; a value the caller already holds is counted, else kept.
template <class T>
void accept(ParsedInput<T>& parsed, std::unordered_set<std::string>& seen, const TextSet& existing,
            const std::string& seenKey, T value) {
  if (!seen.insert(seenKey).second) return;
  if (existing.contains(seenKey)) {
    ++parsed.skippedExisting;
  } else {
    parsed.values.push_back(std::move(value));
  }
}

}  // namespace

std::string normalizeEntryLine(std::string_view line) { return normalizedLine(entryText(line)).toStdString(); }

std::string unquoteEntry(std::string_view text) { return unquotedText(entryText(text)).toStdString(); }

ParsedInput<std::string> parseInputEntries(std::string_view text, const EntryOptions& options) {
  ParsedInput<std::string> parsed;
  std::unordered_set<std::string> seen;
  forEachLine(text, [&](int lineNumber, const QString& clean) {
    const QString whole = unquotedText(clean);
    const QStringList parts = isRuleLine(whole) ? QStringList{whole} : clean.split(detail::listSeparator());
    for (const QString& part : parts) {
      const QString value = unquotedText(trimEntry(part));
      if (value.isEmpty()) continue;
      std::string entry = value.toStdString();
      if (options.maxLength && value.size() > *options.maxLength) {
        parsed.issues.push_back({lineNumber, std::move(entry), InputIssueKind::valueTooLong});
      } else if (options.isValid && !options.isValid(entry)) {
        parsed.issues.push_back({lineNumber, std::move(entry), InputIssueKind::invalidValue});
      } else {
        accept(parsed, seen, options.existing, entry, entry);
      }
    }
  });
  return parsed;
}

std::optional<MapEntry> parseMapEntry(std::string_view line) {
  const QString text = entryText(line);
  QString key;
  QString value;
  const qsizetype space = text.indexOf(detail::whitespace());
  if (space < 0) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) return std::nullopt;
    key = text.left(equals);
    value = text.mid(equals + 1);
  } else {
    key = text.left(space);
    value = trimEntry(QStringView(text).mid(space));
    const bool separator = value.startsWith(QLatin1Char('=')) ||
                           (value.startsWith(QLatin1Char(':')) && value.size() >= 2 && value[1] == QLatin1Char(' '));
    if (separator) value = trimEntry(QStringView(value).mid(1));
  }
  if (key.endsWith(QLatin1Char(':')) || key.endsWith(QLatin1Char('='))) key.chop(1);
  key = unquotedText(trimEntry(key));
  value = unquotedText(value);
  if (key.isEmpty() || value.isEmpty()) return std::nullopt;
  return MapEntry{key.toStdString(), value.toStdString()};
}

std::string foldKey(std::string_view key, bool ignoreKeyCase) {
  if (!ignoreKeyCase) return std::string(key);
  return entryText(key).toLower().toStdString();
}

ParsedInput<MapEntry> parseMapEntries(std::string_view text, const MapEntryOptions& options) {
  ParsedInput<MapEntry> parsed;
  TextSet existing;
  for (const auto& key : options.existing) existing.insert(foldKey(key, options.ignoreKeyCase));
  std::unordered_set<std::string> seen;
  forEachLine(text, [&](int lineNumber, const QString& clean) {
    if (clean.isEmpty()) return;
    const std::string cleanText = clean.toStdString();
    std::optional<MapEntry> entry = parseMapEntry(cleanText);
    if (!entry) {
      parsed.issues.push_back({lineNumber, cleanText, InputIssueKind::missingValue});
      return;
    }
    if (entryText(entry->first).size() > options.maxKeyLength) {
      parsed.issues.push_back({lineNumber, entry->first, InputIssueKind::keyTooLong});
    } else if (entryText(entry->second).size() > options.maxValueLength) {
      parsed.issues.push_back({lineNumber, entry->second, InputIssueKind::valueTooLong});
    } else {
      const std::string folded = foldKey(entry->first, options.ignoreKeyCase);
      accept(parsed, seen, existing, folded, std::move(*entry));
    }
  });
  return parsed;
}

ParsedInput<std::string> parseUrlEntries(std::string_view text, const TextSet& existing,
                                         const std::function<bool(const std::string&)>& isValid) {
  ParsedInput<std::string> parsed;
  std::unordered_set<std::string> seen;
  forEachLine(text, [&](int lineNumber, const QString& clean) {
    const QStringList parts =
        isShareLinkText(clean.toStdString()) ? QStringList{clean} : clean.split(detail::whitespaces());
    for (const QString& part : parts) {
      const QString value = unquotedText(part);
      if (value.isEmpty()) continue;
      std::string entry = value.toStdString();
      if (isValid && isValid(entry)) {
        accept(parsed, seen, existing, entry, entry);
      } else {
        parsed.issues.push_back({lineNumber, std::move(entry), InputIssueKind::invalidUrl});
      }
    }
  });
  return parsed;
}

std::optional<std::string> describeInputIssues(const std::vector<InputIssue>& issues,
                                               const std::function<std::string(const InputIssue&)>& messageOf,
                                               const TextLookup& texts) {
  if (issues.empty()) return std::nullopt;
  std::string summary;
  const std::size_t shown = std::min<std::size_t>(issues.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string number = std::to_string(issues[i].line);
    const std::string message = messageOf ? messageOf(issues[i]) : std::string();
    if (i > 0) summary += '\n';
    summary += localizedText(texts, "lineIssueTip", {number, message}, "Line " + number + ": " + message);
  }
  return summary;
}

EntryValidator singleEntryValidator(SingleEntryOptions options) {
  return [options = std::move(options)](const std::optional<std::string>& text) -> std::optional<std::string> {
    const ParsedEntries parsed = options.parse(text.value_or(std::string()), options.itemMaxLength);
    if (parsed.hasIssues) return options.tips.maxLengthTip(options.label, options.itemMaxLength.value_or(0));
    if (parsed.values.empty()) return options.tips.emptyTip(options.label);
    if (parsed.values.size() > 1) return options.tips.singleValueTip(options.label);
    const std::string& value = parsed.values.front();
    const bool present = std::find(options.items.begin(), options.items.end(), value) != options.items.end();
    if (value == options.editing || !present) {
      if (options.itemValidator) return options.itemValidator(value);
      return std::nullopt;
    }
    return options.tips.existsTip(options.label);
  };
}

}  // namespace korvel::common
