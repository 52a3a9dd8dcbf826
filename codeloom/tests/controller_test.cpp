#include "codeloom/controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "codeloom/document.h"
#include "codeloom/rope.h"
#include "codeloom/undo_redo.h"
#include "codeloom/tests/editor_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace codeloom_controller_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;
using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;

class ControllerTest : public EditorFixture {};

TEST_F(ControllerTest, LoadKeepsShortTextsAndSendsLongOnesAsBytes) {
  struct Case {
    qsizetype length;
    bool keepsText;
  };
  for (const Case c : {Case{kLongTextThreshold - 1, true}, Case{kLongTextThreshold, false}}) {
    QString text(c.length, QLatin1Char('x'));
    auto document = runUntilComplete(CodeLoomDocument::load(text));
    EXPECT_EQ(document->text().has_value(), c.keepsText) << c.length;
    EXPECT_EQ(document->rope().charCount(), c.length);
  }
}

TEST_F(ControllerTest, LoadNormalisesCrLfButKeepsALoneCr) {
  auto document = runUntilComplete(CodeLoomDocument::load(QStringLiteral("a\r\nb\rc\r\n")));
  EXPECT_EQ(document->text(), QStringLiteral("a\nb\rc\n"));
  EXPECT_EQ(document->rope().text(), QStringLiteral("a\nb\rc\n"));
}

TEST_F(ControllerTest, OpenNativeReportsBytesThatAreNotUtf8AsAFormatError) {
  EXPECT_THROW(runUntilComplete(CodeLoomDocument::openNative(QByteArray("ok \xff\xfe", 5))), FormatError);
}

TEST_F(ControllerTest, TypedTextIsVisibleBeforeTheBufferFlushes) {
  open("alpha\nbeta\ngamma");
  controller.setSelection(TextSelection::collapsed(8));
  type("XYZ");
  EXPECT_EQ(controller.text(), "alpha\nbeXYZta\ngamma");
  EXPECT_EQ(controller.charCount(), 19);
  EXPECT_EQ(controller.getLineText(1), "beXYZta");
  EXPECT_EQ(controller.lineStart(2), 14);
  EXPECT_EQ(controller.lineOf(13), 1);
  EXPECT_EQ(controller.lineOf(14), 2);
  EXPECT_EQ(controller.textRange(4, 16), "a\nbeXYZta\nga");
  EXPECT_TRUE(controller.isModified());
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  clock.advance(99ms);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  clock.advance(1ms);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  EXPECT_EQ(controller.text(), "alpha\nbeXYZta\ngamma");
  EXPECT_EQ(controller.textRange(4, 16), "a\nbeXYZta\nga");
}

TEST_F(ControllerTest, TypingAndUndoingBackIsNotAModification) {
  open("key: value\n");
  controller.setSelection(TextSelection::collapsed(5));
  type("new ");
  EXPECT_TRUE(controller.isModified());
  while (undo.canUndo()) undo.undo();
  EXPECT_EQ(controller.text(), "key: value\n");
  EXPECT_FALSE(controller.isModified());
  // The same length with another text is still a modification.
  controller.replaceRange(0, 3, "KEY");
  EXPECT_TRUE(controller.isModified());
}

TEST_F(ControllerTest, TypingPausesAndBackspacesMakeUndoSteps) {
  open("x");
  controller.setSelection(TextSelection::collapsed(1));
  type("a");
  clock.advance(499ms);  // the buffer reached the rope meanwhile
  type("b");
  clock.advance(501ms);
  type("c");
  EXPECT_EQ(controller.text(), "xabc");
  EXPECT_EQ(undo.undoCount(), 2u);
  for (int i = 0; i < 5; ++i) controller.backspace();
  EXPECT_EQ(controller.text(), "");
  EXPECT_EQ(undo.undoCount(), 3u);
  undo.undo();
  EXPECT_EQ(controller.text(), "xabc");
  undo.undo();
  EXPECT_EQ(controller.text(), "xab");
  undo.undo();
  EXPECT_EQ(controller.text(), "x");
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(1));
}

TEST_F(ControllerTest, SurrogatePairsCountAsOneCharacter) {
  open(QStringLiteral("a\U0001F600b"));
  EXPECT_EQ(controller.charCount(), 3);
  controller.setSelection(TextSelection::collapsed(2));
  type("c");
  EXPECT_EQ(controller.text(), QStringLiteral("a\U0001F600cb"));
  EXPECT_EQ(controller.textRange(1, 3), QStringLiteral("\U0001F600c"));
}

// While typing sits in the line buffer, the line and offset queries answer as the text will
// once the buffer is written back, whatever the order they are asked in; the rope's indent
// blocks stay those of the rope.
TEST_F(ControllerTest, QueriesWhileTypingAnswerAsTheWrittenBackText) {
  struct Case {
    const char* where;
    QString text;
    std::int64_t caret;
  };
  const QString nearClip(CodeLoomController::kDisplayLineClip - 1, QLatin1Char('y'));
  const QString overClip(CodeLoomController::kDisplayLineClip + 5, QLatin1Char('y'));
  const std::vector<Case> cases{
      {"in a middle line", "one\n  two\nthree\n", 6},
      {"in the first line", "one\ntwo\nthree", 0},
      {"in the last line, which has no break", "one\ntwo\nthree", 13},
      {"on the empty last line", "one\ntwo\n", 8},
      {"in the only line", "solo", 2},
      {"between empty lines", "\n\n\n", 1},
      {"after surrogate pairs", QStringLiteral("a\U0001F600b\nc\U0001F600d\ne\U0001F600"), 6},
      {"in a line the typing takes past the display clip", "a\n" + nearClip + "\nz", 3},
      {"in a line longer than the display clip", "a\n" + overClip + "\nz", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    open(c.text);
    controller.setSelection(TextSelection::collapsed(c.caret));
    type("xyz");
    ASSERT_TRUE(controller.hasUnflushedEdits());
    QString expected = c.text;
    expected.insert(utf16Index(c.text, c.caret), QStringLiteral("xyz"));
    CodeLoomController written(clock);
    auto document = runUntilComplete(CodeLoomDocument::load(expected));
    written.openDocument(*document);
    const std::int64_t count = written.charCount();
    const std::int64_t lines = written.lineCount();
    ASSERT_EQ(controller.charCount(), count);
    ASSERT_EQ(controller.lineCount(), lines);
    std::vector<std::int64_t> edges{0, count, count + 1};
    const auto expectOffsets = [&](const char* pass) {
      for (std::int64_t offset = -1; offset <= count + 1; ++offset)
        ASSERT_EQ(controller.lineOf(offset), written.lineOf(offset)) << pass << ", offset " << offset;
    };
    // Offsets asked before any line start, then the lines, then the offsets again.
    expectOffsets("first");
    for (std::int64_t line = 0; line <= lines + 1; ++line) {
      ASSERT_EQ(controller.lineStart(line), written.lineStart(line)) << "line " << line;
      if (line >= lines) continue;
      EXPECT_EQ(controller.getLineText(line), written.getLineText(line)) << "line " << line;
      for (const bool clip : {true, false})
        EXPECT_EQ(controller.displayLineText(line, clip), written.displayLineText(line, clip))
            << "line " << line << (clip ? ", clipped" : "");
      for (const std::int64_t step : {-1, 0, 1}) edges.push_back(written.lineStart(line) + step);
    }
    expectOffsets("again");
    for (const std::int64_t start : edges)
      for (const std::int64_t end : edges) {
        if (start < 0 || start > end) continue;
        ASSERT_EQ(controller.textRange(start, end), written.textRange(start, end)) << start << " … " << end;
      }
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(controller.guideBlocks(0, lines - 1, 2), controller.rope().guideBlocks(0, lines - 1, 2));
    clock.advance(CodeLoomController::kBufferFlushDelay);
    EXPECT_EQ(controller.text(), expected);
  }
}

TEST_F(ControllerTest, APasteWithALineBreakGoesToTheRope) {
  open("one\ntwo");
  controller.setSelection(TextSelection::collapsed(3));
  type("!");
  controller.insertTyped(4, "x\r\ny", TextSelection::collapsed(7));
  EXPECT_EQ(controller.text(), "one!x\ny\ntwo");
  EXPECT_EQ(controller.lineCount(), 3);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(7));
}

TEST_F(ControllerTest, OpenDocumentResetsAndReportsTheWholeRange) {
  open("abc");
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> edits;
  auto sub = controller.addEditListener([&](auto s, auto r, auto i) { edits.emplace_back(s, r, i); });
  controller.takeChange();
  open("hello");
  EXPECT_EQ(edits, (decltype(edits){{0, 3, 5}}));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(0));
  EXPECT_FALSE(controller.isModified());
  EXPECT_TRUE(controller.takeChange().documentReplaced);
}

TEST_F(ControllerTest, ReplaceDocumentIsOneStepAndNothingForTheSameText) {
  open("first text");
  controller.setSelection(TextSelection::collapsed(8));
  const auto version = controller.version();
  auto same = runUntilComplete(CodeLoomDocument::load("first text"));
  controller.replaceDocument(*same);
  EXPECT_EQ(controller.version(), version);
  EXPECT_FALSE(undo.canUndo());

  auto other = runUntilComplete(CodeLoomDocument::load("short"));
  controller.replaceDocument(*other);
  EXPECT_EQ(controller.text(), "short");
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(5));
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(controller.text(), "first text");
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(8));
  undo.redo();
  EXPECT_EQ(controller.text(), "short");
}

TEST_F(ControllerTest, TheLineChangeLogKeepsTheLast256) {
  open("x");
  const auto start = controller.version();
  for (int i = 0; i < 300; ++i) controller.replaceRange(0, 0, "a");
  EXPECT_FALSE(controller.lineChangesSince(start).has_value());
  const auto recent = controller.version() - 10;
  ASSERT_TRUE(controller.lineChangesSince(recent).has_value());
  EXPECT_EQ(controller.lineChangesSince(recent)->line, 0);
}

TEST_F(ControllerTest, DirtyLinesUniteRopeEdits) {
  open("a\nb\nc\nd");
  controller.takeChange();
  controller.replaceRange(2, 3, "x\ny");  // line 1 becomes two lines
  controller.replaceRange(0, 0, "z");
  const auto change = controller.takeChange();
  ASSERT_TRUE(change.dirtyLines.has_value());
  EXPECT_EQ(*change.dirtyLines, (DirtyLines{0, 1, 2}));
}

TEST_F(ControllerTest, ScrollToLineNeedsAViewAndALineInside) {
  open("a\nb");
  try {
    controller.scrollToLine(0);
    FAIL() << "no view is mounted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No editor is mounted on this controller");
  }
  RecordingView view;
  controller.attachView(view, false);
  EXPECT_THROW(controller.scrollToLine(2), std::out_of_range);
  controller.scrollToLine(1);
  EXPECT_EQ(view.revealed, (std::vector<std::int64_t>{1}));
  controller.detachView(view);
}

TEST_F(ControllerTest, SetSelectionClampsToTheDocument) {
  open("abc");
  controller.setSelection({10, -4});
  EXPECT_EQ(controller.selection(), (TextSelection{3, 0}));
}

TEST_F(ControllerTest, LongLinesAreClippedForDisplayOnlyWhenAsked) {
  const QString longLine(CodeLoomController::kDisplayLineClip + 1, QLatin1Char('y'));
  open("short\n" + longLine + "\n" + QString(CodeLoomController::kDisplayLineClip, QLatin1Char('z')));
  EXPECT_EQ(controller.displayLineText(1, true).size(), CodeLoomController::kDisplayLineClip);
  EXPECT_EQ(controller.displayLineText(1, false), longLine);
  EXPECT_EQ(controller.displayLineText(2, true).size(), CodeLoomController::kDisplayLineClip) << "the last line";
  EXPECT_EQ(controller.displayLineText(0, true), "short");
}

TEST_F(ControllerTest, ReplaceDocumentSeesTextStillInTheTypingBuffer) {
  open("abc");
  controller.setSelection(TextSelection::collapsed(3));
  type("d");
  auto original = runUntilComplete(CodeLoomDocument::load("abc"));
  controller.replaceDocument(*original);
  EXPECT_EQ(controller.text(), "abc") << "the typed letter was not in the rope yet, but it is a change";
  EXPECT_FALSE(controller.isModified());
}

TEST_F(ControllerTest, BracketMatchesAreRememberedWithTheirMisses) {
  open("f(a[b]c)");
  MatchingBracketCache cache;
  EXPECT_EQ(cache.lookup(controller, 1), 7);
  EXPECT_EQ(cache.lookup(controller, 5), 3);
  EXPECT_EQ(cache.lookup(controller, 2), std::nullopt);
  EXPECT_EQ(cache.lookup(controller, 8), std::nullopt) << "the end of the text";
  EXPECT_EQ(cache.size(), 4u);
  controller.replaceRange(0, 8, "()");
  EXPECT_EQ(cache.lookup(controller, 1), 7) << "kept until the renderer clears it";
  cache.clear();
  EXPECT_EQ(cache.lookup(controller, 1), 0);
}

TEST_F(ControllerTest, RopeCountsFollowEditsAndSplicesCompare) {
  auto rope = Rope::fromText("hello\nworld");
  EXPECT_EQ(rope->charCount(), 11);
  EXPECT_EQ(rope->lineCount(), 2);
  rope->insert(5, "\U0001F600!\n");
  EXPECT_EQ(rope->charCount(), 14);
  EXPECT_EQ(rope->lineCount(), 3);
  rope->remove(0, 1);
  EXPECT_EQ(rope->charCount(), 13);
  auto other = Rope::fromText("abxyfg");
  auto plain = Rope::fromText("abcdefg");
  EXPECT_FALSE(plain->sameTextAs(*other));
  EXPECT_TRUE(plain->sameTextAs(*other, 2, 3, "xy"));
  EXPECT_EQ(runUntilComplete(plain->words()), QStringList({"abcdefg"}));
}

TEST_F(ControllerTest, DocumentLinesFetchBlocksOf256) {
  QStringList lines;
  for (int i = 0; i < 1000; ++i) lines << QStringLiteral("line %1").arg(i);
  open(lines.join('\n'));
  DocumentLines view(controller);
  EXPECT_EQ(view.length(), 1000);
  EXPECT_EQ(view.at(300), "line 300");
  EXPECT_EQ(view.at(511), "line 511");
  EXPECT_EQ(view.at(999), "line 999");
  EXPECT_THROW(view.at(1000), std::out_of_range);
}

}  // namespace codeloom_controller_test
