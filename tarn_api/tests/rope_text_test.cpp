// What the editor reads from a rope besides its text: folds, guides, brackets and words.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/event_loop.h"
#include "tarn_api/rope_bridge.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::runUntilComplete;

class RopeTextTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTarnLib(); }
};

TEST_F(RopeTextTest, FoldRangesFollowBracketsAndIndentation) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t indentWidth;
    std::vector<TarnFoldRange> folds;
  };
  const Case cases[] = {
      {"a bracket block takes its closing line", "x {\n  a\n  b\n}\nafter", 2, {{0, 3}}},
      {"a colon block ends before the next line as shallow", "a:\n    b\n    c\n\nd", 2, {{0, 2}}},
      {"the first kind to close ends it", "f([\n1\n])", 2, {{0, 2}}},
      {"the square bracket closes first", "f([\n1]\n)", 2, {{0, 1}}},
      {"brackets closed on their line open nothing", "a { b }\nc", 2, {}},
      {"an unclosed bracket opens nothing", "a {\n  b", 2, {}},
      {"a tab reaches the next indent width", "k:\n\tv\nw", 4, {{0, 1}}},
      {"nested colon blocks", "a:\n  b:\n    c\n  d", 2, {{0, 3}, {1, 2}}},
      {"the nearer end of both", "a ( b:\n  c\nd )", 2, {{0, 1}}},
      {"a later opener closes before the line's own", "a {\n{\n}\n}", 2, {{0, 3}, {1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rope = RopeBridge::fromText(c.text);
    EXPECT_EQ(runUntilComplete(rope->foldRanges(c.indentWidth)), c.folds);
  }
}

TEST_F(RopeTextTest, GuideBlocksCrossTheLinesAskedFor) {
  const auto rope = RopeBridge::fromText("a:\n  b:\n    c\n  d\ne {\n  f\n}\n");
  using Blocks = std::vector<GuideBlock>;
  // A block opening a bracket runs past the line that closes it, so that its guide stops
  // above that line once the caller takes the bracket's line off.
  EXPECT_EQ(rope->guideBlocks(0, 7, 2), (Blocks{{0, 4, 0, 0}, {1, 3, 1, 2}, {4, 7, 0, 0}}));
  EXPECT_EQ(rope->guideBlocks(3, 3, 2), (Blocks{{0, 4, 0, 0}}));
  EXPECT_EQ(rope->guideBlocks(5, 5, 2), (Blocks{{4, 7, 0, 0}}));
  EXPECT_EQ(rope->guideBlocks(1, 1, 1), (Blocks{{0, 4, 0, 0}, {1, 3, 2, 2}}));
  EXPECT_EQ(rope->guideBlocks(8, 9, 2), Blocks{});
  EXPECT_EQ(rope->guideBlocks(3, 1, 2), Blocks{});
}

TEST_F(RopeTextTest, MatchingBracketsCountOnlyTheirKind) {
  struct Case {
    std::string text;
    std::uint64_t offset;
    std::optional<std::uint64_t> match;
  };
  const Case cases[] = {
      {"f(a[b]c)", 1, 7}, {"f(a[b]c)", 7, 1}, {"f(a[b]c)", 3, 5}, {"f(a[b]c)", 5, 3},
      {"f(a[b]c)", 0, std::nullopt}, {"f(a[b]c)", 8, std::nullopt}, {"(()", 0, std::nullopt},
      {"(]", 0, std::nullopt}, {"\xF0\x9F\x98\x80(\xE4\xB8\xAD)", 1, 3}, {"{\n(\n}\n)", 0, 4},
  };
  for (const auto& c : cases) {
    const auto rope = RopeBridge::fromText(c.text);
    EXPECT_EQ(rope->matchingBracket(c.offset), c.match) << c.text << " at " << c.offset;
  }
}

TEST_F(RopeTextTest, WordsAreDistinctRunsOfWordCharacters) {
  const auto rope = RopeBridge::fromText(
      "foo bar_1 foo 2x \xE4\xB8\xAD\xE6\x96\x87 \xD0\xBA\xD0\xBB\n_x\xF0\x9F\x98\x80y");
  EXPECT_EQ(runUntilComplete(rope->words()),
            (std::vector<std::string>{"foo", "bar_1", "\xE4\xB8\xAD\xE6\x96\x87", "_x", "y"}));
  EXPECT_EQ(runUntilComplete(RopeBridge::fromText("")->words()), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvel::tarn
