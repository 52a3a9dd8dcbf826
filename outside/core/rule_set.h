#pragma once

// Rule sets in the two readable forms: YAML with a "payload" list, and text with one entry a
// line. Compiled (binary) rule sets are beyond this core.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace korvel::outside {

// A rule set the core cannot use. `code` is "unsupported" (a binary form), "rule_set_empty"
// or "rule_set_mixed".
class RuleSetError : public std::runtime_error {
 public:
  RuleSetError(QString code, const QString& message)
      : std::runtime_error(message.toStdString()), _code(std::move(code)) {}
  const QString& code() const { return _code; }

 private:
  QString _code;
};

struct RuleSet {
  QString format;  // "yaml" or "text"
  QStringList domains;
  QStringList ipRanges;
  QStringList classical;
  int skipped = 0;  // entries that fit no behaviour

  // The one behaviour of the entries: "domain", "ipcidr" or "classical"; RuleSetError when
  // there is none, or more than one.
  QString behavior() const;
  // The entries of one behaviour.
  const QStringList& entries(const QString& behavior) const;
};

// Reads a rule set, in the given format or, without one, in the format its text shows.
// RuleSetError for a binary file or YAML that cannot be read.
RuleSet parseRuleSet(const QByteArray& bytes, const std::optional<QString>& format = std::nullopt);

// The entries as YAML: "payload:" and one quoted entry a line.
QString ruleSetYaml(const QStringList& entries);

}  // namespace korvel::outside
