// The find bar driven as the user drives it: typing, its buttons and keys, its two forms.

#include <QLineEdit>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/glass/goo_surface.h"

#include "codeloom/controller.h"
#include "codeloom/find_controller.h"
#include "korvel_app/screens/editor/find_panel.h"
#include "korvel_app/screens/editor/tests/editor_test_support.h"

namespace korvel::screens {
namespace {

class FindPanelTest : public EditorTest {
 protected:
  void open(const QString& text, bool readOnly = false, int width = 640) {
    auto doc = document(text);
    owned = std::make_unique<codeloom::CodeLoomController>();
    owned->openDocument(*doc);
    find = std::make_unique<codeloom::FindController>(*owned);
    find->show(false);
    panel = new FindPanel(*find, readOnly, 0, page);
    panel->resize(width, panel->heightForWidth(width));
    panel->show();
    settle();
  }
  void TearDown() override {
    delete panel;
    find.reset();
    owned.reset();
    EditorTest::TearDown();
  }
  void press(brisel::StyledButton* button) {
    clickCentre(button);
    settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    settle();
  }

  std::unique_ptr<codeloom::CodeLoomController> owned;
  std::unique_ptr<codeloom::FindController> find;
  FindPanel* panel = nullptr;
};

const QString kThreeNames = QStringLiteral("name: a\nname: b\nport: 1\nname: c\n");

TEST_F(FindPanelTest, CountsMatchesAndStepsThroughThemWithButtonsAndKeys) {
  open(kThreeNames);
  EXPECT_EQ(panel->counterText(), QString()) << "no counter for an empty query";
  typeInto(panel->findField(), QStringLiteral("name"));
  EXPECT_EQ(find->matchCount(), 3);
  EXPECT_EQ(panel->counterText(), QStringLiteral("1/3"));
  press(panel->nextButton());
  EXPECT_EQ(panel->counterText(), QStringLiteral("2/3"));
  // Enter in the query goes on to the next match and keeps the focus there.
  key(Qt::Key_Return);
  EXPECT_EQ(panel->counterText(), QStringLiteral("3/3"));
  EXPECT_EQ(QApplication::focusWidget(), panel->findField()->editor());
  key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(panel->counterText(), QStringLiteral("2/3"));
  press(panel->previousButton());
  EXPECT_EQ(panel->counterText(), QStringLiteral("1/3"));
  EXPECT_EQ(owned->selection().start(), 0);
}

TEST_F(FindPanelTest, AQueryWithoutMatchesReadsNoneAndDisablesNavigationAndReplacing) {
  open(kThreeNames);
  press(panel->replaceModeButton());
  ASSERT_TRUE(panel->replaceRowShown());
  typeInto(panel->findField(), QStringLiteral("zzz"));
  EXPECT_EQ(panel->counterText(), QStringLiteral("None"));
  for (brisel::StyledButton* b : {panel->previousButton(), panel->nextButton(), panel->replaceButton(), panel->replaceAllButton()})
    EXPECT_FALSE(enabled(b)) << b->toolTip().toStdString() << b->text().toStdString();
  // Enter in the replacement changes nothing and keeps the focus there.
  typeInto(panel->replaceField(), QStringLiteral("x"));
  key(Qt::Key_Return);
  EXPECT_EQ(owned->text(), kThreeNames);
  EXPECT_EQ(QApplication::focusWidget(), panel->replaceField()->editor());
}

TEST_F(FindPanelTest, ReplacesTheCurrentMatchThenAllOfThem) {
  open(kThreeNames);
  typeInto(panel->findField(), QStringLiteral("name"));
  press(panel->replaceModeButton());
  EXPECT_TRUE(find->replaceMode());
  typeInto(panel->replaceField(), QStringLiteral("title"));
  press(panel->replaceButton());
  EXPECT_EQ(owned->text(), QStringLiteral("title: a\nname: b\nport: 1\nname: c\n"));
  EXPECT_EQ(panel->counterText(), QStringLiteral("1/2"));
  // Enter in the replacement replaces the next one.
  key(Qt::Key_Return);
  EXPECT_EQ(owned->text(), QStringLiteral("title: a\ntitle: b\nport: 1\nname: c\n"));
  press(panel->replaceAllButton());
  EXPECT_TRUE(waitFor([&] { return find->matchCount() == 0; }));
  EXPECT_EQ(owned->text(), QStringLiteral("title: a\ntitle: b\nport: 1\ntitle: c\n"));
  EXPECT_EQ(panel->counterText(), QStringLiteral("None"));
}

TEST_F(FindPanelTest, OptionTogglesFollowTheController) {
  open(QStringLiteral("Name name NAME n.me"));
  typeInto(panel->findField(), QStringLiteral("n.me"));
  EXPECT_EQ(panel->counterText(), QStringLiteral("1/1"));
  press(panel->regexToggle());
  EXPECT_TRUE(find->isRegex());
  // The caret stays on the match it was on, now the last of four.
  EXPECT_EQ(panel->counterText(), QStringLiteral("4/4"));
  press(panel->matchCaseToggle());
  EXPECT_TRUE(find->caseSensitive());
  EXPECT_EQ(find->matchCount(), 2);
}

TEST_F(FindPanelTest, TheSelectedReplaceModeButtonShowsNoFocusRing) {
  open(kThreeNames);
  brisel::StyledButton* mode = panel->replaceModeButton();
  brisel::FocusMovedByKey::instance().acquire();
  for (int i = 0; i < 12 && !mode->hasFocus(); ++i) key(Qt::Key_Tab);
  ASSERT_TRUE(mode->focusRingShown());
  const auto ringAlpha = [&] { return mode->shownSide() ? mode->shownSide()->color.alpha() : 0; };
  EXPECT_GT(ringAlpha(), 0);
  QTest::keyClick(mode, Qt::Key_Space);
  settle();
  ASSERT_TRUE(find->replaceMode());
  EXPECT_EQ(ringAlpha(), 0);
  QTest::keyClick(mode, Qt::Key_Space);
  settle();
  EXPECT_GT(ringAlpha(), 0);
  brisel::FocusMovedByKey::instance().release();
}

TEST_F(FindPanelTest, EscapeAndCloseHideTheBar) {
  open(kThreeNames);
  typeInto(panel->findField(), QStringLiteral("name"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !find->active(); }));
  EXPECT_EQ(owned->searchHighlights().size(), 0);
  find->show(false);
  press(panel->closeButton());
  EXPECT_TRUE(waitFor([&] { return !find->active(); }));
}

TEST_F(FindPanelTest, AReadOnlyBarOffersNoReplacing) {
  open(kThreeNames, true);
  find->show(true);
  settle();
  EXPECT_TRUE(find->replaceMode());
  EXPECT_EQ(panel->replaceModeButton(), nullptr);
  EXPECT_FALSE(panel->replaceRowShown());
  EXPECT_FALSE(panel->replaceField()->isVisible());
  EXPECT_FALSE(panel->replaceButton()->isVisible());
}

// The rectangles the goo surface merges, in the bar's coordinates.
std::vector<QRect> gooRects(FindPanel* panel) {
  std::vector<QRect> rects;
  for (const brisel::GooEntry& entry : panel->gooSurface()->entries()) rects.push_back(entry.rect.toRect());
  return rects;
}
QRect rectIn(FindPanel* panel, QWidget* widget) { return {widget->mapTo(panel, QPoint(0, 0)), widget->size()}; }

TEST_F(FindPanelTest, TheFieldsButtonGroupsAndBarButtonsArePanesOfOneGooSurface) {
  open(kThreeNames);
  find->toggleReplaceMode();
  settle();
  // Typed: the field's clear button shows, and, like the option toggles, stays out of the goo.
  typeInto(panel->findField(), QStringLiteral("name"));
  QWidget* clear = panel->findField()->findChild<QWidget*>(QStringLiteral("clearSearch"));
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(clear->isVisible());
  const std::vector<QRect> expected{rectIn(panel, panel->findPane()),
                                    rectIn(panel, panel->nextButton()->parentWidget()),
                                    rectIn(panel, panel->replaceModeButton()),
                                    rectIn(panel, panel->closeButton()),
                                    rectIn(panel, panel->replacePane()),
                                    rectIn(panel, panel->replaceAllButton()->parentWidget())};
  EXPECT_EQ(gooRects(panel), expected);
  EXPECT_EQ(panel->findField()->parentWidget(), panel->findPane());
  // The bar buttons are of the bar's size.
  EXPECT_EQ(panel->closeButton()->size(), QSize(44, 44));
  find->toggleReplaceMode();
  settle();
  EXPECT_EQ(gooRects(panel).size(), 4u) << "the replace row goes with its panes";
}

// What a press on a part of the bar swells: the part itself, or the field it sits in.
enum class Pressed { findField, matchCase, regex, replaceMode };

class FindPanelPresses : public FindPanelTest, public ::testing::WithParamInterface<Pressed> {};

TEST_P(FindPanelPresses, APressSwellsThePartAndReleasingSpringsItBack) {
  open(kThreeNames);
  QWidget* target = nullptr;
  brisel::ElasticPress* press = nullptr;
  switch (GetParam()) {
    case Pressed::findField:
      target = panel->findField()->editor();
      press = brisel::ElasticPress::attachedTo(panel->findPane());
      break;
    case Pressed::matchCase: target = panel->matchCaseToggle(); break;
    case Pressed::regex: target = panel->regexToggle(); break;
    case Pressed::replaceMode: target = panel->replaceModeButton(); break;
  }
  if (!press) press = brisel::ElasticPress::attachedTo(target);
  ASSERT_NE(press, nullptr);
  const QPoint centre = target->rect().center();
  QTest::mousePress(target, Qt::LeftButton, {}, centre);
  EXPECT_TRUE(press->isPressed());
  EXPECT_TRUE(waitFor([&] { return press->values().lift > 0.9; }));
  // The goo surface sees the lift of the pane the press is in.
  double lifted = 0;
  for (const brisel::GooEntry& entry : panel->gooSurface()->entries()) lifted = std::max(lifted, entry.lift);
  EXPECT_GT(lifted, 0.9);
  QTest::mouseRelease(target, Qt::LeftButton, {}, centre);
  EXPECT_FALSE(press->isPressed());
  EXPECT_TRUE(waitFor([&] { return press->values().lift < 0.01; }));
  // The press was a click all the same.
  switch (GetParam()) {
    case Pressed::findField: EXPECT_EQ(QApplication::focusWidget(), panel->findField()->editor()); break;
    case Pressed::matchCase: EXPECT_TRUE(find->caseSensitive()); break;
    case Pressed::regex: EXPECT_TRUE(find->isRegex()); break;
    case Pressed::replaceMode: EXPECT_TRUE(find->replaceMode()); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, FindPanelPresses,
                         ::testing::Values(Pressed::findField, Pressed::matchCase, Pressed::regex,
                                           Pressed::replaceMode));

struct FormCase {
  int width;
  double textScale;
  bool wide;
};

class FindPanelForms : public FindPanelTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(FindPanelForms, TableFromFourHundredFortyTimesTheTextScaleElseAColumn) {
  const FormCase c = GetParam();
  root.setTextScale(c.textScale);
  settle();
  open(kThreeNames, false, c.width);
  find->toggleReplaceMode();
  settle();
  panel->resize(c.width, panel->heightForWidth(c.width));
  settle();
  EXPECT_EQ(panel->isWide(), c.wide);
  const QRect field = panel->findPane()->geometry();
  const QRect replaceField = panel->replacePane()->geometry();
  const QRect next = panel->nextButton()->parentWidget()->geometry();
  const QRect replaceAll = panel->replaceAllButton()->parentWidget()->geometry();
  EXPECT_EQ(field.left(), 16);
  EXPECT_EQ(replaceField.left(), 16);
  EXPECT_GE(replaceField.top(), field.bottom() + 1);
  if (c.wide) {
    // Two columns: the controls beside the query, the replace buttons beside the replacement.
    EXPECT_GT(next.left(), field.right());
    EXPECT_NEAR(next.center().y(), field.center().y(), 1);
    EXPECT_EQ(replaceField.width(), field.width());
  } else {
    // A column: the query over the whole width, the controls below it.
    EXPECT_EQ(field.width(), c.width - 32);
    EXPECT_GT(next.top(), field.bottom());
    EXPECT_GT(replaceField.top(), next.bottom());
  }
  EXPECT_EQ(replaceAll.right(), c.width - 16 - 1);
  EXPECT_NEAR(replaceAll.center().y(), replaceField.center().y(), 1);
  EXPECT_LE(panel->findPane()->geometry().right(), panel->width());
}

INSTANTIATE_TEST_SUITE_P(Widths, FindPanelForms,
                         ::testing::Values(FormCase{640, 1, true}, FormCase{440, 1, true}, FormCase{439, 1, false},
                                           FormCase{600, 1.5, false}, FormCase{660, 1.5, true}));

}  // namespace
}  // namespace korvel::screens
