#include <gtest/gtest.h>

#include "codeloom/folding.h"
#include "codeloom/tests/renderer_fixture.h"

namespace korvel::codeloom::testing {
namespace {

std::optional<FoldRange> blockIn(const QStringList& lines, std::int64_t line, std::int64_t indentWidth = 2) {
  return computeFoldBlock(line, lines.size(), indentWidth, [&lines](std::int64_t first, std::int64_t end) {
    return lines.mid(first, end - first);
  });
}

struct BlockCase {
  QStringList lines;
  std::int64_t line;
  std::optional<std::int64_t> end;  // none: no block starts there
};

TEST(FoldBlocks, FromBracketsAndIndentation) {
  const std::vector<BlockCase> cases = {
      // A bracket block hides up to and with its closing line.
      {{"a {", "  b", "  c", "}"}, 0, 3},
      // An indentation block ends before the first line not deeper, blank lines skipped.
      {{"dns:", "    x", "    y", "", "next:"}, 0, 2},
      {{"dns:  ", "  x", "", "  y", "z"}, 0, 3},
      // Opening "(" and "[": the first later line closing either ends it.
      {{"call(x, [", "  1,", "  2]", ")"}, 0, 2},
      // Brackets closed on their own line, or never closed, open nothing.
      {{"a { b } (c)", "  d"}, 0, std::nullopt},
      {{"a {", "  b"}, 0, std::nullopt},
      // Closers that match nothing are passed over; nested pairs of later lines balance.
      {{") a {", "  { }", "  [ ]", "}"}, 0, 3},
      // Both kinds: the nearer end.
      {{"call(x:", "  y", ")"}, 0, 1},
      // A key with nothing deeper below, and a line that is not a key.
      {{"a:", "b: 1"}, 0, std::nullopt},
      {{"a", "  b"}, 0, std::nullopt},
      // Tabs count to the next indent width.
      {{"\tkey:", "\t x", "\ty"}, 0, 1},
  };
  for (const BlockCase& c : cases) {
    const auto found = blockIn(c.lines, c.line);
    EXPECT_EQ(found ? std::optional(found->endLine) : std::nullopt, c.end) << c.lines.join("|").toStdString();
    if (found) {
      EXPECT_EQ(found->startLine, c.line);
    }
  }
}

TEST(FoldBlocks, ReadsOnlyTheLinesItNeeds) {
  QStringList lines{"a {", "  b", "}"};
  for (int i = 0; i < 5000; ++i) lines << QStringLiteral("x%1").arg(i);
  std::int64_t furthest = 0;
  const auto found = computeFoldBlock(0, lines.size(), 2, [&](std::int64_t first, std::int64_t end) {
    furthest = std::max(furthest, end);
    return lines.mid(first, end - first);
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->endLine, 2);
  EXPECT_LE(furthest, 1 + 16);
}

TEST(FoldBlocks, LeadingColumns) {
  EXPECT_EQ(leadingColumns(u"  x", 2), 2);
  EXPECT_EQ(leadingColumns(u"\tx", 4), 4);
  EXPECT_EQ(leadingColumns(u" \t x", 4), 5);
  EXPECT_EQ(leadingColumns(u"\t\tx", 0), 2);
  EXPECT_EQ(leadingColumns(u"", 2), 0);
}

class FoldingTest : public RendererFixture {
 protected:
  void showBlocks(const QString& text, CodeFieldConfig config = {}, QSize size = {600, 400}) {
    show(text, std::move(config), size);
    renderer->setFoldDetector(detectFoldBlock);
    paint();
  }
  void edit(std::int64_t start, std::int64_t end, const QString& text) {
    controller.replaceRange(start, end, text);
    controller.notifyListeners();
  }
};

TEST_F(FoldingTest, AnEditThatBreaksAFoldedBlockUnfoldsItAndKeepsTheFoldsInside) {
  showBlocks("outer {\n  inner {\n    x\n  }\n}\ntail");
  ASSERT_TRUE(renderer->toggleFold(1));
  ASSERT_TRUE(renderer->toggleFold(0));
  settle();
  ASSERT_TRUE(renderer->isFolded(0));
  // The outer block loses its bracket: it goes, the inner fold it held comes back folded.
  edit(6, 7, "");
  EXPECT_FALSE(renderer->foldAt(0));
  EXPECT_TRUE(renderer->isFolded(1));
  EXPECT_EQ(controller.foldedRangeAt(2), (std::pair<std::int64_t, std::int64_t>{1, 3}));
  EXPECT_FALSE(controller.foldedRangeAt(4));
  // Deleting the inner block's closing line from inside it removes that fold too.
  edit(controller.lineStart(3), controller.lineStart(4), "");
  EXPECT_FALSE(renderer->isFolded(1));
  EXPECT_FALSE(controller.foldedRangeAt(2));
  paint();
  EXPECT_FALSE(renderer->viewLineLayout().isHidden(2));
}

TEST_F(FoldingTest, AnIndentedLineAfterBlankLinesBelowAFoldedKeyIsPartOfItAgain) {
  showBlocks("dns:\n  a: 1\n  b: 2\n\nmode: rule");
  ASSERT_TRUE(renderer->toggleFold(0));
  settle();
  // Indenting the line under the blank one makes the block longer: the old fold is stale.
  edit(controller.lineStart(4), controller.lineStart(4), "  ");
  EXPECT_FALSE(renderer->isFolded(0));
  EXPECT_EQ(renderer->foldAt(0), (FoldRange{0, 4}));
}

TEST_F(FoldingTest, AnOpenBlockAroundAnEditIsLookedUpAgain300msLater) {
  showBlocks("a {\n  b\n  c\n}\ntail");
  ASSERT_EQ(renderer->foldAt(0), (FoldRange{0, 3}));
  // A closing line typed inside: kept, moved, until the cache forgets its open blocks.
  edit(controller.lineStart(2), controller.lineStart(2), "}\n");
  EXPECT_EQ(renderer->foldAt(0), (FoldRange{0, 4}));
  clock.advance(CodeFieldRenderer::kFoldRefreshDelay);
  settle();
  EXPECT_EQ(renderer->foldAt(0), (FoldRange{0, 2}));
}

TEST_F(FoldingTest, ALargeDocumentTakesTheLibrarysBlocks300msAfterTheLastEdit) {
  QStringList lines;
  while (lines.size() <= kNativeFoldLineCount) lines << "block {" << "  x" << "}";
  showBlocks(lines.join('\n'));
  EXPECT_FALSE(renderer->foldAt(0));
  clock.advance(std::chrono::milliseconds(299));
  settle();
  EXPECT_FALSE(renderer->foldAt(0));
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return renderer->foldAt(0).has_value(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(renderer->foldAt(0), (FoldRange{0, 2}));
  EXPECT_EQ(renderer->foldAt(3), (FoldRange{3, 5}));
  ASSERT_TRUE(renderer->toggleFold(3));
  settle();
  // A line above moves the fold at once; the library's next blocks keep it.
  edit(0, 0, "top\n");
  EXPECT_TRUE(renderer->isFolded(4));
  EXPECT_FALSE(renderer->foldAt(0));
  clock.advance(CodeFieldRenderer::kFoldRefreshDelay);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return renderer->foldAt(1).has_value(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(renderer->isFolded(4));
  EXPECT_EQ(renderer->foldAt(4), (FoldRange{4, 6, true}));
  EXPECT_EQ(controller.foldedRangeAt(5), (std::pair<std::int64_t, std::int64_t>{4, 6}));
}

TEST_F(FoldingTest, GuidesShowWhileFewerThan200LinesShow) {
  showBlocks("a:\n  b: 1\n  c: 2\nd {\n  e\n}\nf: 3");
  // The key's guide runs down its deeper lines; the bracket's stops above its closing line.
  const std::vector<CodeFieldRenderer::IndentGuide> expected = {{3, 0, 0, 0}, {5, 0, 0, 3}};
  EXPECT_EQ(renderer->indentGuides(), expected);
  // Deeper blocks stand at their indentation's width.
  showBlocks("a:\n  b:\n    c: 1\n    d: 2\ne: 3");
  ASSERT_EQ(renderer->indentGuides().size(), 2u);
  EXPECT_EQ(renderer->indentGuides()[1].startLine, 1);
  EXPECT_GT(renderer->indentGuides()[1].guideX, 0);
  // With 200 lines or more in view, none.
  TextStyle tiny;
  tiny.fontSize = 2;
  CodeFieldConfig config;
  config.textStyle = tiny;
  QStringList many;
  for (int i = 0; i < 150; ++i) many << "k:" << "  v: 1";
  showBlocks(many.join('\n'), config, {600, 600});
  ASSERT_GE(renderer->visibleLines().back() - renderer->visibleLines().front(), 200);
  EXPECT_TRUE(renderer->indentGuides().empty());
}

}  // namespace
}  // namespace korvel::codeloom::testing
