#include "codeloom/find_controller.h"

#include <gtest/gtest.h>

#include <chrono>

#include "codeloom/find_matches.h"
#include "codeloom/tests/editor_fixture.h"

namespace codeloom_find_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;
using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

std::vector<std::int32_t> matchesOf(const QString& text, const QString& query, bool regex, bool caseSensitive = false) {
  return findMatches(text, findExpression(query, regex, caseSensitive));
}

TEST(FindMatches, PatternsAndOffsets) {
  struct Case {
    const char* name;
    QString text;
    QString query;
    bool regex;
    bool caseSensitive;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"a dot is literal", "a.b axb", ".", false, false, {1, 2}},
      {"a dot is any character in a regex", "ab", ".", true, false, {0, 1, 1, 2}},
      {"case folds by default", "Key key", "key", false, false, {0, 3, 4, 7}},
      {"case sensitive", "Key key", "key", false, true, {4, 7}},
      {"an unclosed group matches nothing", "(a)", "(a", true, false, {}},
      {"line anchors", "ab\nab", "^a", true, false, {0, 1, 3, 4}},
      {"a surrogate pair counts once", QStringLiteral("\U0001F600x\U0001F600x"), "x", false, false, {1, 2, 3, 4}},
      {"a \\u escape", QStringLiteral("caf\u00e9"), "\\u00e9", true, false, {3, 4}},
      {"an escaped backslash before u stays", "\\u0041 A", "\\\\u0041", true, false, {0, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesOf(c.text, c.query, c.regex, c.caseSensitive), c.expected) << c.name;
}

TEST(FindMatches, ReplacementsAreLiteral) {
  EXPECT_EQ(replaceMatches("a1 b2", findExpression("([a-z])(\\d)", true, false), "$2\\1"), "$2\\1 $2\\1");
}

class FindTest : public EditorFixture {
 protected:
  FindTest() : find(controller, clock) {}
  FindController find;
};

TEST_F(FindTest, TheCurrentMatchFollowsTheCaretAndWraps) {
  open("x a x b x");
  find.show();
  controller.setSelection(TextSelection::collapsed(3));
  find.search("x", false);
  EXPECT_EQ(find.matchCount(), 3);
  EXPECT_EQ(find.currentIndex(), 1);
  controller.setSelection(TextSelection::collapsed(9));
  find.search("x", false);
  EXPECT_EQ(find.currentIndex(), 0) << "after the last match it wraps to the first";
  find.previous();
  EXPECT_EQ(find.currentIndex(), 2);
  find.next();
  EXPECT_EQ(find.currentIndex(), 0);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(0)) << "revealed without a view";
  EXPECT_EQ(controller.searchHighlights().size(), 3);
  EXPECT_TRUE(controller.searchHighlights().at(0).isCurrent);
  find.search("", false);
  EXPECT_EQ(controller.searchHighlights().size(), 0);
}

TEST_F(FindTest, MatchesStayRightUnderEdits) {
  open("foo bar foo\nfoo");
  find.show();
  find.search("foo", false);
  ASSERT_EQ(find.matches(), (std::vector<std::int32_t>{0, 3, 8, 11, 12, 15}));
  // Typing inside a match removes it; the following ones move.
  controller.setSelection(TextSelection::collapsed(9));
  type("z");
  EXPECT_EQ(find.matches(), (std::vector<std::int32_t>{0, 3, 13, 16}));
  // An edit that makes a match is found in the edited lines.
  controller.replaceRange(4, 7, "foo");
  EXPECT_EQ(find.matches(), (std::vector<std::int32_t>{0, 3, 4, 7, 13, 16}));
  // Many lines at once.
  controller.replaceRange(0, 0, QString("foo\n").repeated(2500));
  EXPECT_EQ(find.matchCount(), 2503);
  EXPECT_EQ(find.matches()[2500 * 2], 10000);
}

TEST_F(FindTest, RegexQueriesAreSearchedAgainAfterTheLastEdit) {
  open("ab\ncd");
  find.show();
  find.toggleRegex();
  find.search("b\\nc", false);
  EXPECT_EQ(find.matchCount(), 1);
  controller.replaceRange(3, 3, "x");  // "ab\nxcd": the match spanned the edit
  EXPECT_EQ(find.matchCount(), 0);
  controller.replaceRange(3, 4, "");
  EXPECT_EQ(find.matchCount(), 0) << "a single line cannot hold a match across lines";
  clock.advance(299ms);
  EXPECT_EQ(find.matchCount(), 0);
  clock.advance(1ms);
  EXPECT_EQ(find.matchCount(), 1);
}

TEST_F(FindTest, ReplaceOneAndEmptyMatches) {
  open("a1 a2 a3");
  find.show();
  find.replaceText = "$1";
  find.toggleRegex();
  find.search("a(\\d)", false);
  find.replace();
  EXPECT_EQ(controller.text(), "$1 a2 a3") << "a group reference is inserted as typed";
  EXPECT_EQ(find.currentIndex(), 0);
  EXPECT_EQ(find.matches()[0], 3) << "the current match is the one after the replaced text";

  open("ab");
  find.replaceText.clear();
  find.search("x*", false);
  ASSERT_EQ(find.matchCount(), 3);
  EXPECT_EQ(find.currentIndex(), 0);
  find.replace();
  EXPECT_EQ(controller.text(), "ab");
  EXPECT_EQ(find.currentIndex(), 1) << "an empty match with an empty replacement acts as next";
}

TEST_F(FindTest, ReplaceAllIsOneUndoStep) {
  open("cat dog cat\ncat");
  controller.setSelection(TextSelection::collapsed(2));
  find.show(true);
  find.search("cat", false);
  find.replaceText = "bird";
  runUntilComplete(find.replaceAll());
  EXPECT_EQ(controller.text(), "bird dog bird\nbird");
  EXPECT_EQ(find.matchCount(), 0);
  ASSERT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(controller.text(), "cat dog cat\ncat");
}

TEST_F(FindTest, LongDocumentsAreSearchedAndReplacedInTheBackground) {
  const QString line = QStringLiteral("value: 12345 and more text\n");
  QString text = line.repeated(kLongTextThreshold / line.size() + 1);
  open(text);
  controller.setSelection(TextSelection::collapsed(30));
  find.show(true);
  find.search("12345", false);
  EXPECT_TRUE(find.searching());
  EXPECT_EQ(find.matchCount(), 0);
  ASSERT_TRUE(processEventsUntil([&] { return !find.searching(); }, korvel::testing::kSafetyTimeout));
  const std::int64_t lines = text.count('\n');
  EXPECT_EQ(find.matchCount(), lines);
  EXPECT_EQ(find.currentIndex(), 1);

  find.replaceText = "x";
  runUntilComplete(find.replaceAll());
  ASSERT_TRUE(processEventsUntil([&] { return !find.searching(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(find.matchCount(), 0);
  EXPECT_EQ(runUntilComplete(controller.readText()), QString(text).replace("12345", "x"));
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(runUntilComplete(controller.readText()), text);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(30)) << "the caret's old extent";
}

TEST_F(FindTest, HideClearsAndEscapeHides) {
  open("aaa");
  find.show(true);
  EXPECT_TRUE(find.replaceMode());
  find.search("a", false);
  EXPECT_TRUE(controller.handleKey(Qt::Key_Escape, false, false, false));
  EXPECT_FALSE(find.active());
  EXPECT_FALSE(find.replaceMode());
  EXPECT_EQ(controller.searchHighlights().size(), 0);
  EXPECT_FALSE(controller.handleKey(Qt::Key_Escape, false, false, false));
}

}  // namespace codeloom_find_test
