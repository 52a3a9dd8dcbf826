#include "outside/core/rule_set.h"

#include <algorithm>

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
const QString kMrs = QStringLiteral("mrs");

const QByteArray kCompiledMagic("\x28\xb5\x2f\xfd", 4);
// The first line of a compiled rule set's content: this tag, the version, the behaviour and
// the number of entries.
const QByteArray kCompiledTag("korvel-rule-set");
constexpr int kCompiledVersion = 1;
// Stored blocks of a Zstandard frame hold at most 128 KiB each.
constexpr qsizetype kMaxStoredBlock = 128 * 1024;
// A compiled rule set is not unpacked beyond what a readable one may hold.
constexpr qsizetype kMaxCompiledContent = qsizetype{32} << 20;

bool looksBinary(const QByteArray& bytes) { return bytes.left(1024).contains('\0'); }

[[noreturn]] void invalidCompiled(const QString& why) {
  throw RuleSetError(QStringLiteral("rule_set_invalid"), "the compiled rule set cannot be read: " + why);
}

quint64 littleEndian(const QByteArray& bytes, qsizetype at, int size) {
  quint64 value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The content of a Zstandard frame made of stored and repeated-byte blocks. Compressed blocks
// need a decoder this core does not have: such a file was compiled elsewhere.
QByteArray unpackFrame(const QByteArray& bytes) {
  qsizetype at = kCompiledMagic.size();
  if (bytes.size() < at + 1) invalidCompiled(QStringLiteral("the frame header is cut short"));
  const auto descriptor = static_cast<unsigned char>(bytes[at++]);
  if (descriptor & 0x08) invalidCompiled(QStringLiteral("a reserved bit of the frame header is set"));
  const bool singleSegment = descriptor & 0x20;
  const bool checksum = descriptor & 0x04;
  static constexpr int kDictionarySizes[] = {0, 1, 2, 4};
  static constexpr int kContentSizes[] = {0, 2, 4, 8};
  const int contentSizeBytes = (descriptor >> 6) == 0 ? (singleSegment ? 1 : 0) : kContentSizes[descriptor >> 6];
  at += (singleSegment ? 0 : 1) + kDictionarySizes[descriptor & 0x03] + contentSizeBytes;
  if (bytes.size() < at) invalidCompiled(QStringLiteral("the frame header is cut short"));
  QByteArray content;
  for (;;) {
    if (bytes.size() < at + 3) invalidCompiled(QStringLiteral("a block header is cut short"));
    const quint64 header = littleEndian(bytes, at, 3);
    at += 3;
    const bool last = header & 1;
    const int type = int((header >> 1) & 3);
    const auto size = static_cast<qsizetype>(header >> 3);
    if (type == 2) {
      invalidCompiled(QStringLiteral("it holds compressed blocks, so another core compiled it; this core reads only "
                                     "the rule sets it compiled itself"));
    }
    if (type == 3) invalidCompiled(QStringLiteral("a block of the reserved type"));
    if (content.size() + size > kMaxCompiledContent) invalidCompiled(QStringLiteral("its content is too large"));
    if (type == 0) {
      if (bytes.size() < at + size) invalidCompiled(QStringLiteral("a block is cut short"));
      content.append(bytes.constData() + at, size);
      at += size;
    } else {
      if (bytes.size() < at + 1) invalidCompiled(QStringLiteral("a block is cut short"));
      content.append(size, bytes[at]);
      at += 1;
    }
    if (last) break;
  }
  if (checksum) at += 4;
  if (at != bytes.size()) invalidCompiled(QStringLiteral("bytes follow the frame"));
  return content;
}

RuleSet readCompiled(const QByteArray& bytes) {
  if (!bytes.startsWith(kCompiledMagic)) invalidCompiled(QStringLiteral("it does not start as a compiled rule set"));
  const QByteArray content = unpackFrame(bytes);
  const qsizetype end = content.indexOf('\n');
  const QList<QByteArray> header = content.left(end < 0 ? content.size() : end).split(' ');
  bool versionOk = false;
  bool countOk = false;
  const int version = header.size() == 4 ? header[1].toInt(&versionOk) : 0;
  const qsizetype count = header.size() == 4 ? header[3].toLongLong(&countOk) : 0;
  const QString behavior = header.size() == 4 ? QString::fromLatin1(header[2]) : QString();
  if (header.size() != 4 || header[0] != kCompiledTag || !versionOk || !countOk ||
      (behavior != kDomain && behavior != kIpCidr)) {
    invalidCompiled(QStringLiteral("its header is not this core's"));
  }
  if (version != kCompiledVersion) invalidCompiled(QStringLiteral("version %1 is not known").arg(version));
  RuleSet set;
  set.format = kMrs;
  QStringList& entries = behavior == kDomain ? set.domains : set.ipRanges;
  if (end >= 0) {
    for (const QByteArray& line : content.mid(end + 1).split('\n'))
      if (!line.isEmpty()) entries.append(QString::fromUtf8(line));
  }
  if (entries.size() != count) {
    invalidCompiled(QStringLiteral("it announces %1 entries but holds %2").arg(count).arg(entries.size()));
  }
  if (entries.isEmpty()) throw RuleSetError(QStringLiteral("rule_set_empty"), QStringLiteral("the rule set has no entries"));
  return set;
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
  if (format == kMrs || isCompiledRuleSet(bytes)) return readCompiled(bytes);
  if (looksBinary(bytes)) {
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

QByteArray compileRuleSetEntries(const QString& behavior, const QStringList& entries) {
  QByteArray content = kCompiledTag + ' ' + QByteArray::number(kCompiledVersion) + ' ' + behavior.toLatin1() + ' ' +
                       QByteArray::number(entries.size()) + '\n';
  for (const QString& entry : entries) content += entry.toUtf8() + '\n';
  // A single-segment frame that names its content size, without a checksum.
  QByteArray frame = kCompiledMagic;
  frame += char(0xE0);
  for (int i = 0; i < 8; ++i) frame += char((quint64(content.size()) >> (8 * i)) & 0xff);
  qsizetype at = 0;
  do {
    const qsizetype size = std::min(kMaxStoredBlock, content.size() - at);
    const bool last = at + size == content.size();
    const quint32 header = quint32(last) | (quint32(size) << 3);
    for (int i = 0; i < 3; ++i) frame += char((header >> (8 * i)) & 0xff);
    frame.append(content.constData() + at, size);
    at += size;
  } while (at < content.size());
  return frame;
}

bool isCompiledRuleSet(const QByteArray& bytes) { return bytes.startsWith(kCompiledMagic); }

QString ruleSetYaml(const QStringList& entries) {
  QString text = QStringLiteral("payload:\n");
  for (QString entry : entries) text += QStringLiteral("  - '") + entry.replace('\'', QStringLiteral("''")) + "'\n";
  return text;
}

}  // namespace korvel::outside
