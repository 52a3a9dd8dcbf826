#include <gtest/gtest.h>

#include <QInputMethodEvent>

#include "codeloom/tests/editor_fixture.h"
#include "codeloom/tests/ime_input.h"
#include "platform/async/microtask.h"

namespace codeloom_ime_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;

void apply(CodeLoomController& controller, const ImeInput& input) {
  withImeEvent(input, [&](QInputMethodEvent& event) { controller.inputMethodEvent(event); });
}

QString lines(int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QStringLiteral("line%1").arg(i);
  return out.join(QLatin1Char('\n'));
}

class InputWindowTest : public EditorFixture {
 protected:
  void connect() {
    controller.openInputConnection({[this] { ++updates; }, [this] { ++resets; }});
  }
  int updates = 0;
  int resets = 0;
};

TEST_F(InputWindowTest, ShortLinesGiveTwoLinesOfContextAroundTheSelection) {
  open(lines(10));
  const std::int64_t line5 = controller.lineStart(5);
  controller.setSelection({line5 + 1, controller.lineStart(6) + 2});
  const InputWindow& window = controller.inputWindow();
  EXPECT_EQ(window.start, controller.lineStart(3));
  EXPECT_EQ(window.text, QStringLiteral("line3\nline4\nline5\nline6\nline7\nline8"));
  EXPECT_EQ(window.selection, (TextSelection{line5 + 1 - window.start, controller.lineStart(6) + 2 - window.start}));
}

TEST_F(InputWindowTest, TheWindowStaysSmallWhateverTheDocumentsSize) {
  struct Case {
    const char* name;
    QString text;
    std::int64_t caret;
    std::int64_t start;
  };
  const QString longLine(1 << 20, QLatin1Char('x'));
  // Astral characters: 4096 of them are 8192 UTF-16 units, too many for the line-based window.
  QString astral;
  for (int i = 0; i < 3000; ++i) astral += QString::fromUcs4(U"\U0001F600");
  const std::vector<Case> cases = {
      {"one line of a megabyte", longLine, 500'000, 500'000 - 2048},
      {"near the start", longLine, 100, 0},
      {"near the end", longLine, (1 << 20) - 10, (1 << 20) - 10 - 2048},
      {"wide characters", astral + QLatin1Char('\n') + astral, 3000, 3000 - 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.text);
    controller.setSelection(TextSelection::collapsed(c.caret));
    const InputWindow& window = controller.inputWindow();
    EXPECT_EQ(window.start, c.start);
    EXPECT_LE(charLength(window.text), CodeLoomController::kInputWindowChars);
    EXPECT_EQ(window.text, controller.textRange(window.start, window.start + charLength(window.text)));
    EXPECT_EQ(window.selection.extent, c.caret - window.start);
  }
}

TEST_F(InputWindowTest, AWindowOfferedBeforeIsKeptWhileTheCaretStaysWellInside) {
  open(QString(100'000, QLatin1Char('x')));
  connect();
  controller.setSelection(TextSelection::collapsed(50'000));
  const std::int64_t first = controller.inputWindow().start;
  controller.setSelection(TextSelection::collapsed(50'500));
  EXPECT_EQ(controller.inputWindow().start, first);
  // Closer than 256 characters to its end: a new window around the caret.
  controller.setSelection(TextSelection::collapsed(first + 4096 - 100));
  EXPECT_EQ(controller.inputWindow().start, first + 4096 - 100 - 2048);
}

TEST_F(InputWindowTest, QueriesAnswerFromTheWindowInUtf16) {
  const QString face = QString::fromUcs4(U"\U0001F600");
  open(face + QStringLiteral("ab\ncd"));
  controller.setSelection({1, 3});
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImSurroundingText).toString(), face + QStringLiteral("ab\ncd"));
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 2);
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("ab"));
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), face + QStringLiteral("ab"));
  EXPECT_TRUE(controller.inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine);
  EXPECT_FALSE(controller.inputMethodQuery(Qt::ImCursorRectangle).isValid());
}

TEST_F(InputWindowTest, EditsTellTheConnectionAndCommitsResetIt) {
  open(QStringLiteral("abc"));
  connect();
  const int before = updates;
  controller.insertKeyText(QStringLiteral("x"));
  EXPECT_GT(updates, before);
  apply(controller, preedit(QStringLiteral("ni")));
  const int during = updates;
  apply(controller, preedit(QStringLiteral("nih")));
  EXPECT_EQ(updates, during) << "nothing is sent while composing";
  controller.commitComposition();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(controller.text(), QStringLiteral("xnihabc"));
}

class CompositionTest : public EditorFixture {};

TEST_F(CompositionTest, ComposingOverASelectionReplacesItInTheSameUndoStep) {
  open(QStringLiteral("hello world"));
  controller.setSelection({6, 11});
  apply(controller, preedit(QStringLiteral("sh")));
  EXPECT_EQ(controller.text(), QStringLiteral("hello "));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->offset, 6);
  apply(controller, commit(QStringLiteral("世界")));
  EXPECT_EQ(controller.text(), QStringLiteral("hello 世界"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(8));
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller.text(), QStringLiteral("hello world"));
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(CompositionTest, UndoDuringACompositionCommitsItAndUndoesItWhole) {
  open(QStringLiteral("ab"));
  controller.setSelection(TextSelection::collapsed(1));
  apply(controller, preedit(QStringLiteral("k")));
  apply(controller, preedit(QStringLiteral("ka")));
  EXPECT_TRUE(controller.isModified()) << "an unfinished composition counts as a change";
  ASSERT_TRUE(undo.undo());
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("ab"));
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(controller.text(), QStringLiteral("akab"));
}

TEST_F(CompositionTest, MovingTheCaretCommitsAndShiftsOffsetsAfterTheComposition) {
  open(QStringLiteral("abcdef"));
  controller.setSelection(TextSelection::collapsed(2));
  apply(controller, preedit(QStringLiteral("xy")));
  controller.setSelection(TextSelection::collapsed(4));
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("abxycdef"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(6)) << "still before 'e'";
}

TEST_F(CompositionTest, ClosingTheConnectionCommitsAndNotifiesLater) {
  open(QStringLiteral("ab"));
  controller.openInputConnection({});
  apply(controller, preedit(QStringLiteral("z")));
  int notified = 0;
  auto subscription = controller.addListener([&] { ++notified; });
  controller.closeInputConnection();
  EXPECT_EQ(controller.text(), QStringLiteral("zab"));
  EXPECT_EQ(notified, 0);
  korvel::async::drainMicrotasks();
  EXPECT_EQ(notified, 1);
}

TEST_F(CompositionTest, QueriesDuringACompositionLeaveThePreeditOut) {
  open(QStringLiteral("ab"));
  controller.setSelection(TextSelection::collapsed(1));
  apply(controller, preedit(QStringLiteral("xyz"), 1));
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
  EXPECT_EQ(controller.composition()->cursor, 1);
}

TEST_F(CompositionTest, SpellingSeparatorsShowAsTyped) {
  open(QString());
  struct Step {
    QString preedit;
    QString shown;
  };
  // The input method inserts and drops its own separators as the syllables change.
  const std::vector<Step> steps = {
      {"n", "n"}, {"ni", "ni"}, {"nih", "nih"}, {"ni'h", "nih'"}, {"ni'ha", "nih'a"}, {"ni'h", "nih'"},
      {"nih", "nih"}, {"ni", "ni"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.preedit.toStdString());
    apply(controller, preedit(step.preedit));
    ASSERT_TRUE(controller.composition());
    EXPECT_EQ(controller.composition()->text, step.preedit);
    EXPECT_EQ(controller.composition()->displayText, step.shown);
  }
}

class PlainInputTest : public EditorFixture {};

TEST_F(PlainInputTest, CommitsWithoutPreedit) {
  struct Case {
    const char* name;
    QString text;
    TextSelection selection;
    ImeInput event;
    QString expected;
    TextSelection after;
  };
  std::vector<Case> cases;
  cases.push_back({"typing follows the typing rules", "ab", TextSelection::collapsed(1), commit("("), "a()b",
                   TextSelection::collapsed(2)});
  cases.push_back({"a commit replaces the selection", "abcd", {1, 3}, commit("x"), "axd",
                   TextSelection::collapsed(2)});
  cases.push_back({"a replacement range before the caret", "teh cat", TextSelection::collapsed(3),
                   commit("the", -3, 3), "the cat", TextSelection::collapsed(3)});
  cases.push_back({"an empty commit with a range deletes", "abcd", TextSelection::collapsed(3),
                   commit("", -2, 2), "ad", TextSelection::collapsed(1)});
  cases.push_back({"a deletion before the caret leaves the caret by its text", "abcd", TextSelection::collapsed(3),
                   commit("", -3, 1), "bcd", TextSelection::collapsed(2)});
  cases.push_back({"a deletion after the caret", "abcd", TextSelection::collapsed(1), commit("", 1, 2), "ab",
                   TextSelection::collapsed(1)});
  cases.push_back({"an insertion placed before the caret lands at the caret", "abcd", TextSelection::collapsed(3),
                   commit("x", -2, 0), "abcxd", TextSelection::collapsed(4)});
  cases.push_back({"line endings arrive normalised", "ab", TextSelection::collapsed(1), commit("x\r\ny"),
                   "ax\nyb", TextSelection::collapsed(4)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.text);
    controller.setSelection(c.selection);
    apply(controller, c.event);
    EXPECT_EQ(controller.text(), c.expected);
    EXPECT_EQ(controller.selection(), c.after);
  }
}

TEST_F(PlainInputTest, TypingOverASelectionLargerThanTheWindowReplacesAllOfIt) {
  QString text;
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("row %1\n").arg(i, 4, 10, QLatin1Char('0'));
  open(text);
  controller.setSelection({9, controller.charCount() - 9});
  ASSERT_LT(charLength(controller.inputWindow().text), controller.charCount() - 18);
  controller.insertKeyText(QStringLiteral("Z"));
  EXPECT_EQ(controller.text(), text.left(9) + QLatin1Char('Z') + text.right(9));
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller.text(), text) << "one step";
}

TEST_F(PlainInputTest, ReadOnlyTakesNoInput) {
  open(QStringLiteral("ab"));
  controller.readOnly = true;
  apply(controller, preedit(QStringLiteral("x")));
  controller.insertKeyText(QStringLiteral("y"));
  EXPECT_EQ(controller.text(), QStringLiteral("ab"));
  EXPECT_FALSE(controller.composition());
}

}  // namespace codeloom_ime_test
