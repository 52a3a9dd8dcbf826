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

QString emojiFontFamily() {
#ifdef Q_OS_MACOS
  return QStringLiteral("Apple Color Emoji");
#else
  return QStringLiteral("Noto Color Emoji");
#endif
}

brisel::EmojiFontData emojiFont() { return {.fontFamily = emojiFontFamily(), .pattern = emojiPattern()}; }

}  // namespace korvel::shell
