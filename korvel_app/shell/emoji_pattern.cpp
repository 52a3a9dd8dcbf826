#include "korvel_app/shell/emoji_pattern.h"

#include "korvel_app/shell/emoji_pattern_source.h"

namespace korvel::shell {

const QRegularExpression& emojiPattern() {
  // The recommended emoji of the Unicode library, written out beforehand (emoji_pattern_source.h)
  // so that no start pays for walking its tables; one pattern for the root view and the panel.
  // It is compiled on its first search, which mayHoldEmoji spares texts without emoji.
  static const QRegularExpression pattern(QString::fromLatin1(kEmojiPatternSource));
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
