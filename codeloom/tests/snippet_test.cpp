#include "codeloom/snippet.h"

#include <gtest/gtest.h>

#include "codeloom/tests/editor_fixture.h"

namespace codeloom_snippet_test {

using namespace korvel::codeloom;
using korvel::codeloom::testing::EditorFixture;

struct ExpansionCase {
  const char* name;
  QString body;
  QString text;
  std::vector<SnippetRange> stops;
};

class SnippetExpansionTest : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(SnippetExpansionTest, ExpandsToTextAndStops) {
  const ExpansionCase& c = GetParam();
  const SnippetExpansion expansion = expandSnippet(c.body, QStringLiteral("    "), QStringLiteral("  "));
  EXPECT_EQ(expansion.text, c.text);
  EXPECT_EQ(expansion.length, charLength(c.text));
  EXPECT_EQ(expansion.stops, c.stops);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, SnippetExpansionTest,
    ::testing::Values(
        // Line breaks continue at the line's indentation, a tab is one indent unit.
        ExpansionCase{"KeyAndBlock", QStringLiteral("key: $1\n\t$0"), QStringLiteral("key: \n      "), {{5, 5}, {12, 12}}},
        // Stops in ascending order whatever their order in the text; no $0 ends at the text's end.
        ExpansionCase{"OrderedStops", QStringLiteral("${2:b} ${1:a}"), QStringLiteral("b a"), {{2, 3}, {0, 1}, {3, 3}}},
        // A default holding a stop of its own.
        ExpansionCase{"Nested", QStringLiteral("f(${1:x, ${2:y}})$0"), QStringLiteral("f(x, y)"),
                      {{2, 6}, {5, 6}, {7, 7}}},
        // A number met again outputs its default but keeps the first range.
        ExpansionCase{"Mirrored", QStringLiteral("${1:name}: ${1:other}"), QStringLiteral("name: other"),
                      {{0, 4}, {11, 11}}},
        // Escapes, and dollars that start no stop.
        ExpansionCase{"EscapedDollar", QStringLiteral("\\$1 \\} \\\\ $x ${a} ${1x"), QStringLiteral("$1 } \\ $x ${a} ${1x"),
                      {{19, 19}}},
        // A surrogate pair counts as one character.
        ExpansionCase{"SurrogatePair", QStringLiteral("🇯🇵$1"), QStringLiteral("🇯🇵"), {{2, 2}, {2, 2}}},
        // An unclosed default runs to the end.
        ExpansionCase{"UnclosedDefault", QStringLiteral("a ${1:b c"), QStringLiteral("a b c"), {{2, 5}, {5, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

class SnippetWalkTest : public EditorFixture {
 protected:
  void SetUp() override {
    controller.insertSpaces = true;
    controller.indentWidth = 2;
  }
  QString selected() { return controller.textRange(controller.selection().start(), controller.selection().end()); }
};

TEST_F(SnippetWalkTest, TabWalksTheStopsAndTheLastOneEndsTheWalk) {
  open(QStringLiteral("root:\n    ke"));
  controller.setSelection(TextSelection::collapsed(controller.charCount()));
  controller.insertSnippet({QStringLiteral("key: $1\n\t$0")}, controller.charCount() - 2);
  EXPECT_EQ(controller.text(), QStringLiteral("root:\n    key: \n      "));
  // The empty stop 1 after the colon and space.
  const std::int64_t afterColon = controller.lineStart(1) + 9;
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(afterColon));
  ASSERT_TRUE(controller.snippetStops());
  EXPECT_TRUE(controller.nextStop());
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(controller.charCount()));
  EXPECT_FALSE(controller.snippetStops());
  EXPECT_FALSE(controller.nextStop());
}

TEST_F(SnippetWalkTest, TypingInTheStopKeepsTheWalkAndMovesTheLaterStops) {
  open(QString());
  controller.insertSnippet({QStringLiteral("${1:name}: ${2:value}$0")}, 0);
  EXPECT_EQ(selected(), QStringLiteral("name"));
  // Typing replaces the selected default, then goes on at its end.
  controller.insertKeyText(QStringLiteral("port"));
  controller.insertKeyText(QStringLiteral("s"));
  EXPECT_EQ(controller.text(), QStringLiteral("ports: value"));
  ASSERT_TRUE(controller.nextStop());
  EXPECT_EQ(selected(), QStringLiteral("value"));
  ASSERT_TRUE(controller.previousStop());
  EXPECT_EQ(selected(), QStringLiteral("ports"));
  // Shift+Tab stays at the first stop.
  ASSERT_TRUE(controller.previousStop());
  EXPECT_EQ(selected(), QStringLiteral("ports"));
  ASSERT_TRUE(controller.nextStop());
  ASSERT_TRUE(controller.nextStop());
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(controller.charCount()));
  EXPECT_FALSE(controller.snippetStops());
}

TEST_F(SnippetWalkTest, LeavingTheStopOrEditingElsewhereEndsTheWalk) {
  open(QStringLiteral("x"));
  controller.setSelection(TextSelection::collapsed(1));
  controller.insertSnippet({QStringLiteral("${1:a} ${2:b}")}, 1);
  ASSERT_TRUE(controller.snippetStops());
  // A click elsewhere: Tab no longer walks.
  controller.setSelection(TextSelection::collapsed(0));
  EXPECT_FALSE(controller.nextStop());
  EXPECT_FALSE(controller.snippetStops());

  controller.insertSnippet({QStringLiteral("${1:a} ${2:b}")}, 0);
  ASSERT_TRUE(controller.snippetStops());
  controller.replaceRange(controller.charCount(), controller.charCount(), QStringLiteral("!"));
  EXPECT_FALSE(controller.snippetStops());

  controller.insertSnippet({QStringLiteral("${1:a} ${2:b}")}, 0);
  ASSERT_TRUE(controller.snippetStops());
  undo.undo();
  EXPECT_FALSE(controller.snippetStops());
}

TEST_F(SnippetWalkTest, KeysWalkStopsAndEscapeEndsTheWalk) {
  open(QString());
  controller.insertSnippet({QStringLiteral("${1:a} ${2:b} $3")}, 0);
  EXPECT_TRUE(controller.handleKey(Qt::Key_Tab, false, false, false));
  EXPECT_EQ(selected(), QStringLiteral("b"));
  EXPECT_TRUE(controller.handleKey(Qt::Key_Backtab, false, false, true));
  EXPECT_EQ(selected(), QStringLiteral("a"));
  EXPECT_TRUE(controller.handleKey(Qt::Key_Escape, false, false, false));
  EXPECT_FALSE(controller.snippetStops());
  // Nothing left to close: Escape travels on; Tab indents now.
  EXPECT_FALSE(controller.handleKey(Qt::Key_Escape, false, false, false));
  EXPECT_TRUE(controller.handleKey(Qt::Key_Tab, false, false, false));
  EXPECT_EQ(controller.text(), QStringLiteral("  a b "));
}

TEST_F(SnippetWalkTest, OneStopSelectsItWithoutAWalkAndReadOnlyInsertsNothing) {
  open(QStringLiteral("ab"));
  controller.setSelection({1, 2});
  // In place of start … the selection end.
  controller.insertSnippet({QStringLiteral("(${0:x})")}, 0);
  EXPECT_EQ(controller.text(), QStringLiteral("(x)"));
  EXPECT_EQ(controller.selection(), (TextSelection{1, 2}));
  EXPECT_FALSE(controller.snippetStops());
  controller.readOnly = true;
  controller.insertSnippet({QStringLiteral("$1 $2")}, 0);
  EXPECT_EQ(controller.text(), QStringLiteral("(x)"));
}

}  // namespace codeloom_snippet_test
