#include "korvel_app/common/input_entries.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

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
