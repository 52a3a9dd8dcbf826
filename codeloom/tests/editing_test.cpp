#include <gtest/gtest.h>

#include <functional>

#include <QRegularExpression>

#include "codeloom/controller.h"
#include "codeloom/word_chars.h"
#include "codeloom/tests/editor_fixture.h"

namespace codeloom_editing_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;

// A text with the caret as "|" and, for a selection, its base as "^".
struct Marked {
  QString text;
  TextSelection selection;
};

Marked unmark(QString marked) {
  const qsizetype extent = marked.indexOf('|');
  marked.remove(extent, 1);
  qsizetype base = marked.indexOf('^');
  qsizetype e = extent;
  if (base >= 0) {
    marked.remove(base, 1);
    if (base < e) --e;
  } else {
    base = e;
  }
  return {marked, {base, e}};
}

QString mark(const QString& text, TextSelection s) {
  QString out = text;
  if (s.isCollapsed()) return out.insert(s.extent, '|');
  if (s.base > s.extent) return out.insert(s.base, '^').insert(s.extent, '|');
  return out.insert(s.extent, '|').insert(s.base, '^');
}

struct Case {
  const char* name;
  const char* before;
  std::function<void(CodeLoomController&)> action;
  const char* after;
};

void typeAtCaret(CodeLoomController& c, const QString& text) {
  const auto caret = c.selection().extent;
  c.insertTyped(caret, text, TextSelection::collapsed(caret + text.size()));
}

TEST(WordChars, TheClassAndTheTestAgree) {
  const QRegularExpression word(QStringLiteral("^[%1]$").arg(wordCharClass()));
  ASSERT_TRUE(word.isValid()) << word.errorString().toStdString();
  struct Case {
    char32_t c;
    bool isWord;
  };
  for (const Case c : {Case{U'0', true}, Case{U'9', true}, Case{U'A', true}, Case{U'_', true}, Case{U'z', true},
                       Case{0x05D0, true}, Case{0x0627, true}, Case{0x3042, true}, Case{0x30A2, true},
                       Case{0x4E2D, true}, Case{0xAC00, true}, Case{0xF900, true}, Case{U'-', false},
                       Case{U' ', false}, Case{0x00E9, false}, Case{0x1F600, false}}) {
    const QString text = QString::fromUcs4(&c.c, 1);
    EXPECT_EQ(isWordChar(c.c), c.isWord) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(word.match(text).hasMatch(), c.isWord) << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_FALSE(isWordStart(U'7'));
  EXPECT_TRUE(isWordStart(U'x'));
}

class EditingTest : public EditorFixture {
 protected:
  void SetUp() override {
    controller.indentWidth = 2;
    controller.insertSpaces = true;
  }
};

TEST_F(EditingTest, Commands) {
  const std::vector<Case> cases = {
      // Typing rules.
      {"open bracket pairs", "f|", [](auto& c) { typeAtCaret(c, "("); }, "f(|)"},
      {"closer steps over", "f(|)", [](auto& c) { typeAtCaret(c, ")"); }, "f()|"},
      {"quote after a letter is single", "it|", [](auto& c) { typeAtCaret(c, "'"); }, "it'|"},
      {"quote after a space pairs", "a |", [](auto& c) { typeAtCaret(c, "'"); }, "a '|'"},
      {"enter after a colon indents", "  key:|", [](auto& c) { typeAtCaret(c, "\n"); }, "  key:\n    |"},
      {"enter keeps indentation", "  a|", [](auto& c) { typeAtCaret(c, "\n"); }, "  a\n  |"},
      {"enter between braces opens a line", "  x {|}", [](auto& c) { typeAtCaret(c, "\n"); },
       "  x {\n    |\n  }"},
      {"enter finds the closer on a later line", "[|\n  \n]", [](auto& c) { typeAtCaret(c, "\n"); },
       "[\n  |\n\n  \n]"},
      // Movement.
      {"word right stops at the word's end", "fo|o bar", [](auto& c) { c.moveWordRight(); }, "foo| bar"},
      {"word right from a space", "foo| bar", [](auto& c) { c.moveWordRight(); }, "foo |bar"},
      {"word right at the last word stops at the line end", "foo b|ar\nx", [](auto& c) { c.moveWordRight(); },
       "foo bar|\nx"},
      {"word right from the line end", "foo|\n  x", [](auto& c) { c.moveWordRight(); }, "foo\n|  x"},
      {"word right over punctuation", "|a.b", [](auto& c) { c.moveWordRight(); }, "a|.b"},
      {"word left", "foo bar|", [](auto& c) { c.moveWordLeft(); }, "foo |bar"},
      {"word left at a line start", "ab\n|c", [](auto& c) { c.moveWordLeft(); }, "ab|\nc"},
      {"word left extends", "foo bar|", [](auto& c) { c.moveWordLeft(true); }, "foo |bar^"},
      {"left collapses a selection", "a^bc|d", [](auto& c) { c.moveLeft(); }, "a|bcd"},
      {"right collapses a selection", "a|bc^d", [](auto& c) { c.moveRight(); }, "abc|d"},
      {"up keeps the column", "abc\nabcdef|", [](auto& c) { c.moveUp(); }, "abc|\nabcdef"},
      {"up on the first line goes to 0", "ab|c", [](auto& c) { c.moveUp(); }, "|abc"},
      {"down on the last line goes to the end", "a|bc", [](auto& c) { c.moveDown(); }, "abc|"},
      {"line end", "a|bc\nd", [](auto& c) { c.moveLineEnd(); }, "abc|\nd"},
      {"line start extends", "ab|c", [](auto& c) { c.moveLineStart(true); }, "|ab^c"},
      {"document end", "|ab\ncd", [](auto& c) { c.moveDocumentEnd(); }, "ab\ncd|"},
      {"select all", "a|b", [](auto& c) { c.selectAll(); }, "^ab|"},
      // Deletions.
      {"backspace", "ab|c", [](auto& c) { c.backspace(); }, "a|c"},
      {"backspace at 0", "|abc", [](auto& c) { c.backspace(); }, "|abc"},
      {"backspace deletes a selection", "a^bc|d", [](auto& c) { c.backspace(); }, "a|d"},
      {"delete forward", "a|bc", [](auto& c) { c.deleteForward(); }, "a|c"},
      {"delete forward at the end", "abc|", [](auto& c) { c.deleteForward(); }, "abc|"},
      {"delete word left", "foo bar  |", [](auto& c) { c.deleteWordLeft(); }, "foo |"},
      {"delete word left at a line start", "a\n|b", [](auto& c) { c.deleteWordLeft(); }, "a|b"},
      {"delete word right", "|foo bar", [](auto& c) { c.deleteWordRight(); }, "| bar"},
      {"delete word right at a line end", "a|\n  \n  foo bar", [](auto& c) { c.deleteWordRight(); }, "a| bar"},
      {"delete word right with nothing after", "a|  \n ", [](auto& c) { c.deleteWordRight(); }, "a|"},
      {"delete to line start", "ab\ncd|e", [](auto& c) { c.deleteToLineStart(); }, "ab\n|e"},
      {"delete to line start at a line start", "ab\n|e", [](auto& c) { c.deleteToLineStart(); }, "ab|e"},
      // Line commands.
      {"tab on a caret inserts a unit", "a|b", [](auto& c) { c.indentSelection(); }, "a  |b"},
      {"indent selected lines", "^ab\n\ncd|", [](auto& c) { c.indentSelection(); }, "  ^ab\n  \n  cd|"},
      {"indent keeps a backward selection", "a|b\ncd^", [](auto& c) { c.indentSelection(); }, "  a|b\n  cd^"},
      {"outdent a unit or the spaces", "^    a\n b\nc|", [](auto& c) { c.outdentSelection(); }, "^  a\nb\nc|"},
      {"outdent a caret", "  ab|", [](auto& c) { c.outdentSelection(); }, "ab|"},
      {"outdent a caret inside the indentation", " | x", [](auto& c) { c.outdentSelection(); }, "|x"},
      {"move lines up", "one\nt|wo\nthree", [](auto& c) { c.moveLinesUp(); }, "t|wo\none\nthree"},
      {"move lines up on the first line", "o|ne\ntwo", [](auto& c) { c.moveLinesUp(); }, "o|ne\ntwo"},
      {"move lines down", "^one\ntw|o\nthree", [](auto& c) { c.moveLinesDown(); }, "three\n^one\ntw|o"},
      {"move lines down on the last line", "one\nt|wo", [](auto& c) { c.moveLinesDown(); }, "one\nt|wo"},
      {"duplicate a line", "a|b\nc", [](auto& c) { c.duplicate(); }, "ab\n|ab\nc"},
      {"duplicate a selection", "^ab|c", [](auto& c) { c.duplicate(); }, "abab|c"},
  };
  for (const Case& c : cases) {
    const Marked before = unmark(QString::fromUtf8(c.before));
    open(before.text);
    controller.setSelection(before.selection);
    c.action(controller);
    EXPECT_EQ(mark(controller.text(), controller.selection()), QString::fromUtf8(c.after)) << c.name;
  }
}

TEST_F(EditingTest, ReadOnlyIgnoresEditsButKeysStillCount) {
  open("abc");
  controller.setSelection(TextSelection::collapsed(3));
  controller.readOnly = true;
  EXPECT_TRUE(controller.handleKey(Qt::Key_Backspace, false, false, false));
  typeAtCaret(controller, "x");
  controller.duplicate();
  EXPECT_EQ(controller.text(), "abc");
  EXPECT_TRUE(controller.handleKey(Qt::Key_Left, false, false, true));
  EXPECT_EQ(controller.selection(), (TextSelection{3, 2}));
}

TEST_F(EditingTest, FoldedBlocksAreSteppedOver) {
  open("head:\n  a\n  b\nnext\nlast");
  controller.setFoldStates({{0, FoldRange{0, 2, true, {}}}});
  controller.setSelection(TextSelection::collapsed(2));
  controller.moveDown();
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(14 + 2)) << "lands on the line after the block";
  controller.moveUp();
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(2));
  // A forward move into the block goes past it; a backward one to the header's end.
  controller.moveTo(8, false);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(14));
  controller.moveTo(8, false);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(5));
}

TEST_F(EditingTest, KeysTheTableLeavesToTheController) {
  RecordingView view;
  controller.attachView(view, false);
  open("ab\ncd");
  EXPECT_FALSE(controller.handleKey(Qt::Key_Escape, false, false, false)) << "nothing to close";
  EXPECT_TRUE(controller.handleKey(Qt::Key_PageDown, false, false, false));
  EXPECT_TRUE(controller.handleKey(Qt::Key_PageUp, false, false, false));
  EXPECT_EQ(view.scrolled, (std::vector<double>{650, -650}));
  EXPECT_FALSE(controller.handleKey(Qt::Key_Down, true, false, false)) << "Alt+Down is the table's";
  EXPECT_TRUE(controller.handleKey(Qt::Key_Tab, false, false, false));
  EXPECT_EQ(controller.text(), "  ab\ncd");
  EXPECT_TRUE(controller.handleKey(Qt::Key_Tab, false, false, true));
  EXPECT_EQ(controller.text(), "ab\ncd");
  EXPECT_FALSE(controller.handleKey(Qt::Key_A, false, false, false));
  controller.detachView(view);
}

class FakeClipboard {
 public:
  ClipboardAccess access() {
    return {[this](QString text) -> QCoro::Task<bool> {
              if (failWrites) co_return false;
              content = text;
              co_return true;
            },
            [this]() -> QCoro::Task<std::optional<QString>> { co_return content; }};
  }
  std::optional<QString> content;
  bool failWrites = false;
};

TEST_F(EditingTest, WholeLineCopyCutAndPaste) {
  using korvel::testing::runUntilComplete;
  FakeClipboard board;
  controller.clipboard = board.access();
  int failures = 0;
  controller.onClipboardWriteFailed = [&] { ++failures; };

  open("one\ntwo\nthree");
  controller.setSelection(TextSelection::collapsed(9));
  runUntilComplete(controller.cut());
  EXPECT_EQ(board.content, "three\n");
  EXPECT_EQ(mark(controller.text(), controller.selection()), "one\n|two") << "the last line goes with its break";

  controller.setSelection(TextSelection::collapsed(5));
  runUntilComplete(controller.copy());
  EXPECT_EQ(board.content, "two\n");
  controller.setSelection(TextSelection::collapsed(1));
  runUntilComplete(controller.paste());
  EXPECT_EQ(mark(controller.text(), controller.selection()), "two\no|ne\ntwo") << "a copied line lands above";

  board.failWrites = true;
  controller.setSelection({0, 3});
  runUntilComplete(controller.cut());
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(controller.text(), "two\none\ntwo") << "a failed copy cuts nothing";
}

}  // namespace codeloom_editing_test
