#include "korvel_app/screens/components/validators.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <limits>

#include "korvel_app/common/cidr.h"
#include "korvel_app/l10n/l10n.h"

namespace korvel::screens {

namespace {

// "\z" rather than "$" throughout: "$" would also accept a trailing line feed.
const QRegularExpression& portRangePattern() {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})(?:-([0-9]{1,5}))?\\z"));
  return pattern;
}

const QRegularExpression& listenPortPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,5}\\z"));
  return pattern;
}

const QRegularExpression& hostLabelPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\z"));
  return pattern;
}

constexpr int kValidatorMaxPort = 65535;
constexpr qsizetype kValidatorMaxHostLength = 253;

// A numeric IPv6 address. QHostAddress simplifies white space away before it parses, so white
// space anywhere is refused first.
bool validatorIsIpv6Text(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) return false;
  for (QChar c : text)
    if (c.isSpace()) return false;
  QHostAddress address;
  return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool validatorIsPort(const QString& text) {
  const int value = text.toInt();
  return value >= 1 && value <= kValidatorMaxPort;
}

QString validatorTextOf(const std::optional<QString>& text) { return text.value_or(QString()); }

}  // namespace

bool isCidrText(const QString& text) {
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return false;
  const QString address = text.left(slash);
  const QString prefixText = text.mid(slash + 1);
  if (!common::detail::decimal().match(prefixText).hasMatch()) return false;
  const int prefix = prefixText.toInt();
  if (address.contains(QLatin1Char('%'))) return false;
  if (address.contains(QLatin1Char(':'))) return validatorIsIpv6Text(address) && prefix <= 128;
  const QStringList parts = address.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (!common::detail::decimal().match(part).hasMatch() || part.toInt() > 255) return false;
  }
  return prefix <= 32;
}

bool isValidHostText(const QString& text) {
  if (text.contains(QLatin1Char(':'))) return validatorIsIpv6Text(text);
  if (text.size() > kValidatorMaxHostLength) return false;
  // An empty text is one empty label.
  for (const QString& label : text.split(QLatin1Char('.'))) {
    if (!hostLabelPattern().match(label).hasMatch()) return false;
  }
  return true;
}

std::optional<QString> validatePortRange(const std::optional<QString>& text, const l10n::AppLocalizations&) {
  const QRegularExpressionMatch match = portRangePattern().match(validatorTextOf(text));
  const auto refused = [] { return l10n::currentAppLocalizations().invalidPortRangeContent(); };
  if (!match.hasMatch()) return refused();
  // Port 0 is no port to listen on or match, and a range must not run backwards.
  const QString first = match.captured(1);
  if (!validatorIsPort(first)) return refused();
  if (match.hasCaptured(2)) {
    const QString last = match.captured(2);
    if (!validatorIsPort(last) || first.toInt() > last.toInt()) return refused();
  }
  return std::nullopt;
}

std::optional<QString> validateCidr(const std::optional<QString>& text, const l10n::AppLocalizations&) {
  if (isCidrText(validatorTextOf(text))) return std::nullopt;
  return l10n::currentAppLocalizations().invalidCidrContent();
}

std::optional<QString> validateListenAddress(const std::optional<QString>& text, const l10n::AppLocalizations&) {
  const QString value = validatorTextOf(text);
  const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
  bool valid = false;
  if (colon >= 0) {
    const QString host = value.left(colon);
    bool hostValid = false;
    if (host.isEmpty()) {
      hostValid = true;
    } else if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
      hostValid = validatorIsIpv6Text(host.mid(1, host.size() - 2));
    } else if (!host.contains(QLatin1Char(':'))) {
      hostValid = isValidHostText(host);
    }
    const QString port = value.mid(colon + 1);
    valid = hostValid && listenPortPattern().match(port).hasMatch() && validatorIsPort(port);
  }
  if (valid) return std::nullopt;
  return l10n::currentAppLocalizations().invalidListenContent();
}

std::optional<QString> validateHost(const std::optional<QString>& text, const l10n::AppLocalizations&) {
  if (isValidHostText(validatorTextOf(text))) return std::nullopt;
  return l10n::currentAppLocalizations().invalidHostContent();
}

std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const l10n::AppLocalizations& texts) {
  const QString trimmed = validatorTextOf(text).trimmed();
  // The core reads these prefixes in any case ("GEOIP:cn" too).
  if (trimmed.startsWith(QLatin1String("geoip:"), Qt::CaseInsensitive) ||
      trimmed.startsWith(QLatin1String("rule-set:"), Qt::CaseInsensitive))
    return std::nullopt;
  // The range itself is checked as typed: blanks around it are not taken away.
  return validateCidr(text, texts);
}

std::optional<std::int64_t> parseNumberText(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype at = 0;
  bool negative = false;
  if (at < trimmed.size() && (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
    negative = trimmed[at] == QLatin1Char('-');
    ++at;
  }
  int base = 10;
  if (trimmed.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
    base = 16;
    at += 2;
  }
  if (at >= trimmed.size()) return std::nullopt;
  // Accumulated as a negative value, whose range reaches one further than the positive one.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool saturated = false;
  for (; at < trimmed.size(); ++at) {
    const char16_t c = trimmed[at].unicode();
    const char16_t lower = c | 0x20;
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && lower >= u'a' && lower <= u'f') d = lower - u'a' + 10;
    if (d < 0) return std::nullopt;
    if (saturated) continue;
    if (value < (kMin + d) / base) {
      saturated = true;
      continue;
    }
    value = value * base - d;
  }
  if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::optional<QString> validateNumberInRange(const std::optional<QString>& text, const QString& title,
                                             std::int64_t minimum, std::int64_t maximum) {
  const auto& texts = l10n::currentAppLocalizations();
  const std::optional<std::int64_t> number = parseNumberText(validatorTextOf(text));
  if (!number) return texts.numberTip(title);
  if (*number >= minimum && *number <= maximum) return std::nullopt;
  return texts.numberRangeTip(title, QString::number(minimum), QString::number(maximum));
}

}  // namespace korvel::screens
