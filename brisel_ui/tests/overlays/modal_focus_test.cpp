#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A form with two fields, as a modal shows it.
struct TwoFields {
  QWidget* form = new QWidget;
  QLineEdit* first = new QLineEdit(form);
  QLineEdit* second = new QLineEdit(form);
  TwoFields() {
    auto* column = new QVBoxLayout(form);
    column->addWidget(first);
    column->addWidget(second);
  }
};

struct ModalKind {
  std::string name;
  // Shows `content` over `window` in this kind of modal.
  std::function<QWidget*(QWidget* window, QWidget* content)> show;
};

void PrintTo(const ModalKind& kind, std::ostream* os) { *os << kind.name; }

class ModalFocusTest : public ::testing::TestWithParam<ModalKind> {
 protected:
  ModalFocusTest() {
    below = new QLineEdit(&window);
    below->setGeometry(40, 300, 300, 30);
    test::showOffscreen(window, {1000, 800});
    below->setFocus();
  }
  void run(std::chrono::milliseconds span) {
    for (auto t = 0ms; t <= span; t += 16ms) frames.clock.advance(16ms);
  }
  // Keys go where the application sends them: to the focused widget.
  static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  }

  test::ManualFrames frames;
  QWidget window;
  QLineEdit* below;
};

TEST_P(ModalFocusTest, TabCyclesInsideTypingStaysInsideAndClosingGivesFocusBack) {
  ASSERT_EQ(QApplication::focusWidget(), below);
  TwoFields fields;
  QPointer<QWidget> modal = GetParam().show(&window, fields.form);
  run(600ms);
  ASSERT_TRUE(modal);
  EXPECT_TRUE(modal->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == modal);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("q"));
  EXPECT_EQ(below->text(), QString()) << "typing reached the field under the barrier";

  // Tab visits the modal's controls in turn and comes round again; Shift+Tab goes back.
  std::vector<QWidget*> visited;
  for (int i = 0; i < 8; ++i) {
    key(Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
    EXPECT_TRUE(modal->isAncestorOf(visited.back())) << "Tab left the modal";
  }
  EXPECT_NE(std::find(visited.begin(), visited.end(), fields.first), visited.end());
  EXPECT_NE(std::find(visited.begin(), visited.end(), fields.second), visited.end());
  EXPECT_LT(std::set<QWidget*>(visited.begin(), visited.end()).size(), visited.size()) << "it wraps around inside";
  fields.first->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Tab);
  QWidget* after = QApplication::focusWidget();
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), fields.first) << "Shift+Tab goes back from " << after;
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(modal->isAncestorOf(QApplication::focusWidget())) << "Shift+Tab left the modal";
  fields.first->setFocus(Qt::TabFocusReason);

  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_EQ(below->text(), QString()) << "typing reached the field under the barrier";
  EXPECT_TRUE(fields.first->text().endsWith(QStringLiteral("abc")));

  key(Qt::Key_Escape);
  run(1s);
  EXPECT_EQ(QApplication::focusWidget(), below) << "focus goes back where it was";
  key(Qt::Key_X);
  EXPECT_EQ(below->text(), QStringLiteral("x"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryModal, ModalFocusTest,
    ::testing::Values(ModalKind{"alert",
                                [](QWidget* window, QWidget* content) -> QWidget* {
                                  auto* dialog = new AlertDialog;
                                  dialog->setTitle(QStringLiteral("Rename"));
                                  dialog->setContent(content);
                                  return showAlertDialog(window, dialog);
                                }},
                      ModalKind{"formSheet",
                                [](QWidget* window, QWidget* content) { return showSheet(window, content); }},
                      ModalKind{"sideSheet",
                                [](QWidget* window, QWidget* content) { return showSideSheet(window, content); }},
                      ModalKind{"snapSheet",
                                [](QWidget* window, QWidget* content) -> QWidget* {
                                  return showSnapSheet(window, content, {.fitsContent = true});
                                }}),
    [](const ::testing::TestParamInfo<ModalKind>& info) { return info.param.name; });

}  // namespace
}  // namespace brisel
