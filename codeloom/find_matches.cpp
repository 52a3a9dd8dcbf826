#include "codeloom/find_matches.h"

namespace korvel::codeloom {

namespace {

bool isHex(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

}  // namespace

QString toPcrePattern(const QString& pattern) {
  if (!pattern.contains(QLatin1String("\\u"))) return pattern;
  QString out;
  out.reserve(pattern.size() + 8);
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c != QLatin1Char('\\') || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    const QChar next = pattern[i + 1];
    if (next == QLatin1Char('u') && i + 5 < pattern.size() && isHex(pattern[i + 2]) && isHex(pattern[i + 3]) &&
        isHex(pattern[i + 4]) && isHex(pattern[i + 5])) {
      out += QLatin1String("\\x{") + pattern.mid(i + 2, 4) + QLatin1Char('}');
      i += 5;
      continue;
    }
    // Any other escape, an escaped backslash included, is copied whole.
    out += c;
    out += next;
    ++i;
  }
  return out;
}

QRegularExpression findExpression(const QString& query, bool isRegex, bool caseSensitive) {
  QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
  if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
  const QString pattern = isRegex ? toPcrePattern(query) : QRegularExpression::escape(query);
  return QRegularExpression(pattern, options);
}

std::vector<std::int32_t> findMatches(const QString& text, const QRegularExpression& expression) {
  std::vector<std::int32_t> packed;
  if (!expression.isValid() || expression.pattern().isEmpty()) return packed;
  const QChar* data = text.constData();
  // One forward pass turns UTF-16 positions into characters: a surrogate pair counts once.
  qsizetype unit = 0;
  std::int64_t chars = 0;
  auto charsAt = [&](qsizetype target) {
    if (target < unit) {
      unit = 0;
      chars = 0;
    }
    for (; unit < target; ++unit)
      if (!data[unit].isLowSurrogate()) ++chars;
    return chars;
  };
  auto it = expression.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const qsizetype start = match.capturedStart();
    const qsizetype end = match.capturedEnd();
    packed.push_back(static_cast<std::int32_t>(charsAt(start)));
    packed.push_back(static_cast<std::int32_t>(charsAt(end)));
  }
  return packed;
}

QString replaceMatches(const QString& text, const QRegularExpression& expression, const QString& replacement) {
  if (!expression.isValid() || expression.pattern().isEmpty()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  auto it = expression.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).mid(last, match.capturedStart() - last);
    out += replacement;
    last = match.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace korvel::codeloom
