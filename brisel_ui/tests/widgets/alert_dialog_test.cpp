#include "brisel_ui/widgets/alert_dialog.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widgets/widget_test_support.h"

namespace brisel {
namespace {

// An action of a fixed natural size.
class FixedAction : public QWidget {
 public:
  FixedAction(int width, int height) : _hint(width, height) { setFocusPolicy(Qt::TabFocus); }
  QSize sizeHint() const override { return _hint; }

 private:
  QSize _hint;
};

std::vector<QWidget*> actionsOf(std::initializer_list<QSize> sizes) {
  std::vector<QWidget*> actions;
  for (QSize s : sizes) actions.push_back(new FixedAction(s.width(), s.height()));
  return actions;
}

TEST(AlertActions, TwoShortActionsLieSideBySideAndLongOrManyStack) {
  struct Case {
    const char* name;
    std::vector<QSize> sizes;
    Qt::LayoutDirection direction;
    std::vector<QRect> expected;
    int height;
  };
  const Case cases[] = {
      {"SideBySide", {{100, 48}, {80, 40}}, Qt::LeftToRight, {{0, 0, 146, 48}, {154, 4, 146, 40}}, 48},
      {"SideBySideRightToLeft", {{100, 48}, {80, 48}}, Qt::RightToLeft, {{154, 0, 146, 48}, {0, 0, 146, 48}}, 48},
      // One wider than (300 − 8) / 2: the second on top, the first below it.
      {"OneTooWide", {{147, 48}, {80, 40}}, Qt::LeftToRight, {{0, 48, 300, 48}, {0, 0, 300, 40}}, 96},
      {"ThreeStackSecondThirdFirst",
       {{50, 48}, {50, 48}, {50, 48}},
       Qt::LeftToRight,
       {{0, 112, 300, 48}, {0, 0, 300, 48}, {0, 56, 300, 48}},
       160},
      {"OneAction", {{50, 48}}, Qt::LeftToRight, {{0, 0, 300, 48}}, 48},
      {"None", {}, Qt::LeftToRight, {}, 0},
  };
  for (const Case& c : cases) {
    AlertActions row;
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    row.setLayoutDirection(c.direction);
    std::vector<QWidget*> actions;
    for (QSize s : c.sizes) actions.push_back(new FixedAction(s.width(), s.height()));
    row.setActions(actions);
    EXPECT_EQ(row.heightForWidth(300), c.height) << c.name;
    row.resize(300, row.heightForWidth(300));
    for (std::size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i]->geometry(), c.expected[i]) << c.name << i;
  }
}

TEST(AlertDialog, TheLastActionIsTheDefaultUnlessTheAlertIsDestructive) {
  AlertDialog plain;
  plain.setActions(actionsOf({{60, 48}, {60, 48}}));
  EXPECT_FALSE(plain.isDefaultAction(0));
  EXPECT_TRUE(plain.isDefaultAction(1));
  EXPECT_FALSE(plain.isDestructiveAction(1));
  AlertDialog destructive;
  destructive.setDestructive(true);
  destructive.setActions(actionsOf({{60, 48}, {60, 48}}));
  EXPECT_FALSE(destructive.isDefaultAction(1));
  EXPECT_TRUE(destructive.isDestructiveAction(1));
}

TEST(AlertDialog, ContentWidthAndTheCardFollowTheForm) {
  AlertDialog message;
  EXPECT_EQ(message.contentMaxWidth(), 316);
  AlertDialog form;
  form.setForm(true);
  EXPECT_EQ(form.contentMaxWidth(), 288);
  form.setContentPadding(QMarginsF(10, 10, 10, 10));
  EXPECT_EQ(form.contentMaxWidth(), 300);

  QWidget window;
  auto* dialog = new AlertDialog(&window);
  dialog->setTitle(QStringLiteral("Delete profile?"));
  dialog->setMessage(QStringLiteral("The profile and its overrides are removed."));
  dialog->setActions(actionsOf({{60, 48}, {60, 48}}));
  dialog->setGeometry(0, 0, 600, 500);
  test::showOffscreen(window, {600, 500});
  const QRectF card = dialog->surfaceRect();
  EXPECT_GE(card.width(), 280);
  EXPECT_NEAR(card.center().x(), 300, 1);
  EXPECT_NEAR(card.center().y(), 250, 1);
  // The actions sit 16 in from the card's sides and bottom.
  const QRect row = dialog->actionsRow()->geometry();
  EXPECT_NEAR(row.left(), card.left() + 16, 1);
  EXPECT_NEAR(row.bottom() + 1, card.bottom() - 16, 1);
}

}  // namespace
}  // namespace brisel
