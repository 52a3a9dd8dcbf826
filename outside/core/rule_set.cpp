#include "outside/core/rule_set.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "outside/core/profile.h"

namespace korvel::outside {

namespace {

const QString kDomain = QStringLiteral("domain");
const QString kIpCidr = QStringLiteral("ipcidr");
const QString kClassical = QStringLiteral("classical");

bool looksBinary(const QByteArray& bytes) {
  static const QByteArray kCompiledMagic("\x28\xb5\x2f\xfd", 4);
  return bytes.startsWith(kCompiledMagic) || bytes.left(1024).contains('\0');
}

// YAML when the first line that says anything starts the payload list.
bool looksLikeYaml(const QByteArray& bytes) {
  for (const QByteArray& raw : bytes.left(64 * 1024).split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    return line.startsWith("payload:");
  }
  return false;
}

bool isIpRange(const QString& entry) {
  if (entry.contains('/')) {
    const auto [address, prefix] = QHostAddress::parseSubnet(entry);
    return !address.isNull() && prefix >= 0;
  }
  return !QHostAddress(entry).isNull();
}

void add(RuleSet& set, const QString& raw) {
  const QString entry = raw.trimmed();
  if (entry.isEmpty()) return;
  static const QRegularExpression kClassicalRule(QStringLiteral("^[A-Z][A-Z0-9-]*,\\S"));
  static const QRegularExpression kDomainPattern(
      QStringLiteral("^(\\+\\.|\\*\\.|\\.)?[A-Za-z0-9_*-]+(\\.[A-Za-z0-9_*-]+)*\\.?$"));
  if (kClassicalRule.match(entry).hasMatch()) {
    set.classical.append(entry);
  } else if (isIpRange(entry)) {
    set.ipRanges.append(entry);
  } else if (kDomainPattern.match(entry).hasMatch()) {
    set.domains.append(entry);
  } else {
    ++set.skipped;
  }
}

}  // namespace

QString RuleSet::behavior() const {
  const int kinds = int(!domains.isEmpty()) + int(!ipRanges.isEmpty()) + int(!classical.isEmpty());
  if (kinds == 0) {
    throw RuleSetError(QStringLiteral("rule_set_empty"),
                       QStringLiteral("the rule set has no usable entries (%1 skipped)").arg(skipped));
  }
  if (kinds > 1) {
    throw RuleSetError(QStringLiteral("rule_set_mixed"),
                       QStringLiteral("the rule set mixes %1 domains, %2 IP ranges and %3 classical rules")
                           .arg(domains.size())
                           .arg(ipRanges.size())
                           .arg(classical.size()));
  }
  return !domains.isEmpty() ? kDomain : !ipRanges.isEmpty() ? kIpCidr : kClassical;
}

const QStringList& RuleSet::entries(const QString& behavior) const {
  return behavior == kDomain ? domains : behavior == kIpCidr ? ipRanges : classical;
}

RuleSet parseRuleSet(const QByteArray& bytes, const std::optional<QString>& format) {
  if (format == QLatin1String("mrs") || looksBinary(bytes)) {
    throw RuleSetError(QStringLiteral("unsupported"),
                       QStringLiteral("unsupported format: the rule set is compiled (binary), which this core "
                                      "cannot read; only the yaml and text formats are"));
  }
  RuleSet set;
  set.format = format.value_or(looksLikeYaml(bytes) ? QStringLiteral("yaml") : QStringLiteral("text"));
  if (set.format == QLatin1String("yaml")) {
    QJsonValue document;
    try {
      document = yamlToJson(bytes);
    } catch (const std::exception& e) {
      throw RuleSetError(QStringLiteral("rule_set_empty"),
                         QStringLiteral("the rule set is no readable YAML: ") + QString::fromUtf8(e.what()));
    }
    for (const QJsonValue& entry : document.toObject().value(QLatin1String("payload")).toArray()) {
      if (entry.isString()) {
        add(set, entry.toString());
      } else if (entry.isDouble()) {
        add(set, QString::number(entry.toDouble(), 'g', 17));
      } else {
        ++set.skipped;
      }
    }
  } else if (set.format == QLatin1String("text")) {
    for (const QByteArray& line : bytes.split('\n')) {
      const QByteArray trimmed = line.trimmed();
      if (trimmed.startsWith('#')) continue;
      add(set, QString::fromUtf8(trimmed));
    }
  } else {
    throw RuleSetError(QStringLiteral("unsupported"), "unsupported format: " + set.format);
  }
  return set;
}

QString ruleSetYaml(const QStringList& entries) {
  QString text = QStringLiteral("payload:\n");
  for (QString entry : entries) text += QStringLiteral("  - '") + entry.replace('\'', QStringLiteral("''")) + "'\n";
  return text;
}

}  // namespace korvel::outside
