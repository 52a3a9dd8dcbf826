#include "codeloom/code_area.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "codeloom/tests/ime_input.h"
#include "codeloom/undo_redo.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace codeloom_code_area_test {

using namespace korvel::codeloom;
using brisel::test::settle;
using namespace korvel::codeloom::testing;

// The window around the editor: it records the keys the editor let through (QTest presses
// the modifier keys of a chord too; those are nobody's).
class KeySink : public QWidget {
 public:
  std::vector<int> escaped;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
      escaped.push_back(key);
  }
};

class CodeAreaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { korvel::tarn::testing::initTarnLib(); }

  CodeAreaTest() {
    auto* column = new QVBoxLayout(&window);
    other = new QLineEdit(&window);
    column->addWidget(other);
  }

  void mount(const QString& text, bool readOnly = false) {
    open(text);
    CodeLoomOptions options;
    options.controller = &controller;
    options.findController = &find;
    options.undoController = &undo;
    options.scrollController = &vertical;
    options.readOnly = readOnly;
    options.findBarBuilder = [](FindController&) { return new QLabel(QStringLiteral("find")); };
    options.onContextMenu = [this](const CodeLoomContextMenuRequest& request) { menu = request; };
    options.loupeBuilder = loupeBuilder;
    view = new CodeLoom(options, &window);
    window.layout()->addWidget(view);
    brisel::test::showOffscreen(window);
    view->field()->setFocus(Qt::OtherFocusReason);
    settle();
  }

  void open(const QString& text) {
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(text));
    controller.openDocument(*document);
  }

  // To whatever holds the focus, as the platform delivers them.
  void send(const ImeInput& input) {
    ASSERT_EQ(QApplication::focusWidget(), view->field());
    withImeEvent(input, [](QInputMethodEvent& event) { QApplication::sendEvent(QApplication::focusWidget(), &event); });
  }

  QVariant query(Qt::InputMethodQuery which) {
    QInputMethodQueryEvent event(which);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
    return event.value(which);
  }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view->field(), k, modifiers);
    korvel::async::drainMicrotasks();
  }

  void advance(std::chrono::milliseconds by) {
    for (auto left = by; left.count() > 0; left -= std::chrono::milliseconds(16))
      frames.clock.advance(std::min(left, std::chrono::milliseconds(16)));
  }

  brisel::test::ManualFrames frames;
  UndoRedoController undo;
  CodeLoomController controller{frames.clock};
  FindController find{controller, frames.clock};
  ScrollController vertical;
  KeySink window;
  QLineEdit* other = nullptr;
  CodeLoom* view = nullptr;
  // The last context menu the editor asked for.
  std::optional<CodeLoomContextMenuRequest> menu;
  LoupeBuilder loupeBuilder;
};

// The input method.

TEST_F(CodeAreaTest, ACompositionIsHeldOutsideTheDocumentAndCommitsAsOneUndoStep) {
  mount(QStringLiteral("say "));
  controller.setSelection(TextSelection::collapsed(4));
  for (const char* step : {"n", "ni", "ni'h", "ni'hao"}) send(preedit(QString::fromUtf8(step)));
  EXPECT_EQ(controller.text(), QStringLiteral("say "));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->offset, 4);
  EXPECT_EQ(controller.composition()->text, QStringLiteral("ni'hao"));
  send(commit(QStringLiteral("你好")));
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("say 你好"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(6));
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controller.text(), QStringLiteral("say "));
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(CodeAreaTest, ACommitReplacesItsRangeBeforeTheCaret) {
  mount(QString());
  QTest::keyClicks(view->field(), QStringLiteral("teh"));
  send(commit(QStringLiteral("the"), -3, 3));
  EXPECT_EQ(controller.text(), QStringLiteral("the"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(3));
}

TEST_F(CodeAreaTest, ACancelledCompositionLeavesTheDocumentAsItWas) {
  mount(QStringLiteral("abc"));
  controller.setSelection(TextSelection::collapsed(1));
  send(preedit(QStringLiteral("zh")));
  send(preedit(QStringLiteral("zho")));
  send(ImeInput{});
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("abc"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(1));
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(controller.isModified());
}

TEST_F(CodeAreaTest, TheInputMethodSeesAWindowOfAMegabyteDocument) {
  QString text;
  while (text.size() < (1 << 20)) text += QStringLiteral("key_%1: value\n").arg(text.size());
  mount(text);
  const std::int64_t caret = controller.charCount() / 2;
  controller.setSelection(TextSelection::collapsed(caret));
  const QString surrounding = query(Qt::ImSurroundingText).toString();
  const int cursor = query(Qt::ImCursorPosition).toInt();
  EXPECT_LE(surrounding.size(), CodeLoomController::kInputWindowChars);
  EXPECT_GT(surrounding.size(), 0);
  EXPECT_TRUE(text.left(caret).endsWith(surrounding.left(cursor)));
  EXPECT_TRUE(text.mid(caret).startsWith(surrounding.mid(cursor)));
  // An edit there lands at the caret, not at the window's start.
  send(commit(QStringLiteral("!")));
  EXPECT_EQ(controller.textRange(caret, caret + 1), QStringLiteral("!"));
}

// Keys.

TEST_F(CodeAreaTest, TheShortcutTableAndTheControllersKeys) {
  const auto ctrl = Qt::ControlModifier;
  struct Case {
    const char* name;
    QString text;
    TextSelection selection;
    bool readOnly;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString expected;
    bool consumed;
  };
  const std::vector<Case> cases = {
      {"duplicate", "ab", TextSelection::collapsed(1), false, Qt::Key_D, ctrl, "ab\nab", true},
      {"move lines up", "a\nb", TextSelection::collapsed(3), false, Qt::Key_Up, Qt::AltModifier, "b\na", true},
      {"delete word left", "foo bar", TextSelection::collapsed(7), false, Qt::Key_Backspace, ctrl, "foo ", true},
      {"backspace is the controller's", "ab", TextSelection::collapsed(2), false, Qt::Key_Backspace, {}, "a", true},
      {"typed text", "ab", TextSelection::collapsed(1), false, Qt::Key_X, {}, "axb", true},
      {"enter keeps the indent", "  a", TextSelection::collapsed(3), false, Qt::Key_Return, {}, "  a\n  ", true},
      {"tab indents", "a", TextSelection::collapsed(0), false, Qt::Key_Tab, {}, "  a", true},
      {"undo with no history", "ab", TextSelection::collapsed(1), false, Qt::Key_Z, ctrl, "ab", true},
      {"cut refused when read-only", "ab", {0, 2}, true, Qt::Key_X, ctrl, "ab", true},
      {"duplicate refused when read-only", "ab", TextSelection::collapsed(1), true, Qt::Key_D, ctrl, "ab", true},
      {"backspace refused when read-only", "ab", TextSelection::collapsed(2), true, Qt::Key_Backspace, {}, "ab", true},
      {"typing refused when read-only", "ab", TextSelection::collapsed(1), true, Qt::Key_X, {}, "ab", false},
      {"a chord of nobody's", "ab", TextSelection::collapsed(1), false, Qt::Key_Q, ctrl, "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (view) {
      delete view;
      view = nullptr;
    }
    undo.clear();
    mount(c.text, c.readOnly);
    controller.setSelection(c.selection);
    window.escaped.clear();
    key(c.key, c.modifiers);
    EXPECT_EQ(controller.text(), c.expected);
    EXPECT_EQ(window.escaped.empty(), c.consumed);
  }
}

TEST_F(CodeAreaTest, SelectionKeysMoveTheCaretAndExtend) {
  mount(QStringLiteral("one two\nthree"));
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(controller.selection(), (TextSelection{0, 13}));
  key(Qt::Key_Home, Qt::ControlModifier);
  key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(controller.selection(), (TextSelection{0, 3}));
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(13));
}

TEST_F(CodeAreaTest, KeysDuringACompositionReachNeitherShortcutsNorTheController) {
  mount(QStringLiteral("ab"));
  controller.setSelection(TextSelection::collapsed(2));
  send(preedit(QStringLiteral("ka")));
  window.escaped.clear();
  for (auto [k, m] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_Backspace, {}}, {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Left, {}}, {Qt::Key_X, {}}}) {
    key(k, m);
  }
  EXPECT_EQ(controller.text(), QStringLiteral("ab"));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->text, QStringLiteral("ka"));
  EXPECT_EQ(window.escaped.size(), 4u);
}

TEST_F(CodeAreaTest, FindShortcutsShowTheFindBarWithoutReplaceWhenReadOnly) {
  mount(QStringLiteral("abc"), true);
  EXPECT_EQ(view->findBar(), nullptr);
  key(Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(find.active());
  EXPECT_FALSE(find.replaceMode());
  ASSERT_NE(view->findBar(), nullptr);
  EXPECT_TRUE(view->findBar()->isVisible());
  find.hide();
  EXPECT_EQ(view->findBar(), nullptr);
}

TEST_F(CodeAreaTest, TheClipboardKeysGoThroughTheSystemClipboard) {
  mount(QStringLiteral("alpha beta"));
  controller.setSelection({0, 5});
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
  controller.setSelection({6, 10});
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(controller.text(), QStringLiteral("alpha "));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
  // Long texts take the same road.
  const QString big(70'000, QLatin1Char('q'));
  QGuiApplication::clipboard()->setText(big);
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(controller.text(), QStringLiteral("alpha ") + big);
  // Read-only still copies.
  CodeLoomOptions options = view->options();
  options.readOnly = true;
  view->setOptions(options);
  controller.setSelection({0, 5});
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
}

// Focus and the caret.

TEST_F(CodeAreaTest, FocusOpensTheConnectionAndLosingItCommitsTheComposition) {
  mount(QStringLiteral("ab"));
  EXPECT_TRUE(controller.hasInputConnection());
  send(preedit(QStringLiteral("ka")));
  other->setFocus(Qt::OtherFocusReason);
  settle();
  korvel::async::drainMicrotasks();
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("kaab"));
  EXPECT_FALSE(controller.hasInputConnection());
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller.text(), QStringLiteral("ab"));
  view->setFocus(Qt::OtherFocusReason);
  settle();
  EXPECT_TRUE(view->field()->hasFocus());
  EXPECT_TRUE(controller.hasInputConnection());
}

TEST_F(CodeAreaTest, TheCaretBlinkRestartsOnEveryKeyAndStopsWithoutFocus) {
  mount(QStringLiteral("abc"));
  EXPECT_EQ(view->caretBlink().value(), 1.0);
  advance(std::chrono::milliseconds(300));
  EXPECT_LT(view->caretBlink().value(), 0.5);
  key(Qt::Key_Right);
  EXPECT_EQ(view->caretBlink().value(), 1.0);
  advance(std::chrono::milliseconds(1200));
  EXPECT_TRUE(view->caretBlink().isAnimating()) << "it keeps blinking";
  other->setFocus(Qt::OtherFocusReason);
  settle();
  EXPECT_EQ(view->caretBlink().value(), 0.0);
  EXPECT_FALSE(view->caretBlink().isAnimating());
}

TEST_F(CodeAreaTest, AReadOnlyEditorHasNoCaretAndNoConnection) {
  mount(QStringLiteral("abc"), true);
  EXPECT_FALSE(controller.hasInputConnection());
  EXPECT_EQ(view->caretBlink().value(), 0.0);
  CodeLoomOptions options = view->options();
  options.readOnly = false;
  view->setOptions(options);
  EXPECT_FALSE(controller.readOnly);
  EXPECT_TRUE(controller.hasInputConnection());
  EXPECT_EQ(view->caretBlink().value(), 1.0);
}

TEST_F(CodeAreaTest, ANewControllerGetsAFreshFieldAndConnection) {
  mount(QStringLiteral("abc"));
  QPointer<CodeFieldRenderer> first = view->field();
  CodeLoomController next(frames.clock);
  CodeLoomOptions options = view->options();
  options.controller = &next;
  options.findController = nullptr;
  view->setOptions(options);
  EXPECT_TRUE(first.isNull()) << "the old field is gone";
  EXPECT_NE(view->field(), nullptr);
  EXPECT_EQ(controller.state(), nullptr);
  EXPECT_FALSE(controller.hasInputConnection());
  EXPECT_EQ(next.state(), view);
  EXPECT_EQ(next.undoController(), &undo);
  EXPECT_TRUE(next.hasInputConnection());
  EXPECT_EQ(view->topLineNumber().value(), 1);
  delete view;
  view = nullptr;
  EXPECT_EQ(next.state(), nullptr);
  EXPECT_EQ(next.undoController(), nullptr);
}

// The scroll area and the context menu.

TEST_F(CodeAreaTest, TheWheelScrollsTheTextAndTheBarsAndTopLineFollow) {
  QStringList rows;
  for (int i = 0; i < 300; ++i) rows << QStringLiteral("row %1").arg(i);
  mount(rows.join(QLatin1Char('\n')));
  view->field()->layoutNow();
  ASSERT_GT(vertical.maxExtent(), 0);
  EXPECT_EQ(view->topLineNumber().value(), 1);
  const QPointF at(50, 50);
  QWheelEvent wheel(at, view->field()->mapToGlobal(at), QPoint(), QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->field(), &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_GT(vertical.pixels(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), std::lround(vertical.pixels()));
  const std::int64_t top = view->field()->topLine();
  EXPECT_GT(top, 0);
  EXPECT_EQ(view->topLineNumber().value(), top + 1);
  // Dragging the bar back to the top scrolls the text there.
  view->verticalScrollBar()->setValue(0);
  EXPECT_EQ(vertical.pixels(), 0);
  EXPECT_EQ(view->topLineNumber().value(), 1);
  // At the top edge the wheel goes on to whatever holds the editor.
  QWheelEvent up(at, view->field()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->field(), &up);
  EXPECT_EQ(vertical.pixels(), 0);
}

TEST_F(CodeAreaTest, ARightClickAsksForAContextMenuWithTheSelectionsRectangle) {
  mount(QStringLiteral("first line\nsecond line\nthird"));
  view->field()->layoutNow();
  controller.setSelection({6, 10});
  const QPointF at(120, 10);
  QTest::mouseClick(view->field(), Qt::RightButton, Qt::NoModifier, at.toPoint());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->position, view->field()->mapToGlobal(at.toPoint()));
  EXPECT_FALSE(menu->readOnly);
  EXPECT_EQ(menu->documentLength(), controller.charCount());
  const std::optional<QRect> one = menu->selectionRect();
  ASSERT_TRUE(one);
  const QRect field(view->field()->mapToGlobal(QPoint(0, 0)), view->field()->size());
  EXPECT_TRUE(field.contains(*one));
  EXPECT_GT(one->width(), 0);
  EXPECT_LE(one->height(), std::lround(view->field()->lineHeight()) + 1) << "one row: from the start's x to the end's";
  // Asked again later, it answers for the selection of that moment: two rows now.
  controller.setSelection({6, 16});
  const std::optional<QRect> two = menu->selectionRect();
  ASSERT_TRUE(two);
  EXPECT_GT(two->height(), one->height());
  menu->selectAll();
  EXPECT_EQ(controller.selection(), (TextSelection{0, controller.charCount()}));
}

TEST_F(CodeAreaTest, APasteFromTheMenuDuringACompositionLandsAfterTheComposedText) {
  mount(QStringLiteral("ab"));
  controller.setSelection(TextSelection::collapsed(1));
  send(preedit(QStringLiteral("ka")));
  QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
  QTest::mouseClick(view->field(), Qt::RightButton, Qt::NoModifier, QPoint(60, 10));
  ASSERT_TRUE(menu);
  menu->paste();
  korvel::async::drainMicrotasks();
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("akaXYb"));
}

// The loupe.

TEST_F(CodeAreaTest, AFingerDraggingTheSelectionShowsTheLoupeUntilItLifts) {
  int built = 0;
  loupeBuilder = [&built](QWidget* overlay, QWidget* context, brisel::MagnifierController& magnifier,
                          brisel::MagnifierInfoNotifier& info) -> QWidget* {
    ++built;
    return new brisel::TextLoupe(magnifier, info, context, overlay);
  };
  mount(QStringLiteral("alpha beta gamma\nsecond line here\nthird line"));
  CodeFieldRenderer* field = view->field();
  field->layoutNow();
  const QPoint from(int(field->gutterWidth()) + 4, int(field->lineHeight() / 2));
  const QPoint to = from + QPoint(60, int(field->lineHeight()));
  const brisel::MagnifierController& magnifier = view->magnifierController();

  // A mouse drag selects and shows no loupe.
  QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, from);
  brisel::test::sendMouse(field, QEvent::MouseMove, to);
  QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_FALSE(controller.selection().isCollapsed());
  EXPECT_EQ(magnifier.overlayEntry(), nullptr);

  // QTest leaves the device to its maker to delete.
  const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  QTest::touchEvent(&window, touch.get()).press(0, from, field);
  EXPECT_EQ(magnifier.overlayEntry(), nullptr) << "a touch alone is no drag";
  QTest::touchEvent(&window, touch.get()).move(0, to, field);
  ASSERT_NE(magnifier.overlayEntry(), nullptr);
  EXPECT_TRUE(magnifier.shown());
  EXPECT_FALSE(controller.selection().isCollapsed());
  auto* loupe = brisel::childOfType<brisel::TextLoupe>(magnifier.overlayEntry());
  ASSERT_NE(loupe, nullptr);
  EXPECT_EQ(loupe->window(), &window);
  advance(std::chrono::milliseconds(600));
  const double placed = loupe->x().value();
  // Further moves feed the same loupe, which follows the finger.
  QTest::touchEvent(&window, touch.get()).move(0, to + QPoint(40, 0), field);
  advance(std::chrono::milliseconds(600));
  EXPECT_EQ(built, 1);
  EXPECT_NEAR(loupe->x().value(), placed + 40, 0.5);

  QTest::touchEvent(&window, touch.get()).release(0, to + QPoint(40, 0), field);
  EXPECT_FALSE(magnifier.shown());
  advance(std::chrono::milliseconds(300));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(magnifier.overlayEntry(), nullptr);
  EXPECT_EQ(brisel::childOfType<brisel::TextLoupe>(&window), nullptr);
}

}  // namespace codeloom_code_area_test
