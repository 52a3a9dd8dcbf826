#include "brisel_ui/text/text_field.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {
namespace fields_test {

// Types `text` at the end of the field's text, in whichever editor it uses.
void typeAtEnd(TextField* field, const QString& text) {
  field->input()->setFocus();
  if (QPlainTextEdit* lines = field->linesEditor()) lines->moveCursor(QTextCursor::End);
  else field->editor()->end(false);
  QTest::keyClicks(field->input(), text);
}

// The outline's colour halfway down the field's left edge.
QColor outlineColor(TextField& field) {
  QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  field.render(&image);
  return image.pixelColor(0, field.height() / 2);
}

const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

TEST(TextField, CountsWhatTheUserSees) {
  EXPECT_EQ(graphemeCount(kFamily), 1);
  EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301a")), 2);
  EXPECT_EQ(graphemeCount(QString()), 0);
  EXPECT_EQ(leadingGraphemes(kFamily + QStringLiteral("ab"), 2), kFamily + QStringLiteral("a"));

  TextField field;
  field.setDecoration(InputDecoration{});
  field.setMaxLength(20);
  field.setText(kFamily + QStringLiteral("e\u0301"));
  EXPECT_EQ(field.effectiveDecoration().counterText, QStringLiteral("2/20"));
}

TEST(TextField, CounterPastTheLimitPutsTheFieldInError) {
  TextField field;
  field.setDecoration(InputDecoration{});
  field.setMaxLength(20);
  field.setText(QString(7, QLatin1Char('a')));
  InputDecoration d = field.effectiveDecoration();
  EXPECT_EQ(d.counterText, QStringLiteral("7/20"));
  EXPECT_FALSE(d.errorText);
  EXPECT_FALSE(field.hasError());

  // Text set by the program may pass the limit: the counter turns red and the field is in
  // error without an error line.
  field.setText(QString(21, QLatin1Char('a')));
  d = field.effectiveDecoration();
  EXPECT_EQ(d.counterText, QStringLiteral("21/20"));
  EXPECT_EQ(d.errorText, QString());
  EXPECT_EQ(d.counterColor, field.colorScheme().error);
  EXPECT_TRUE(field.hasIntrinsicError());

  // Zero counts without a limit; a counter text of the decoration's own wins.
  field.setMaxLength(0);
  EXPECT_EQ(field.effectiveDecoration().counterText, QStringLiteral("21"));
  EXPECT_FALSE(field.hasError());
  field.setMaxLength(20);
  field.setDecoration(InputDecoration{.counterText = QString()});
  EXPECT_EQ(field.effectiveDecoration().counterText, QString());
}

TEST(TextField, TypingStopsAtTheLimit) {
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  field->setMaxLength(3);
  QStringList changes;
  field->setOnChanged([&](const QString& text) { changes << text; });
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  field->setFocus();
  QTest::keyClicks(field->editor(), QStringLiteral("abcd"));
  EXPECT_EQ(field->text(), QStringLiteral("abc"));
  EXPECT_EQ(changes.last(), QStringLiteral("abc"));
}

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

// Replaced buttons go away on a later turn.
QWidget* shownButton(QWidget& window, const char* key) {
  for (auto* button : window.findChildren<QWidget*>(QString::fromLatin1(key)))
    if (button->isVisibleTo(&window)) return button;
  return nullptr;
}

TEST(SecretTextFormField, ToggleShowsAndHidesTheText) {
  QWidget window;
  auto* field = new SecretTextFormField(&window);
  field->setFormDecoration(InputDecoration{.hintText = QStringLiteral("Password")});
  field->setText(QStringLiteral("hunter2"));
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());

  EXPECT_TRUE(field->isObscured());
  EXPECT_EQ(field->editor()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(field->editor()->inputMethodHints() & Qt::ImhSensitiveData);
  auto* show = shownButton(window, "showPassword");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->toolTip(), QStringLiteral("Show password"));

  QTest::mouseClick(show, Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(field->isObscured());
  EXPECT_EQ(field->editor()->echoMode(), QLineEdit::Normal);
  auto* hide = shownButton(window, "hidePassword");
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(hide->toolTip(), QStringLiteral("Hide password"));

  // The text is in no name or tooltip of the field, shown or not.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    EXPECT_FALSE(w->accessibleName().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(w->toolTip().contains(QStringLiteral("hunter2")));
  }
  QTest::mouseClick(hide, Qt::LeftButton);
  EXPECT_TRUE(field->isObscured());
  EXPECT_EQ(field->text(), QStringLiteral("hunter2"));
}

// Hidden, a secret is one line; shown, it wraps over as many lines as it needs and the field
// grows; hidden again it is one line with the same text.
TEST(SecretTextFormField, GrowsWhenShown) {
  QWidget window;
  auto* field = new SecretTextFormField(&window);
  field->setFormDecoration(InputDecoration{.hintText = QStringLiteral("Key")});
  const QString key = QStringLiteral("AGE-SECRET-KEY-1QYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQSZQGPQYQ");
  field->setText(key);
  test::showOffscreen(window);
  field->setGeometry(0, 0, 260, field->sizeHint().height());
  const int hiddenHeight = field->heightForWidth(260);
  EXPECT_FALSE(field->isMultiLine());
  EXPECT_EQ(field->shownLines(), 1);

  field->toggleObscured();
  EXPECT_TRUE(field->isMultiLine());
  EXPECT_GT(field->shownLines(), 1);
  EXPECT_GT(field->heightForWidth(260), hiddenHeight);
  EXPECT_EQ(field->text(), key);
  EXPECT_TRUE(field->linesEditor()->inputMethodHints() & Qt::ImhSensitiveData);

  field->toggleObscured();
  EXPECT_FALSE(field->isMultiLine());
  EXPECT_EQ(field->editor()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->text(), key);
  EXPECT_EQ(field->heightForWidth(260), hiddenHeight);
}

// A field of several lines grows with its text between its least and most lines, and Return
// submits unless it asks for line breaks; the limit on typing holds there too.
TEST(TextField, MultiLineGrowsBetweenItsLimits) {
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{.hintText = QStringLiteral("Rules")});
  field->setMinLines(2);
  field->setMaxLines(4);
  test::showOffscreen(window);
  field->setGeometry(0, 0, 240, field->heightForWidth(240));
  ASSERT_TRUE(field->isMultiLine());
  EXPECT_EQ(field->shownLines(), 2) << "at least two lines even when empty";
  const int twoLines = field->heightForWidth(240);

  struct Case {
    int words;
    int lines;
  };
  // Each case's text is that many words; the field never shows more than four lines.
  for (const Case c : {Case{1, 2}, Case{12, 3}, Case{60, 4}}) {
    QStringList words;
    for (int i = 0; i < c.words; ++i) words << QStringLiteral("word");
    field->setText(words.join(QLatin1Char(' ')));
    EXPECT_EQ(field->shownLines(), c.lines) << c.words;
    // A bar only once the text takes more than the most lines.
    EXPECT_EQ(field->linesEditor()->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded, c.words == 60) << c.words;
  }
  EXPECT_GT(field->heightForWidth(240), twoLines);
  // The lines follow the width.
  EXPECT_LT(field->heightForWidth(2000), field->heightForWidth(240));

  QStringList submitted;
  field->setOnSubmitted([&](const QString& text) { submitted << text; });
  field->setText(QStringLiteral("a"));
  typeAtEnd(field, QStringLiteral("b"));
  QTest::keyClick(field->input(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{QStringLiteral("ab")});
  EXPECT_EQ(field->text(), QStringLiteral("ab"));
  field->setNewlineOnReturn(true);
  QTest::keyClick(field->input(), Qt::Key_Return);
  EXPECT_EQ(field->text(), QStringLiteral("ab\n"));
  EXPECT_EQ(submitted.size(), 1);

  // Typing past the limit keeps the first characters, as one line does.
  field->setMaxLength(4);
  typeAtEnd(field, QStringLiteral("cdef"));
  EXPECT_EQ(field->text(), QStringLiteral("ab\ncd").left(4));

  // Back to one line: the line editor takes the text.
  field->setMaxLines(1);
  EXPECT_FALSE(field->isMultiLine());
  EXPECT_EQ(field->linesEditor(), nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("ab\nc"));
}

TEST(InputDialog, ResetAndCancel) {
  const auto open = [](InputDialog::Options options, std::optional<std::optional<QString>>& result) {
    auto* dialog = new InputDialog(std::move(options));
    dialog->setOnClosed([&result](std::optional<QString> r) { result = std::move(r); });
    return dialog;
  };
  const auto visible = [](InputDialog& d, const char* key) {
    return !d.findChild<QWidget*>(QString::fromLatin1(key))->isHidden();
  };
  const TextFormField::Validator digits = [](const QString& v) -> std::optional<QString> {
    for (QChar c : v)
      if (!c.isDigit()) return QStringLiteral("Digits only");
    return std::nullopt;
  };

  // Cancel while the text equals the reset value, Reset once it differs; Reset returns the
  // reset value even over invalid text.
  std::optional<std::optional<QString>> result;
  std::unique_ptr<InputDialog> dialog(
      open({.title = QStringLiteral("Port"), .value = QStringLiteral("80"), .resetValue = QStringLiteral("80"),
            .validator = digits},
           result));
  EXPECT_TRUE(visible(*dialog, "cancel"));
  EXPECT_FALSE(visible(*dialog, "reset"));
  typeAtEnd(dialog->field(), QStringLiteral("x"));
  EXPECT_FALSE(visible(*dialog, "cancel"));
  EXPECT_TRUE(visible(*dialog, "reset"));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Digits only"));
  dialog->confirm();
  EXPECT_FALSE(result);
  dialog->resetToDefault();
  EXPECT_EQ(result, std::optional<QString>(QStringLiteral("80")));

  // Cancel ends without a value; without a reset value Reset does nothing.
  result.reset();
  dialog.reset(open({.title = QStringLiteral("Name"), .value = QStringLiteral("a")}, result));
  dialog->resetToDefault();
  EXPECT_FALSE(result);
  dialog->cancel();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);

  // The input action submits like Submit.
  result.reset();
  dialog.reset(open({.title = QStringLiteral("Name"), .value = QStringLiteral("abc")}, result));
  QTest::keyClick(dialog->field()->input(), Qt::Key_Return);
  EXPECT_EQ(result, std::optional<QString>(QStringLiteral("abc")));
}

TEST(SearchField, ClearEmptiesTheFieldAndReportsOnce) {
  QWidget window;
  auto* field = new SearchField({}, &window);
  QStringList changes;
  field->setOnChanged([&](const QString& text) { changes << text; });
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, 44);
  EXPECT_EQ(field->decoration()->contentPadding, QMarginsF(0, 0, 12, 0));
  EXPECT_EQ(field->decoration()->hintText, QStringLiteral("Search"));
  EXPECT_EQ(shownButton(window, "clearSearch"), nullptr);

  field->setFocus();
  QTest::keyClicks(field->editor(), QStringLiteral("ab"));
  EXPECT_EQ(field->decoration()->contentPadding, QMarginsF());
  auto* clear = shownButton(window, "clearSearch");
  ASSERT_NE(clear, nullptr);
  changes.clear();
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(field->editor()->cursorPosition(), 0);
  EXPECT_EQ(changes, QStringList{QString()});
  EXPECT_EQ(shownButton(window, "clearSearch"), nullptr);

  // A long paste keeps the first 256 characters.
  QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('q')));
  field->editor()->paste();
  EXPECT_EQ(field->text().size(), SearchField::kMaxLength);
}

TEST(ContextMenuRegion, MenuKeyAndShiftF10OpenTheMenu) {
  struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  const KeyCase cases[] = {{"menuKey", Qt::Key_Menu, {}, true},
                           {"shiftF10", Qt::Key_F10, Qt::ShiftModifier, true},
                           {"f10", Qt::Key_F10, {}, false}};
  for (const KeyCase& c : cases) {
    test::ManualFrames frames;
    QWidget window;
    auto* region = new ContextMenuRegion(&window);
    auto* button = new QPushButton(QStringLiteral("row"));
    region->setChild(button);
    region->setEntries({{.label = QStringLiteral("Delete"), .onTap = [] {}}});
    test::showOffscreen(window);
    region->setGeometry(0, 0, 200, 40);
    button->setFocus();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(region->menu() != nullptr, c.opens) << c.name;
    region->hideMenu();
  }
}

TEST(ContextMenuRegion, OffersNothingWithoutEntriesOrWhileSorting) {
  test::ManualFrames frames;
  QWidget window;
  auto* sorting = new SortModeScope(&window, false);
  auto* region = new ContextMenuRegion(&window);
  auto* button = new QPushButton(QStringLiteral("row"));
  region->setChild(button);
  test::showOffscreen(window);
  region->setGeometry(0, 0, 200, 40);
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Menu);
  EXPECT_EQ(region->menu(), nullptr);

  region->setEntries({{.label = QStringLiteral("Delete"), .onTap = [] {}}});
  QTest::keyClick(button, Qt::Key_Menu);
  ASSERT_NE(region->menu(), nullptr);
  // Sort mode closes an open menu.
  QPointer<AnchoredPopup> open = region->menu();
  sorting->setValue(true);
  test::settle();
  EXPECT_EQ(region->menu(), nullptr);
  EXPECT_TRUE(open.isNull() || open->isClosing());
  EXPECT_FALSE(region->isMenuEnabled());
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

// The hint wraps up to its line limit (the decoration's, else the field's) and elides the last
// line when more would follow; the field grows to hold it.
TEST(TextField, HintWrapsUpToItsLineLimit) {
  const QString hint = QStringLiteral("A long hint that explains at some length what belongs in this field and why");
  struct Case {
    std::optional<int> hintMaxLines;
    std::optional<int> maxLines;
    int lines;
    bool elided;
  };
  const Case cases[] = {
      {1, 1, 1, true},
      {2, 1, 2, true},
      {3, 1, 3, true},
      {std::nullopt, 1, 1, true},   // the field's own limit
      {std::nullopt, 2, 2, true},
      {std::nullopt, std::nullopt, 0, false},  // no limit: every line it needs
      {10, 1, 0, false},
  };
  int allLines = 0;
  std::optional<int> heightAtOne;
  for (const Case& c : cases) {
    TextField field;
    field.setMaxLines(c.maxLines);
    field.setDecoration(InputDecoration{.hintText = hint, .hintMaxLines = c.hintMaxLines});
    EXPECT_EQ(field.hintMaxLines(), c.hintMaxLines ? c.hintMaxLines : c.maxLines);
    const QStringList lines = field.hintLines(140);
    if (c.lines > 0) {
      EXPECT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
    } else {
      EXPECT_GT(lines.size(), 3) << lines.join('|').toStdString();
      if (allLines) {
        EXPECT_EQ(lines.size(), allLines);
      }
      allLines = int(lines.size());
    }
    EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.join(' ').startsWith(QStringLiteral("A long hint")));
    if (c.maxLines == 1) {
      // One line of input under a taller hint: the box holds the hint.
      const int height = field.heightForWidth(140 + 24 + 4);
      if (c.hintMaxLines == 1) {
        heightAtOne = height;
      } else if (heightAtOne && c.hintMaxLines) {
        EXPECT_GT(height, *heightAtOne) << *c.hintMaxLines;
      }
      EXPECT_EQ(field.hasHeightForWidth(), field.hintMaxLines() != 1);
    }
  }
  // A short hint takes one line whatever the limit, uncut.
  TextField field;
  field.setDecoration(InputDecoration{.hintText = QStringLiteral("Port"), .hintMaxLines = 3});
  EXPECT_EQ(field.hintLines(140), QStringList{QStringLiteral("Port")});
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

namespace brisel {
namespace fields_test {

TEST(TextField, BorderMovesToTheFocusedLookOnTheFrameClock) {
  test::ManualFrames frames;
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  const auto side = [&] { return outlineColor(*field); };
  const QColor rest = side();
  field->setFocusedLook(true);
  EXPECT_EQ(side(), rest) << "starts from the resting border";
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_NE(side(), rest);

  // A new error line fades in; one already shown stays.
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Required")});
  EXPECT_EQ(field->errorLineOpacity(), 0);
  frames.clock.advance(std::chrono::milliseconds(80));
  EXPECT_GT(field->errorLineOpacity(), 0);
  EXPECT_LT(field->errorLineOpacity(), 1);
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(field->errorLineOpacity(), 1);
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Still required")});
  EXPECT_EQ(field->errorLineOpacity(), 1);
}

// The hint fades out over 20 ms as text arrives and the prefix and suffix fade in over 167 ms;
// under reduced motion both jump.
TEST(TextField, HintAndAffixesFadeOnTheFrameClock) {
  for (const bool reduced : {false, true}) {
    test::ManualFrames frames;
    frames.frames.setReducedMotion(reduced);
    QWidget window;
    auto* field = new TextField(&window);
    field->setDecoration(InputDecoration{.hintText = QStringLiteral("Port"), .prefixText = QStringLiteral("tcp://")});
    test::showOffscreen(window);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    EXPECT_EQ(field->hintOpacity(), 1);
    EXPECT_EQ(field->affixOpacity(), 0);

    typeAtEnd(field, QStringLiteral("7"));
    if (!reduced) {
      EXPECT_EQ(field->hintOpacity(), 1) << "starts from where it stood";
      frames.clock.advance(std::chrono::milliseconds(16));
      EXPECT_GT(field->affixOpacity(), 0);
      EXPECT_LT(field->affixOpacity(), 1);
      frames.clock.advance(std::chrono::milliseconds(48));
      EXPECT_EQ(field->hintOpacity(), 0);
      EXPECT_LT(field->affixOpacity(), 1) << "the affixes take longer";
      frames.clock.advance(std::chrono::milliseconds(200));
    } else {
      frames.clock.advance(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(field->hintOpacity(), 0) << reduced;
    EXPECT_EQ(field->affixOpacity(), 1) << reduced;
  }
}

// A new theme's border colours fade in over 167 ms from the old ones; under reduced motion at
// once.
TEST(TextField, BorderFadesToANewTheme) {
  for (const bool reduced : {false, true}) {
    test::ManualFrames frames;
    frames.frames.setReducedMotion(reduced);
    QWidget window;
    auto* theme = new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
    auto* field = new TextField(&window);
    field->setDecoration(InputDecoration{});
    test::showOffscreen(window);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    const auto side = [&] { return outlineColor(*field); };
    const QColor light = side();
    theme->setValue(ThemeData::create({.brightness = Brightness::dark}));
    test::settle();
    if (!reduced) {
      EXPECT_EQ(side(), light) << "starts from the old colours";
      frames.clock.advance(std::chrono::milliseconds(64));
      const QColor between = side();
      EXPECT_NE(between, light);
      frames.clock.advance(std::chrono::milliseconds(200));
      EXPECT_NE(side(), between);
    }
    frames.clock.advance(std::chrono::milliseconds(16));
    const QColor dark = side();
    EXPECT_NE(dark, light) << reduced;
    frames.clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(side(), dark) << reduced;
  }
}

// The kit's caret: primary, and the error colour while the field is in error, also past its
// character limit.
TEST(TextField, CaretTakesTheErrorColour) {
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  field->setMaxLength(3);
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  EXPECT_EQ(field->caretColor(), field->colorScheme().primary);
  field->setText(QStringLiteral("abcd"));
  EXPECT_EQ(field->caretColor(), field->colorScheme().error);
  field->setText(QStringLiteral("ab"));
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Taken")});
  EXPECT_EQ(field->caretColor(), field->colorScheme().error);

  // Drawn in that colour, 2 px wide, in the line editor and in the multi-line one.
  for (const bool multi : {false, true}) {
    field->setMaxLines(multi ? std::nullopt : std::optional(1));
    field->setFocusedLook(true);
    field->input()->setFocus();
    QImage image(field->input()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    field->input()->render(&image);
    int caretColumns = 0;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, image.height() / 2) == field->colorScheme().error.toQColor()) ++caretColumns;
    EXPECT_EQ(caretColumns, 2) << multi;
  }
}

}  // namespace fields_test
}  // namespace brisel

namespace brisel {
namespace fields_test {

// Selectable text never scrolls or zooms itself: the wheel, with or without Ctrl, is left
// unaccepted (so it goes on to the view around it) and the text keeps its size.
TEST(SelectableText, LeavesTheWheelToTheViewAroundIt) {
  QWidget window;
  auto* text = new SelectableText(QStringLiteral("word ").repeated(20), AppTextStyle::body, &window);
  test::showOffscreen(window);
  text->setGeometry(0, 0, 200, text->heightForWidth(200));
  const int fontSize = text->input()->font().pixelSize();
  QWidget* viewport = text->linesEditor()->viewport();
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    const QPointF at(10, 10);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_FALSE(wheel.isAccepted()) << int(modifiers);
    EXPECT_EQ(text->linesEditor()->verticalScrollBar()->value(), 0) << int(modifiers);
    EXPECT_EQ(text->input()->font().pixelSize(), fontSize) << int(modifiers);
  }
}

// Selects `length` characters from `start` in the field's multi-line editor.
void selectLines(TextField* field, int start, int length) {
  QTextCursor cursor = field->linesEditor()->textCursor();
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  field->linesEditor()->setTextCursor(cursor);
}

TEST(SelectableText, KeepsTheSelectionForTheSameTextAndSkipsTab) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  auto* text = new SelectableText(QStringLiteral("copy me"), AppTextStyle::body, &window);
  test::showOffscreen(window);
  text->setGeometry(0, 40, 300, text->sizeHint().height());
  ASSERT_NE(text->linesEditor(), nullptr);
  EXPECT_TRUE(text->linesEditor()->isReadOnly());
  EXPECT_EQ(text->input()->focusPolicy(), Qt::ClickFocus);
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_FALSE(text->input()->hasFocus());

  selectLines(text, 0, 4);
  text->setText(QStringLiteral("copy me"));
  EXPECT_EQ(text->selectedText(), QStringLiteral("copy"));
  text->setText(QStringLiteral("other"));
  EXPECT_EQ(text->selectedText(), QString());
}

// No line limit: the text wraps over as many lines as it needs, all of them shown, and a
// selection across lines copies with its line breaks, by key and by the menu.
TEST(SelectableText, WrapsOverEveryLineAndCopiesAcrossThem) {
  test::ManualFrames frames;
  QWidget window;
  const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  auto* text = new SelectableText(words + QStringLiteral("\nlast line"), AppTextStyle::body, &window);
  test::showOffscreen(window);
  const int oneLine = SelectableText(QStringLiteral("x")).heightForWidth(120);
  text->setGeometry(0, 0, 120, text->heightForWidth(120));
  EXPECT_GE(text->shownLines(), 4);
  EXPECT_GE(text->height(), oneLine * 3) << "every line shown, none scrolled away";
  EXPECT_EQ(text->linesEditor()->verticalScrollBar()->maximum(), 0);
  // Narrower, it takes more lines; wider, fewer.
  EXPECT_GT(text->heightForWidth(80), text->heightForWidth(120));
  EXPECT_LT(text->heightForWidth(1000), text->heightForWidth(120));

  text->input()->setFocus();
  const int from = int(words.indexOf(QStringLiteral("twelve")));
  selectLines(text, from, 11);
  EXPECT_EQ(text->selectedText(), QStringLiteral("twelve\nlast"));
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(text->input(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("twelve\nlast"));
  // The keyboard extends the selection; the text stays as it was.
  QTest::keyClick(text->input(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(text->selectedText(), QStringLiteral("twelve\nlast "));
  QTest::keyClicks(text->input(), QStringLiteral("x"));
  EXPECT_EQ(text->text(), words + QStringLiteral("\nlast line"));

  // The menu of read-only text copies and selects all, never cuts or pastes.
  QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
  text->openContextMenu(text->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(text->contextMenu(), nullptr);
  frames.clock.advance(std::chrono::milliseconds(400));
  auto* menu = static_cast<PopupMenu*>(text->contextMenu()->content());
  const std::vector<PopupMenuItem>& entries = *menu->state().levels().front().entries;
  QStringList labels;
  for (const PopupMenuItem& entry : entries) labels << entry.label;
  EXPECT_EQ(labels, (QStringList{"Copy", "Select all"}));
  entries.front().onTap();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("twelve\nlast "));
}

}  // namespace fields_test
}  // namespace brisel

#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace fields_test {

// The dialog in both brightnesses, in its route: a port with its reset value changed to
// invalid text.
TEST(InputDialog, MatchesItsPictures) {
  for (const bool dark : {false, true}) {
    test::ManualFrames frames;
    QWidget page;
    new Theme(&page, ThemeData::create({.brightness = dark ? Brightness::dark : Brightness::light,
                                        .fontFamily = gallery::kScreenshotFontFamily}));
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(420, 300);
    page.show();
    test::settle();
    InputDialog* dialog = showInputDialog(
        &page,
        {.title = QStringLiteral("Mixed port"),
         .value = QStringLiteral("7890"),
         .suffixText = QStringLiteral("TCP"),
         .labelText = QStringLiteral("Port"),
         .resetValue = QStringLiteral("7890"),
         .validator = [](const QString& v) -> std::optional<QString> {
           bool ok = false;
           const int port = v.toInt(&ok);
           if (!ok || port < 1 || port > 65535) return QStringLiteral("Between 1 and 65535");
           return std::nullopt;
         }},
        {}, &frames.frames);
    frames.clock.advance(std::chrono::milliseconds(600));
    test::settle();
    typeAtEnd(dialog->field(), QStringLiteral("0x"));
    dialog->field()->input()->clearFocus();
    test::settle();
    frames.clock.advance(std::chrono::milliseconds(200));
    const QString reference =
        QStringLiteral(BRISEL_UI_TEST_DATA "/input_dialog_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const screenshot::Verdict verdict = screenshot::checkAgainstReference(screenshot::renderWidget(page, page.size()), reference);
    EXPECT_TRUE(verdict.matches) << verdict.message.toStdString();
  }
}

// A long value wraps in the dialog's field, and the card grows to show it.
TEST(InputDialog, LongValuesWrapAndTheCardGrows) {
  test::ManualFrames frames;
  QWidget window;
  test::showOffscreen(window, {500, 500});
  InputDialog* dialog = showInputDialog(&window, {.title = QStringLiteral("URL"), .value = QStringLiteral("https://")}, {},
                                        &frames.frames);
  frames.clock.advance(std::chrono::milliseconds(600));
  test::settle();
  const double card = dialog->surfaceRect().height();
  ASSERT_TRUE(dialog->field()->isMultiLine());
  typeAtEnd(dialog->field(), QStringLiteral("example.com/subscriptions/") + QString(60, QLatin1Char('q')));
  test::settle();
  EXPECT_GT(dialog->field()->shownLines(), 1);
  EXPECT_GT(dialog->surfaceRect().height(), card);
  EXPECT_GE(dialog->field()->height(), dialog->field()->heightForWidth(dialog->field()->width()));
}

// Shown in the alert route, the dialog tells its result once the route has closed: the text on
// Submit or Return, nothing on Cancel, Escape or a press on the veil.
TEST(InputDialog, TellsItsResultThroughTheRoute) {
  enum class Close { submit, enter, cancel, escape, veil, reset };
  struct Case {
    const char* name;
    Close close;
    std::optional<QString> result;
  };
  const Case cases[] = {{"submit", Close::submit, QStringLiteral("abc")},
                        {"enter", Close::enter, QStringLiteral("abc")},
                        {"cancel", Close::cancel, std::nullopt},
                        {"escape", Close::escape, std::nullopt},
                        {"veil", Close::veil, std::nullopt},
                        {"reset", Close::reset, QStringLiteral("def")}};
  for (const Case& c : cases) {
    test::ManualFrames frames;
    QWidget window;
    test::showOffscreen(window, {500, 400});
    int told = 0;
    std::optional<QString> result = QStringLiteral("untold");
    QPointer<InputDialog> dialog = showInputDialog(
        &window, {.title = QStringLiteral("Name"), .value = QStringLiteral("abc"), .resetValue = QStringLiteral("def"), .autofocus = true},
        [&](std::optional<QString> r) {
          ++told;
          result = std::move(r);
        },
        &frames.frames);
    frames.clock.advance(std::chrono::milliseconds(600));
    test::settle();
    ASSERT_TRUE(dialog->field()->input()->hasFocus()) << c.name;
    EXPECT_EQ(dialog->field()->selectedText(), QStringLiteral("abc")) << c.name;
    switch (c.close) {
      case Close::submit: dialog->confirm(); break;
      case Close::enter: QTest::keyClick(dialog->field()->input(), Qt::Key_Return); break;
      case Close::cancel: QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("cancel")), Qt::LeftButton); break;
      case Close::escape: QTest::keyClick(dialog->field()->input(), Qt::Key_Escape); break;
      case Close::veil: QTest::mouseClick(dialog->route(), Qt::LeftButton, {}, QPoint(2, 2)); break;
      case Close::reset: dialog->resetToDefault(); break;
    }
    EXPECT_EQ(told, 0) << c.name << ": told after the route has closed";
    frames.clock.advance(std::chrono::milliseconds(600));
    test::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(told, 1) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_TRUE(dialog.isNull()) << c.name;
  }
}

}  // namespace fields_test
}  // namespace brisel
