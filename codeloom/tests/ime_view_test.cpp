// The editor view and the input method around the text: input that reaches the field without
// the focus, and an input panel the platform hides.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "brisel_ui/tests/widget_test_support.h"
#include "codeloom/code_area.h"
#include "codeloom/document.h"
#include "codeloom/tests/ime_input.h"
#include "codeloom/undo_redo.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"


namespace codeloom_ime_view_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;
using brisel::test::settle;

class ImeViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { korvel::tarn::testing::initTarnLib(); }

  explicit ImeViewTest() {
    auto* column = new QVBoxLayout(&window);
    other = new QLineEdit(&window);
    column->addWidget(other);
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(QStringLiteral("ab")));
    controller.openDocument(*document);
    CodeLoomOptions options;
    options.controller = &controller;
    options.undoController = &undo;
    options.scrollController = &vertical;
    view = new CodeLoom(options, &window);
    column->addWidget(view);
    brisel::test::showOffscreen(window);
    view->field()->setFocus(Qt::OtherFocusReason);
    settle();
  }

  // To the field itself, whoever holds the focus.
  void send(const ImeInput& input) {
    withImeEvent(input, [this](QInputMethodEvent& event) { QApplication::sendEvent(view->field(), &event); });
    settle();
  }

  brisel::test::ManualFrames frames;
  UndoRedoController undo;
  CodeLoomController controller{frames.clock};
  ScrollController vertical;
  QWidget window;
  QLineEdit* other = nullptr;
  CodeLoom* view = nullptr;
};

TEST_F(ImeViewTest, InputReachingTheFieldWithoutTheFocusBringsTheFocusAndTheConnection) {
  for (const ImeInput& input : {commit(QStringLiteral("x")), preedit(QStringLiteral("k"))}) {
    SCOPED_TRACE(input.commit.isEmpty() ? "a preedit" : "a commit");
    other->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_FALSE(view->field()->hasFocus());
    ASSERT_FALSE(controller.hasInputConnection());
    send(input);
    EXPECT_TRUE(view->field()->hasFocus());
    EXPECT_TRUE(controller.hasInputConnection());
  }
  EXPECT_EQ(controller.text(), QStringLiteral("xab"));
  ASSERT_TRUE(controller.composition());
  EXPECT_EQ(controller.composition()->text, QStringLiteral("k"));
}

TEST_F(ImeViewTest, AnInputPanelHiddenByThePlatformEndsTheInputAndTheFocus) {
  send(preedit(QStringLiteral("ka")));
  ASSERT_TRUE(controller.composition());
  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });
  // Offscreen there is no panel: it reads as hidden whenever it says it changed.
  ASSERT_FALSE(QGuiApplication::inputMethod()->isVisible());
  emit QGuiApplication::inputMethod()->visibleChanged();
  settle();
  EXPECT_FALSE(view->field()->hasFocus());
  EXPECT_FALSE(controller.hasInputConnection());
  EXPECT_FALSE(controller.composition());
  EXPECT_EQ(controller.text(), QStringLiteral("kaab"));
  EXPECT_GE(notified, 1) << "at once";
  // Without the focus the panel is nobody's business.
  view->field()->setFocus(Qt::OtherFocusReason);
  settle();
  other->setFocus(Qt::OtherFocusReason);
  settle();
  emit QGuiApplication::inputMethod()->visibleChanged();
  EXPECT_TRUE(other->hasFocus());
}

}  // namespace codeloom_ime_view_test
