// The input method's harder cases: a selection it collapses before removing, a window that moved
// under it, composing over a selection, text typed after composing text, whole values, a cut of
// the visible part of a selection, the platform closing the connection, and input that arrives
// without the focus.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

#include <QInputMethodEvent>

#include "codeloom/tests/editor_fixture.h"
#include "codeloom/tests/ime_input.h"
#include "platform/async/microtask.h"

namespace codeloom_ime_steps_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;
using namespace std::chrono_literals;

// A view that says whether it holds the focus and counts what the controller asks of it.
class FocusView final : public EditorView {
 public:
  void revealLine(std::int64_t) override {}
  void animateScrollBy(double, std::chrono::milliseconds) override {}
  bool editorFocused() const override { return focused; }
  void requestEditorFocus() override {
    ++requests;
    focused = true;
  }
  void releaseEditorFocus() override {
    ++releases;
    focused = false;
  }
  bool focused = true;
  int requests = 0;
  int releases = 0;
};

QString rows(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("row %1\n").arg(i, 4, 10, QLatin1Char('0'));
  return text;
}

class ImeStepsTest : public EditorFixture {
 protected:
  ImeStepsTest() {
    controller.attachView(view, false);
    controller.clipboard = {[this](QString text) -> QCoro::Task<bool> {
                              board = text;
                              co_return true;
                            },
                            // A copy: this compiler moves from a member named in co_return.
                            [this]() -> QCoro::Task<std::optional<QString>> {
                              std::optional<QString> held = board;
                              co_return held;
                            }};
  }
  ~ImeStepsTest() override { controller.detachView(view); }

  void connect() { controller.openInputConnection({[this] { ++updates; }, [this] { ++resets; }}); }

  void apply(const ImeInput& input) {
    withImeEvent(input, [&](QInputMethodEvent& event) { controller.inputMethodEvent(event); });
  }
  // The input method sets the selection in the window it was given (UTF-16 positions), with an
  // optional commit before.
  void select(qsizetype start, qsizetype length, const QString& commit = QString()) {
    QInputMethodEvent event(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, int(start),
                                                                     int(length), QVariant())});
    event.setCommitString(commit);
    controller.inputMethodEvent(event);
  }

  FocusView view;
  std::optional<QString> board;
  int updates = 0;
  int resets = 0;
};

// A selection the input method collapses and then deletes.

TEST_F(ImeStepsTest, ACollapsedSelectionTheInputMethodDeletesIsOneStepWithWhatIsTypedWithin150ms) {
  struct Case {
    const char* name;
    std::chrono::milliseconds pause;
    bool editBetween;
    bool composed;
    QString afterOneUndo;
  };
  const std::vector<Case> cases = {
      {"typed soon after", 100ms, false, false, "hello world"},
      {"composed soon after", 100ms, false, true, "hello world"},
      {"typed 150 ms after", 150ms, false, false, "hello "},
      {"another edit came between", 10ms, true, false, "> hello "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    undo.clear();
    open(QStringLiteral("hello world"));
    connect();
    controller.setSelection({6, 11});
    select(11, 0);
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(11));
    apply(commit(QString(), -5, 5));
    EXPECT_EQ(controller.text(), QStringLiteral("hello "));
    clock.advance(c.pause);
    if (c.editBetween) controller.replaceRange(0, 0, QStringLiteral("> "));
    controller.setSelection(TextSelection::collapsed(controller.charCount()));
    if (c.composed) apply(preedit(QStringLiteral("x")));
    apply(commit(QStringLiteral("X")));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(controller.text(), c.afterOneUndo);
    if (!c.editBetween && c.pause < CodeLoomController::kInputGroupWindow) {
      EXPECT_EQ(controller.selection(), (TextSelection{6, 11})) << "the selection comes back with the text";
      EXPECT_FALSE(undo.canUndo());
    }
  }
}

// A window that moved while its text stayed the same.

TEST_F(ImeStepsTest, AfterTheWindowMovesOverTheSameTextTheInputMethodsPositionsCountFromTheStartItHad) {
  QStringList same;
  for (int i = 0; i < 20; ++i) same << QStringLiteral("ab");
  open(same.join(QLatin1Char('\n')));
  connect();
  controller.setSelection(TextSelection::collapsed(controller.lineStart(10)));
  const InputWindow before = controller.inputWindow();
  ASSERT_EQ(before.start, controller.lineStart(8));
  // Two lines down, in the window it was given.
  const qsizetype there = 4 * 3;
  select(there, 0);
  const std::int64_t caret = controller.lineStart(12);
  ASSERT_EQ(controller.selection(), TextSelection::collapsed(caret));
  ASSERT_NE(controller.inputWindow().start, before.start);
  ASSERT_EQ(controller.inputWindow().text, before.text);
  // It types and puts its caret after the letter, in the same text from the same start.
  select(there + 1, 0, QStringLiteral("X"));
  EXPECT_EQ(controller.textRange(caret, caret + 2), QStringLiteral("Xa"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(caret + 1));
}

// Composing over a selection.

TEST_F(ImeStepsTest, ComposingOverASelectionTheInputMethodCollapsedReplacesIt) {
  open(QStringLiteral("hello world!"));
  connect();
  controller.setSelection({6, 11});
  select(11, 0);
  apply(preedit(QStringLiteral("s")));
  EXPECT_EQ(controller.text(), QStringLiteral("hello !"));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->offset, 6);
  apply(preedit(QStringLiteral("sh")));
  EXPECT_EQ(controller.composition()->offset, 6);
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("hello !"));
  EXPECT_EQ(controller.inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
  apply(commit(QStringLiteral("世界")));
  EXPECT_EQ(controller.text(), QStringLiteral("hello 世界!"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(8));
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller.text(), QStringLiteral("hello world!"));
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(ImeStepsTest, ComposingOverASelectionLargerThanTheWindowReplacesAllOfIt) {
  const QString text = rows(3000);
  open(text);
  connect();
  controller.setSelection({9, controller.charCount() - 9});
  apply(preedit(QStringLiteral("ni")));
  EXPECT_EQ(controller.text(), text.left(9) + text.right(9));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->offset, 9);
  apply(commit(QStringLiteral("你")));
  EXPECT_EQ(controller.text(), text.left(9) + QStringLiteral("你") + text.right(9));
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller.text(), text) << "one step";
}

// Text typed after composing text.

TEST_F(ImeStepsTest, TextTypedWhileComposingFollowsTheComposedTextWithTheTypingRules) {
  struct Case {
    const char* name;
    QString typed;
    QString expected;
    std::int64_t caret;
  };
  const std::vector<Case> cases = {
      {"a letter", "x", "akaxb", 4},
      {"an opening bracket gets its partner", "(", "aka()b", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(QStringLiteral("ab"));
    connect();
    resets = 0;
    controller.setSelection(TextSelection::collapsed(1));
    apply(preedit(QStringLiteral("ka")));
    controller.insertKeyText(c.typed);
    EXPECT_FALSE(controller.composition());
    EXPECT_EQ(controller.text(), c.expected);
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(c.caret));
    EXPECT_EQ(resets, 1) << "the input method drops the preedit it still holds";
  }
}

// Whole values.

TEST_F(ImeStepsTest, AReplacementOfTheWholeWindowChangesOnlyWhatDiffers) {
  struct Case {
    const char* name;
    QString value;
    int selectionStart;  // in the new value; -1 leaves the caret after it
    QString expected;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> edits;
    TextSelection after;
  };
  const std::vector<Case> cases = {
      {"one word changed", "alpha BETA\ngamma", -1, "alpha BETA\ngamma", {{6, 4, 4}}, TextSelection::collapsed(16)},
      {"the same text with a new selection", "alpha beta\ngamma", 0, "alpha beta\ngamma", {}, {0, 5}},
      {"line endings arrive normalised", "alpha beta\r\ngamma!", -1, "alpha beta\ngamma!", {{16, 0, 1}},
       TextSelection::collapsed(17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(QStringLiteral("alpha beta\ngamma"));
    controller.setSelection(TextSelection::collapsed(6));
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> edits;
    auto listening = controller.addEditListener(
        [&](std::int64_t start, std::int64_t removed, std::int64_t inserted) { edits.emplace_back(start, removed, inserted); });
    QList<QInputMethodEvent::Attribute> attributes;
    if (c.selectionStart >= 0)
      attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Selection, c.selectionStart, 5, QVariant());
    QInputMethodEvent event(QString(), attributes);
    event.setCommitString(c.value, -6, 16);
    controller.inputMethodEvent(event);
    EXPECT_EQ(controller.text(), c.expected);
    EXPECT_EQ(edits, c.edits);
    EXPECT_EQ(controller.selection(), c.after);
  }
}

// A cut of the visible part.

TEST_F(ImeStepsTest, AnInputMethodThatCutTheVisiblePartOfALargerSelectionLeavesAllOfItOnTheClipboard) {
  struct Case {
    const char* name;
    bool boardHoldsVisiblePart;
  };
  for (const Case& c : {Case{"the visible part was copied", true}, Case{"something else was copied", false}}) {
    SCOPED_TRACE(c.name);
    const QString text = rows(3000);
    open(text);
    connect();
    controller.setSelection({9, controller.charCount() - 9});
    const InputWindow window = controller.inputWindow();
    const qsizetype visible = window.selection.extent - window.selection.base;
    board = c.boardHoldsVisiblePart ? window.text.mid(window.selection.base, visible) : QStringLiteral("other");
    const std::optional<QString> copied = board;
    apply(commit(QString(), -int(visible), int(visible)));
    korvel::async::drainMicrotasks();
    EXPECT_EQ(controller.text(), text.left(9) + text.right(9));
    EXPECT_EQ(board, c.boardHoldsVisiblePart ? std::optional<QString>(text.mid(9, text.size() - 18)) : copied);
  }
}

// The connection's end and the focus.

TEST_F(ImeStepsTest, ThePlatformClosingTheConnectionTakesTheFocusAndCommitsAtOnce) {
  open(QStringLiteral("ab"));
  connect();
  apply(preedit(QStringLiteral("z")));
  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });
  controller.connectionClosed();
  EXPECT_FALSE(controller.hasInputConnection());
  EXPECT_EQ(view.releases, 1);
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("zab"));
  EXPECT_GE(notified, 1) << "at once, not in a microtask";
  controller.connectionClosed();
  EXPECT_EQ(view.releases, 1) << "a connection closed before is nobody's";
}

TEST_F(ImeStepsTest, InputThatReachesAnUnfocusedEditorAsksForTheFocus) {
  struct Case {
    const char* name;
    ImeInput input;
  };
  const std::vector<Case> cases = {
      {"a commit", commit(QStringLiteral("x"))},
      {"a preedit", preedit(QStringLiteral("k"))},
      {"a whole value", commit(QStringLiteral("abc"), -2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(QStringLiteral("ab"));
    controller.setSelection(TextSelection::collapsed(2));
    view.focused = false;
    view.requests = 0;
    apply(c.input);
    EXPECT_EQ(view.requests, 1);
    apply(preedit(QString()));
    EXPECT_EQ(view.requests, 1) << "a focused editor asks for nothing";
  }
}

}  // namespace codeloom_ime_steps_test
