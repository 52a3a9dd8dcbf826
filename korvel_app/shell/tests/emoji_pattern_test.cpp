// The emoji sequences the root view draws in the emoji family.

#include <gtest/gtest.h>

#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/shell/emoji_pattern_source.h"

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


// The written-out pattern is the one the Unicode library's data gives; a new library version
// writes it again with KORVEL_WRITE_REFERENCES set.
TEST(EmojiPattern, IsWrittenOutFromTheUnicodeData) {
  const QString built = buildEmojiPattern();
  if (qEnvironmentVariableIsSet("KORVEL_WRITE_REFERENCES")) {
    QFile file(QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/shell/emoji_pattern_source.h"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("// Written by the test EmojiPattern.IsWrittenOutFromTheUnicodeData from the recommended emoji of\n"
               "// the Unicode library; write it again with KORVEL_WRITE_REFERENCES=1.\n"
               "#pragma once\n\nnamespace korvel::shell {\n\ninline constexpr char kEmojiPatternSource[] =\n");
    const QByteArray text = built.toLatin1();
    // Cut between escapes, each written with its backslash doubled.
    for (qsizetype at = 0; at < text.size();) {
      qsizetype end = std::min<qsizetype>(at + 90, text.size());
      while (end < text.size() && text[end] != '\\' && text[end] != '|') ++end;
      file.write("    \"" + text.mid(at, end - at).replace("\\", "\\\\") + "\"\n");
      at = end;
    }
    file.write("    ;\n\n}  // namespace korvel::shell\n");
    return;
  }
  EXPECT_EQ(QString::fromLatin1(kEmojiPatternSource), built);
}

QStringList matchesIn(const QString& text) {
  QStringList found;
  auto it = emojiPattern().globalMatch(text);
  while (it.hasNext()) found << it.next().captured();
  return found;
}

TEST(EmojiPattern, FindsWholeSequencesAndNothingInPlainText) {
  ASSERT_TRUE(emojiPattern().isValid()) << emojiPattern().errorString().toStdString();
  const QString keycap = QStringLiteral("1\u20E3").insert(1, QChar(0xFE0F));
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
  const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
  const QString wave = QStringLiteral("\U0001F44B\U0001F3FD");
  struct Case {
    QString text;
    QStringList expected;
  };
  const Case cases[] = {
      {keycap, {keycap}},
      {family, {family}},
      {flag + QStringLiteral(" Tokyo"), {flag}},
      {QStringLiteral("hi ") + wave, {wave}},
      {QStringLiteral("#1"), {}},
      {QStringLiteral("Hong Kong 01"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesIn(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(mayHoldEmoji(c.text), !c.expected.isEmpty()) << c.text.toStdString();
  }
}

// The quick test may only turn down texts without a match: every emoji of the common plane that
// can begin a sequence is one it lets through.
TEST(EmojiPattern, TheQuickTestLetsEveryEmojiOfTheCommonPlaneThrough) {
  const QRegularExpression single(QStringLiteral("^\\p{Emoji}$"), QRegularExpression::UseUnicodePropertiesOption);
  int emoji = 0;
  for (char32_t u = 0; u < 0x10000; ++u) {
    if (QChar::isSurrogate(u)) continue;
    const QString text{QChar(char16_t(u))};
    if (!single.match(text).hasMatch()) continue;
    ++emoji;
    if (QStringLiteral("#*0123456789").contains(text)) {
      EXPECT_FALSE(mayHoldEmoji(text)) << std::hex << unsigned(u);
      EXPECT_TRUE(mayHoldEmoji(text + QChar(0x20E3))) << std::hex << unsigned(u);
    } else {
      EXPECT_TRUE(mayHoldEmoji(text)) << std::hex << unsigned(u);
    }
  }
  EXPECT_GT(emoji, 150) << "the pattern library knows the emoji property";
  EXPECT_FALSE(mayHoldEmoji(QStringLiteral("Hong Kong 01 \u00B7 \u2026 \u00E9\u4E2D")));
}

}  // namespace
}  // namespace korvel::shell
