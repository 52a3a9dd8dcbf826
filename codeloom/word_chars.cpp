#include "codeloom/word_chars.h"

#include <array>
#include <utility>

namespace korvel::codeloom {

namespace {

// Digits, Latin capitals, underscore, Latin small letters, Hebrew, Arabic, Arabic Extended-A,
// Hiragana, Katakana, CJK Extension A, CJK Unified Ideographs, Hangul syllables, CJK
// Compatibility Ideographs.
constexpr std::array<std::pair<char32_t, char32_t>, 13> kWordRanges{{
    {48, 57},
    {65, 90},
    {95, 95},
    {97, 122},
    {1424, 1535},
    {1536, 1791},
    {2208, 2303},
    {12352, 12447},
    {12448, 12543},
    {13312, 19903},
    {19968, 40959},
    {44032, 55215},
    {63744, 64255},
}};

// "\x{0030}": the form PCRE2 reads for a code point ("\u0030" is not one of its escapes).
QString classEscape(char32_t c) {
  return QStringLiteral("\\x{%1}").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

}  // namespace

const QString& wordCharClass() {
  static const QString value = [] {
    QString out;
    for (const auto& [low, high] : kWordRanges) out += classEscape(low) + QLatin1Char('-') + classEscape(high);
    return out;
  }();
  return value;
}

bool isWordChar(char32_t c) {
  for (const auto& [low, high] : kWordRanges)
    if (c >= low && c <= high) return true;
  return false;
}

bool isWordStart(char32_t c) { return isWordChar(c) && !(c >= U'0' && c <= U'9'); }

QChar closingPairOf(QChar opener) {
  switch (opener.unicode()) {
    case '(': return QLatin1Char(')');
    case '{': return QLatin1Char('}');
    case '[': return QLatin1Char(']');
    case '"': return QLatin1Char('"');
    case '\'': return QLatin1Char('\'');
    default: return QChar();
  }
}

bool isClosingChar(QChar c) {
  switch (c.unicode()) {
    case ')':
    case '}':
    case ']':
    case '"':
    case '\'': return true;
    default: return false;
  }
}

QChar indentBracketPartner(QChar opener) {
  switch (opener.unicode()) {
    case '{': return QLatin1Char('}');
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    default: return QChar();
  }
}

}  // namespace korvel::codeloom
