// What typing in the editor costs the document's native rope: keys typed into a line go to the
// line buffer, and the rope hears of them only once typing pauses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>

#include "brisel_ui/tests/widget_test_support.h"
#include "codeloom/code_area.h"
#include "codeloom/document.h"
#include "codeloom/rope.h"
#include "codeloom/undo_redo.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace codeloom_typing_cost_test {

using namespace korvel::codeloom;

// Counts the native calls of every rope while it lives.
class NativeCalls {
 public:
  NativeCalls() { Rope::setNativeCallCounter(&_count); }
  ~NativeCalls() { Rope::setNativeCallCounter(nullptr); }
  NativeCalls(const NativeCalls&) = delete;
  NativeCalls& operator=(const NativeCalls&) = delete;
  std::int64_t count() const { return _count.load(); }

 private:
  std::atomic<std::int64_t> _count{0};
};

class TypingCostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { korvel::tarn::testing::initTarnLib(); }

  void mount(const QString& text) {
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(text));
    controller.openDocument(*document);
    CodeLoomOptions options;
    options.controller = &controller;
    options.undoController = &undo;
    options.scrollController = &vertical;
    auto* column = new QVBoxLayout(&window);
    view = new CodeLoom(options, &window);
    column->addWidget(view);
    brisel::test::showOffscreen(window);
    view->field()->setFocus(Qt::OtherFocusReason);
    brisel::test::settle();
  }

  // Typed as the platform delivers keys, and drawn.
  void type(const QString& text) {
    QTest::keyClicks(view->field(), text);
    korvel::async::drainMicrotasks();
    view->field()->repaint();
    brisel::test::settle();
  }

  brisel::test::ManualFrames frames;
  UndoRedoController undo;
  CodeLoomController controller{frames.clock};
  ScrollController vertical;
  QWidget window;
  CodeLoom* view = nullptr;
};

// Keys typed into a line, anywhere in it, are one splice of the line buffer each, drawn without
// asking the rope; the rope takes them once typing has paused for 100 ms.
TEST_F(TypingCostTest, TypingInALineCallsNoRopeFunctionUntilItPauses) {
  struct Case {
    const char* where;
    std::int64_t caret;
    QString expected;
  };
  // The indented line gives the field an indent guide to draw.
  const QString text = QStringLiteral("first: 1\nsecond:\n  inner: 2\nthird: 3\n");
  const std::vector<Case> cases{
      {"in the middle of a line", 3, QStringLiteral("firabcst: 1\nsecond:\n  inner: 2\nthird: 3\n")},
      {"at the end of a line", 16, QStringLiteral("first: 1\nsecond:abc\n  inner: 2\nthird: 3\n")},
      {"in an indented line", 19, QStringLiteral("first: 1\nsecond:\n  abcinner: 2\nthird: 3\n")},
      {"at the start of the text", 0, QStringLiteral("abcfirst: 1\nsecond:\n  inner: 2\nthird: 3\n")},
      {"on the empty last line", 37, QStringLiteral("first: 1\nsecond:\n  inner: 2\nthird: 3\nabc")},
  };
  mount(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(text));
    controller.openDocument(*document);
    controller.setSelection(TextSelection::collapsed(c.caret));
    // The first key of a line copies it into the buffer; what follows is the typing itself.
    type(QStringLiteral("a"));
    NativeCalls calls;
    type(QStringLiteral("bc"));
    EXPECT_EQ(calls.count(), 0);
    // Reading the text back may ask the rope; the buffer answers for the letters.
    EXPECT_EQ(controller.text().toStdString(), c.expected.toStdString());
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(c.caret + 3));
    EXPECT_TRUE(controller.isModified());
    frames.clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(calls.count(), 0) << "the pause writes the line back";
    EXPECT_EQ(controller.text().toStdString(), c.expected.toStdString());
  }
}

}  // namespace codeloom_typing_cost_test
