#include "korvel_app/common/text_helpers.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace korvel::common {

namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QRegularExpression& labelCounter() {
  static const QRegularExpression pattern = [] {
    QRegularExpression p(QStringLiteral("\\((\\d{1,9})\\)$"));
    p.optimize();  // compiled once, before any thread shares it
    return p;
  }();
  return pattern;
}

// The first `length` code units, one fewer when the cut would split a surrogate pair.
QString leftWhole(const QString& text, qsizetype length) {
  if (text.size() <= length) return text;
  if (length > 0 && text.at(length - 1).isHighSurrogate()) --length;
  return text.left(length);
}

}  // namespace

std::string firstNonBlank(const std::optional<std::string_view>& value,
                          const std::vector<std::optional<std::string_view>>& fallbacks) {
  if (value) {
    QString trimmed = fromUtf8(*value).trimmed();
    if (!trimmed.isEmpty()) return trimmed.toStdString();
  }
  for (const auto& fallback : fallbacks) {
    if (!fallback) continue;
    QString trimmed = fromUtf8(*fallback).trimmed();
    if (!trimmed.isEmpty()) return trimmed.toStdString();
  }
  return {};
}

std::string cutLabel(std::string_view text) {
  // A code unit per byte at most: most texts need no conversion.
  if (text.size() <= static_cast<std::size_t>(kMaxLabelLength)) return std::string(text);
  return leftWhole(fromUtf8(text), kMaxLabelLength).toStdString();
}

std::string uniqueLabel(std::string_view text, const std::optional<std::string_view>& fallback,
                        const std::function<bool(const std::string&)>& taken) {
  QString label = leftWhole(fromUtf8(firstNonBlank(text, {fallback})), kMaxLabelLength).trimmed();
  std::string candidate = label.toStdString();
  if (!taken(candidate)) return candidate;

  long long n = 0;
  const QRegularExpressionMatch match = labelCounter().match(label);
  if (match.hasMatch()) {
    n = match.captured(1).toLongLong();
    label.truncate(match.capturedStart(0));
  }
  while (true) {
    ++n;
    const QString suffix = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    candidate = (leftWhole(label, kMaxLabelLength - suffix.size()) + suffix).toStdString();
    if (!taken(candidate)) return candidate;
  }
}

std::string fileNameFromUrl(std::string_view url) {
  const QUrl parsed(fromUtf8(url), QUrl::StrictMode);
  if (!parsed.isValid()) return {};
  const QStringList segments = parsed.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? std::string() : segments.last().toStdString();
}

}  // namespace korvel::common
