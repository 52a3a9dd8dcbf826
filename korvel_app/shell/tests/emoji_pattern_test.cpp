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
  for (const Case& c : cases) EXPECT_EQ(matchesIn(c.text), c.expected) << c.text.toStdString();
}

}  // namespace
}  // namespace korvel::shell
