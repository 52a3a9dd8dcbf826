#include "brisel_ui/text/text_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"

namespace brisel {
namespace fields_test {

struct SelectAllCase {
  const char* name;
  TextMenuState state;
  bool offered;
};

TEST(TextField, SelectAllRules) {
  const QString text = QStringLiteral("secret");
  const SelectAllCase cases[] = {
      {"caret", {.text = text, .selectionStart = 2, .selectionEnd = 2}, true},
      {"empty", {.text = QString()}, false},
      {"allSelected", {.text = text, .selectionStart = 0, .selectionEnd = 6}, false},
      {"allSelectedBackwards", {.text = text, .selectionStart = 6, .selectionEnd = 0}, false},
      {"readOnly", {.text = text, .readOnly = true}, true},
      {"obscured", {.text = text, .obscured = true}, true},
      {"readOnlyObscured", {.text = text, .readOnly = true, .obscured = true}, false},
      {"noInteractiveSelection", {.text = text, .interactiveSelection = false}, false},
  };
  for (const SelectAllCase& c : cases) EXPECT_EQ(canSelectAll(c.state), c.offered) << c.name;

  // An obscured selection is never offered for cut or copy.
  const EnglishUiLocalizations english;
  const auto items = textMenuItems({.text = text, .selectionStart = 0, .selectionEnd = 3, .obscured = true,
                                    .canPaste = true},
                                   english);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].action, TextMenuAction::paste);
  EXPECT_EQ(items[1].action, TextMenuAction::selectAll);
  EXPECT_EQ(items[1].label, QStringLiteral("Select all"));
}

// A decorated field holding `text`, focused in a shown window, with the frame clock in hand.
struct FocusedField {
  test::ManualFrames frames;
  QWidget window;
  TextField* field;
  explicit FocusedField(const QString& text) : field(new TextField(&window)) {
    field->setDecoration(InputDecoration{});
    field->setText(text);
    test::showOffscreen(window);
    window.activateWindow();
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    field->setFocus();
  }
};

// The labels of the top level of a popup's menu.
QStringList menuLabels(AnchoredPopup* popup) {
  QStringList labels;
  for (const PopupMenuItem& entry : *static_cast<PopupMenu*>(popup->content())->state().levels().front().entries)
    labels << entry.label;
  return labels;
}

// The text menu leaves the keyboard with the field: its selection stays and typing goes on in
// it; Escape or a press elsewhere closes the menu, and the press still reaches what it pressed.
TEST(TextField, TextMenuLeavesFocusAndSelectionInTheField) {
  FocusedField f(QStringLiteral("hello world"));
  auto& [frames, window, field] = f;
  auto* other = new QPushButton(QStringLiteral("Other"), &window);
  other->setGeometry(0, 100, 100, 30);
  other->show();
  field->editor()->setSelection(0, 5);

  const auto open = [&] {
    QTest::keyClick(field->editor(), Qt::Key_F10, Qt::ShiftModifier);
    frames.clock.advance(std::chrono::milliseconds(400));
    test::settle();
    ASSERT_NE(field->contextMenu(), nullptr);
    EXPECT_TRUE(field->contextMenu()->isVisible());
  };
  open();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no popup grabs the keyboard and the mouse";
  EXPECT_EQ(QApplication::focusWidget(), field->editor());
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
  EXPECT_TRUE(field->isFocusedLook());

  // Escape, sent where the keyboard is, closes the menu and leaves the field as it was.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(field->contextMenu() == nullptr || field->contextMenu()->isClosing());
  EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
  frames.clock.advance(std::chrono::milliseconds(400));
  test::settle();

  // Typing goes on in the field and closes the menu, built for the text before.
  open();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
  EXPECT_EQ(field->text(), QStringLiteral("hello world!"));
  EXPECT_TRUE(field->contextMenu() == nullptr || field->contextMenu()->isClosing());
  frames.clock.advance(std::chrono::milliseconds(400));
  test::settle();

  // A press elsewhere closes it and presses what it pressed; a picked row acts on the
  // selection the menu was opened for.
  field->editor()->setSelection(6, 5);
  open();
  EXPECT_TRUE(menuLabels(field->contextMenu()).contains(QStringLiteral("Copy")));
  bool pressed = false;
  QObject::connect(other, &QPushButton::pressed, [&] { pressed = true; });
  QTest::mousePress(other, Qt::LeftButton);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(field->contextMenu() == nullptr || field->contextMenu()->isClosing());
  QTest::mouseRelease(other, Qt::LeftButton);
}

// While the menu shows, the selection may change: a change that keeps what the menu offers
// leaves it open and its actions take the selection as it stands; one that changes the
// offer opens the menu again with the new items.
TEST(TextField, TextMenuFollowsTheSelection) {
  FocusedField f(QStringLiteral("hello world"));
  auto& [frames, window, field] = f;
  QGuiApplication::clipboard()->clear();
  field->editor()->setSelection(0, 5);
  QTest::keyClick(field->editor(), Qt::Key_F10, Qt::ShiftModifier);
  frames.clock.advance(std::chrono::milliseconds(400));
  const QPointer<AnchoredPopup> first = field->contextMenu();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(menuLabels(first), (QStringList{"Cut", "Copy", "Select all"}));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(field->contextMenu(), first.data());
  EXPECT_FALSE(first->isClosing());
  static_cast<PopupMenu*>(first->content())->state().levels().front().entries->at(1).onTap();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello ")) << "the selection as it stands";

  // All selected: no more select all, so the menu opens again without it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_NE(field->contextMenu(), nullptr);
  EXPECT_NE(field->contextMenu(), first.data());
  EXPECT_TRUE(first.isNull() || first->isClosing());
  EXPECT_EQ(menuLabels(field->contextMenu()), (QStringList{"Cut", "Copy", "Paste"}));
  EXPECT_EQ(QApplication::focusWidget(), field->editor());
}

// The kit's popup menu of the text actions, each with its glyph; a picked row acts on the text.
TEST(TextField, MenuKeyOpensTheKitTextMenu) {
  FocusedField f(QStringLiteral("hello"));
  auto& [frames, window, field] = f;
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted "));
  field->editor()->setSelection(0, 5);

  QTest::keyClick(field->editor(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_NE(field->contextMenu(), nullptr);
  frames.clock.advance(std::chrono::milliseconds(400));
  auto* menu = static_cast<PopupMenu*>(field->contextMenu()->content());
  ASSERT_NE(menu->state().levels().front().entries, nullptr);
  const std::vector<PopupMenuItem>& entries = *menu->state().levels().front().entries;
  QStringList labels;
  for (const PopupMenuItem& entry : entries) {
    labels << entry.label;
    EXPECT_NE(entry.icon, nullptr) << entry.label.toStdString();
  }
  // All is selected already: no select all.
  EXPECT_EQ(labels, (QStringList{"Cut", "Copy", "Paste"}));
  EXPECT_EQ(entries[0].icon, textMenuGlyph(TextMenuAction::cut).get());

  // Picking Cut takes the text to the clipboard and closes the menu.
  entries[0].onTap();
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
  field->contextMenu()->dismiss();
  frames.clock.advance(std::chrono::milliseconds(400));
  test::settle();

  // A collapsed caret in text: paste and select all.
  field->setText(QStringLiteral("abc"));
  field->editor()->setCursorPosition(1);
  field->openContextMenu(field->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(field->contextMenu(), nullptr);
  frames.clock.advance(std::chrono::milliseconds(400));
  menu = static_cast<PopupMenu*>(field->contextMenu()->content());
  labels.clear();
  for (const PopupMenuItem& entry : *menu->state().levels().front().entries) labels << entry.label;
  EXPECT_EQ(labels, (QStringList{"Paste", "Select all"}));
  menu->state().levels().front().entries->back().onTap();
  EXPECT_EQ(field->editor()->selectedText(), QStringLiteral("abc"));
}

}  // namespace fields_test
}  // namespace brisel
