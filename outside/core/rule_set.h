#pragma once

// Rule sets in the two readable forms (YAML with a "payload" list, and text with one entry a
// line) and in the compiled form ("mrs"), which is this core's own: a Zstandard frame of stored
// blocks holding a header line and the entries. Compiled rule sets written by other cores
// (compressed blocks) are refused as unreadable, not guessed at.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace korvel::outside {

// A rule set the core cannot use. `code` is "unsupported" (a binary form), "rule_set_empty",
// "rule_set_mixed" or "rule_set_invalid" (a compiled rule set that cannot be read).
class RuleSetError : public std::runtime_error {
 public:
  RuleSetError(QString code, const QString& message)
      : std::runtime_error(message.toStdString()), _code(std::move(code)) {}
  const QString& code() const { return _code; }

 private:
  QString _code;
};

struct RuleSet {
  QString format;  // "yaml", "text" or "mrs"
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

// Reads a rule set, in the given format or, without one, in the format its bytes show.
// RuleSetError for a binary file, YAML that cannot be read or a compiled form this core did
// not write.
RuleSet parseRuleSet(const QByteArray& bytes, const std::optional<QString>& format = std::nullopt);

// The compiled form of the entries of one behaviour ("domain" or "ipcidr").
QByteArray compileRuleSetEntries(const QString& behavior, const QStringList& entries);
// Whether the bytes start like a compiled rule set (the Zstandard frame magic).
bool isCompiledRuleSet(const QByteArray& bytes);

// The entries as YAML: "payload:" and one quoted entry a line.
QString ruleSetYaml(const QStringList& entries);

}  // namespace korvel::outside
