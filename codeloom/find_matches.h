#pragma once

#include <cstdint>
#include <vector>

#include <QRegularExpression>
#include <QString>

namespace korvel::codeloom {

// The expression of a find query: the query itself when `isRegex` (with "\uXXXX" escapes
// written as PCRE2 reads them), else the query matched literally; multi-line, so that "^" and
// "$" match at line boundaries. An invalid pattern gives an invalid expression.
QRegularExpression findExpression(const QString& query, bool isRegex, bool caseSensitive);

// "\uXXXX" (four hex digits) becomes "\x{XXXX}"; an escaped backslash stays as it is.
QString toPcrePattern(const QString& pattern);

// Every match of `expression` in `text`, packed as (start, end) pairs in characters (code
// points), sorted by start. None for an invalid expression.
std::vector<std::int32_t> findMatches(const QString& text, const QRegularExpression& expression);

// `text` with every match replaced by `replacement`, inserted literally.
QString replaceMatches(const QString& text, const QRegularExpression& expression, const QString& replacement);

}  // namespace korvel::codeloom
