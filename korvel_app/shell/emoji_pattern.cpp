#include "korvel_app/shell/emoji_pattern.h"

namespace korvel::shell {

const QRegularExpression& emojiPattern() {
  // VS16 U+FE0F, KEYCAP U+20E3, ZWJ U+200D, tags U+E0020 … U+E007E closed by U+E007F.
  static const QRegularExpression pattern(
      QStringLiteral("\\p{RI}\\p{RI}"
                     "|[#*0-9]\\x{FE0F}?\\x{20E3}"
                     "|\\p{Emoji}(?<![#*0-9])(?:\\p{EMod}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?"
                     "(?:\\x{200D}\\p{Emoji}(?:\\p{EMod}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?)*"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

bool mayHoldEmoji(QStringView text) {
  // Every sequence holds a regional indicator or an emoji outside the plane of common text
  // (a surrogate), © or ®, or a character from U+203C to U+3299, where the rest of the emoji of
  // that plane lie and the keycap (U+20E3) too. A text of letters, digits and punctuation is
  // thus turned down without running the pattern, whose search loads its Unicode tables.
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0xA9 || u == 0xAE || (u >= 0x203C && u <= 0x3299) || c.isSurrogate()) return true;
  }
  return false;
}

QString emojiFontFamily() {
#ifdef Q_OS_MACOS
  return QStringLiteral("Apple Color Emoji");
#else
  return QStringLiteral("Noto Color Emoji");
#endif
}

brisel::EmojiFontData emojiFont() {
  return {.fontFamily = emojiFontFamily(), .pattern = emojiPattern(), .mayMatch = &mayHoldEmoji};
}

}  // namespace korvel::shell
