// The emoji sequences the root view draws in the emoji family.

#include <gtest/gtest.h>

#include <QStringList>

#include "korvel_app/shell/emoji_pattern.h"

namespace korvel::shell {
namespace {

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
