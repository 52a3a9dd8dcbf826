// The start-up questions (the disclaimer, the corrupt cache) answered on the real box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "host/question_box.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;

QMessageBox* openBox() {
  QMessageBox* found = nullptr;
  processEventsUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) found = box;
    return found != nullptr;
  }, korvel::testing::kSafetyTimeout);
  return found;
}

TEST(QuestionBox, EachAnswerGivenByHandReachesTheAsker) {
  enum class Way { clickYes, clickNo, enter, escape };
  const struct {
    Way way;
    std::optional<bool> answer;
  } cases[] = {{Way::clickYes, true}, {Way::clickNo, false}, {Way::enter, true}, {Way::escape, false}};
  QWidget window;
  window.resize(400, 300);
  window.show();
  for (const auto& c : cases) {
    TaskProbe<std::optional<bool>> asked(askYesNo(&window, QStringLiteral("Disclaimer"), QStringLiteral("Accept?")));
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    QPointer<QMessageBox> watched(box);
    switch (c.way) {
      case Way::clickYes:
      case Way::clickNo: {
        QAbstractButton* button = box->button(c.way == Way::clickYes ? QMessageBox::Yes : QMessageBox::No);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        break;
      }
      case Way::enter:
        box->button(QMessageBox::Yes)->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        break;
      case Way::escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    }
    ASSERT_TRUE(processEventsUntil([&] { return asked.done(); }, korvel::testing::kSafetyTimeout))
        << "the answer never reached the asker (way " << int(c.way) << ")";
    EXPECT_EQ(asked.get(), c.answer);
    EXPECT_TRUE(processEventsUntil([&] { return watched.isNull(); }, korvel::testing::kSafetyTimeout))
        << "the box is released once answered";
  }
}

TEST(QuestionBox, ABoxThatGoesAwayWithItsWindowAnswersNothing) {
  auto window = std::make_unique<QWidget>();
  window->show();
  TaskProbe<std::optional<bool>> asked(askYesNo(window.get(), QStringLiteral("Tip"), QStringLiteral("Clear?")));
  ASSERT_NE(openBox(), nullptr);
  window.reset();
  ASSERT_TRUE(processEventsUntil([&] { return asked.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(asked.get(), std::nullopt);
}

}  // namespace
}  // namespace vornix
