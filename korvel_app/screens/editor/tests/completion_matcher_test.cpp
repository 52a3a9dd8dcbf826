#include "korvel_app/screens/editor/completion_matcher.h"

#include <gtest/gtest.h>

#include <cctype>

namespace screens_completion_matcher_test {

using namespace korvel::screens;
using korvel::codeloom::CodeLoomSnippet;
using korvel::codeloom::CodeLoomSuggestion;

struct ScoreCase {
  const char* typed;
  const char* label;
  std::optional<int> score;
};

class MatchScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(MatchScoreTest, ScoresTheLabel) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(matchScore(QString::fromUtf8(c.label), QString::fromUtf8(c.typed)), c.score)
      << c.typed << " against " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchScoreTest,
    ::testing::Values(
        // Prefix: 3000 less the length, 100 more with the same case.
        ScoreCase{"mo", "mode", 3096}, ScoreCase{"Mo", "mode", 2996}, ScoreCase{"MODE", "mode", 2996},
        // A word inside: after "-", "_", "." or at a camel hump; the first such word counts.
        ScoreCase{"auth", "skip-auth-prefixes", 1977}, ScoreCase{"port", "mixed_port", 1984},
        ScoreCase{"set", "ipv6.setting", 1983}, ScoreCase{"type", "proxyType", 1986},
        ScoreCase{"auth", "skip-auth-auth", 1981},
        // Not a word start: after a digit, or inside a word.
        ScoreCase{"v6", "ipv6", std::nullopt}, ScoreCase{"ort", "port", std::nullopt},
        // Subsequence from the same first character: 1000 less the length.
        ScoreCase{"mo", "mixed-port", 990}, ScoreCase{"mp", "mixed-port", 990}, ScoreCase{"mp", "port", std::nullopt},
        ScoreCase{"mpx", "mixed-port", std::nullopt},
        // Empty typed text scores 0; an empty label matches nothing else.
        ScoreCase{"", "mode", 0}, ScoreCase{"m", "", std::nullopt}),
    [](const auto& info) {
      std::string name = std::string(info.param.typed) + "_" + info.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return "N" + std::to_string(info.index) + "_" + name;
    });

std::vector<QString> labelsOf(const std::vector<CodeLoomSuggestion>& suggestions) {
  std::vector<QString> out;
  for (const auto& s : suggestions) out.push_back(s.label);
  return out;
}

TEST(RankSuggestionsTest, OrdersByScoreKeepsArrivalOrderAndDropsRepeatsAndNoOps) {
  const std::vector<CodeLoomSuggestion> candidates{
      {QStringLiteral("mixed-port"), {}, std::nullopt},
      {QStringLiteral("mode"), QStringLiteral("first"), std::nullopt},
      {QStringLiteral("mode"), QStringLiteral("second"), CodeLoomSnippet{QStringLiteral("mode: $0")}},
      {QStringLiteral("port"), {}, std::nullopt},
      {QStringLiteral("mo"), {}, std::nullopt},
      {QStringLiteral("model"), {}, std::nullopt},
      {QStringLiteral("mobile"), {}, std::nullopt},
  };
  const auto ranked = rankSuggestions(QStringLiteral("mo"), candidates);
  // mode 3096, model 3095, mobile 3094, mixed-port 990; port does not match, "mo" changes nothing.
  EXPECT_EQ(labelsOf(ranked), (std::vector<QString>{QStringLiteral("mode"), QStringLiteral("model"),
                                                    QStringLiteral("mobile"), QStringLiteral("mixed-port")}));
  // The first "mode" decides, with its detail.
  EXPECT_EQ(ranked[0].detail, QStringLiteral("first"));
  EXPECT_FALSE(ranked[0].snippet);

  // The typed text itself stays when it brings a snippet.
  const auto withSnippet =
      rankSuggestions(QStringLiteral("mode"), {{QStringLiteral("mode"), {}, CodeLoomSnippet{QStringLiteral("mode: $0")}}});
  EXPECT_EQ(labelsOf(withSnippet), (std::vector<QString>{QStringLiteral("mode")}));
}

TEST(RankSuggestionsTest, KeepsTheSixtyBest) {
  std::vector<CodeLoomSuggestion> candidates;
  // Longer labels score lower; given worst first.
  for (int i = 80; i > 0; --i) candidates.push_back({QStringLiteral("k") + QString(i, QLatin1Char('x')), {}, std::nullopt});
  const auto ranked = rankSuggestions(QStringLiteral("k"), candidates);
  ASSERT_EQ(ranked.size(), kMaxCompletionSuggestions);
  EXPECT_EQ(ranked.front().label.size(), 2);
  EXPECT_EQ(ranked.back().label.size(), 61);
}

TEST(CompleteTest, EmptyTypedTextGivesNoAnswerAndNoMatchAnEmptyOne) {
  const std::vector<CodeLoomSuggestion> candidates{{QStringLiteral("mode"), {}, std::nullopt}};
  EXPECT_FALSE(complete(QString(), candidates));
  const auto none = complete(QStringLiteral("zz"), candidates);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->prefix, QStringLiteral("zz"));
  EXPECT_TRUE(none->suggestions.empty());
}

}  // namespace screens_completion_matcher_test
