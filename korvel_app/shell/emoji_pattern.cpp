#include "korvel_app/shell/emoji_pattern.h"

#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvel::shell {

namespace {

// A trie of the emoji sequences, written out as nested alternatives with leaves folded into classes.
struct EmojiTrie {
  bool terminal = false;
  std::map<char32_t, std::unique_ptr<EmojiTrie>> next;

  void add(const std::u32string& sequence) {
    EmojiTrie* node = this;
    for (char32_t c : sequence) {
      auto& child = node->next[c];
      if (!child) child = std::make_unique<EmojiTrie>();
      node = child.get();
    }
    node->terminal = true;
  }
};

QString codePoint(char32_t c) { return QStringLiteral("\\x{%1}").arg(uint(c), 0, 16); }

QString characterClass(const std::vector<char32_t>& points) {
  if (points.size() == 1) return codePoint(points.front());
  QString out = QStringLiteral("[");
  for (size_t i = 0; i < points.size();) {
    size_t j = i;
    while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
    out += codePoint(points[i]);
    if (j > i) out += QLatin1Char('-') + codePoint(points[j]);
    i = j + 1;
  }
  return out + QLatin1Char(']');
}

QString alternatives(const EmojiTrie& node) {
  std::vector<char32_t> leaves;
  QStringList branches;
  for (const auto& [c, child] : node.next) {
    if (child->next.empty()) {
      leaves.push_back(c);
      continue;
    }
    QString inner = alternatives(*child);
    branches << codePoint(c) + QStringLiteral("(?:") + inner + (child->terminal ? QStringLiteral(")?") : QStringLiteral(")"));
  }
  if (!leaves.empty()) branches << characterClass(leaves);
  return branches.join(QLatin1Char('|'));
}

QString buildEmojiPattern() {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(UNICODE_STRING_SIMPLE("[:RGI_Emoji:]"), status);
  EmojiTrie trie;
  const auto addWithSelector = [&](std::u32string sequence) {
    // A lone pictograph matches with or without the presentation selector.
    if (sequence.size() == 2 && sequence[1] == 0xFE0F) sequence.pop_back();
    if (sequence.size() == 1) {
      trie.add(sequence);
      trie.add(sequence + U'\uFE0F');
      return;
    }
    trie.add(sequence);
  };
  if (U_SUCCESS(status)) {
    for (icu::UnicodeSetIterator it(set); it.next();) {
      std::u32string sequence;
      if (it.isString()) {
        const icu::UnicodeString& text = it.getString();
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) sequence += char32_t(text.char32At(i));
      } else {
        sequence += char32_t(it.getCodepoint());
      }
      // Keycaps have their own alternative in front.
      if (!sequence.empty() && sequence.back() == 0x20E3) continue;
      addWithSelector(sequence);
    }
  }
  return QStringLiteral("[#*0-9]\\x{FE0F}?\\x{20E3}|") + alternatives(trie);
}

}  // namespace

const QRegularExpression& emojiPattern() {
  // Written out from the character data of the Unicode library on first use; one pattern for the
  // root view and the panel alike.
  static const QRegularExpression pattern = [] {
    QRegularExpression compiled(buildEmojiPattern());
    compiled.optimize();
    return compiled;
  }();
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
