#include "brisel_ui/text/text_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <ranges>
#include <tuple>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "brisel_ui/core/ui_localizations.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/tests/text/text_field_test_support.h"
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

// A focused field of one line or of up to three, shown in `window`.
TextField* focusedField(QWidget& window, bool multiLine, std::optional<int> maxLength = std::nullopt) {
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  if (multiLine) field->setMaxLines(3);
  field->setMaxLength(maxLength);
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->heightForWidth(300));
  field->setFocus();
  return field;
}

// The counter keeps up with every keystroke in a long text, whatever the edit joins or
// splits: a combining mark joins the letter before it, a backspace splits them again, the two
// halves of a flag pair up, a selection typed over goes as one.
TEST(TextField, CounterKeepsUpWithEveryKeystroke) {
  struct Step {
    const char* name;
    std::function<void(QWidget* input)> keys;
  };
  // One key a character as a keyboard sends it, whatever its script.
  const auto type = [](QWidget* input, const QString& text) {
    for (const QString& character : text.toUcs4() | std::views::transform([](char32_t c) {
                                       return QString::fromUcs4(&c, 1);
                                     }))
      QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, character, Qt::NoModifier);
  };
  const auto left = [](QWidget* input, int times, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int i = 0; i < times; ++i) QTest::keyClick(input, Qt::Key_Left, modifiers);
  };
  const Step steps[] = {
      {"letters", [&](QWidget* input) { type(input, QStringLiteral("ab")); }},
      {"mark joins", [&](QWidget* input) { type(input, QStringLiteral("\u0301")); }},
      {"backspace splits", [](QWidget* input) { QTest::keyClick(input, Qt::Key_Backspace); }},
      {"flag", [&](QWidget* input) { type(input, QStringLiteral("\U0001F1EB\U0001F1F7")); }},
      {"half a flag", [](QWidget* input) { QTest::keyClick(input, Qt::Key_Backspace); }},
      {"inside the text", [&](QWidget* input) {
         left(input, 40);
         type(input, QStringLiteral("e\u0301q"));
       }},
      {"over a selection", [&](QWidget* input) {
         left(input, 12, Qt::ShiftModifier);
         type(input, QStringLiteral("z"));
       }},
      {"family", [&](QWidget* input) { type(input, kFamily); }},
  };
  for (const bool multiLine : {false, true}) {
    QWidget window;
    TextField* field = focusedField(window, multiLine, 1000);
    field->setText(QString(300, QLatin1Char('x')) + kFamily + QStringLiteral("e\u0301") + QString(200, QLatin1Char('y')));
    typeAtEnd(field, QString());
    EXPECT_EQ(field->currentLength(), 502);
    for (const Step& step : steps) {
      step.keys(field->input());
      EXPECT_EQ(field->currentLength(), graphemeCount(field->text())) << step.name << " multiLine " << multiLine;
    }
  }
}

// Past the limit the edit is cut back, but what was typed before stays undoable: one line
// and several alike, for typing at the limit and for a paste that only partly fits.
TEST(TextField, TheLimitKeepsTheUndoHistory) {
  for (const bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "several lines" : "one line");
    QWidget window;
    TextField* field = focusedField(window, multiLine, 3);
    ASSERT_EQ(field->isMultiLine(), multiLine);

    QTest::keyClicks(field->input(), QStringLiteral("abcd"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    QTest::keyClick(field->input(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(field->text().size() < 3 && QStringLiteral("abc").startsWith(field->text())) << field->text().toStdString();

    field->setText(QStringLiteral("a"));
    QTest::keyClick(field->input(), Qt::Key_End, multiLine ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::clipboard()->setText(QStringLiteral("xyz"));
    QTest::keyClick(field->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("axy"));
    QTest::keyClick(field->input(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text().left(1), QStringLiteral("a"));
    EXPECT_NE(field->text(), QStringLiteral("axy"));
  }
}

// An input method's preedit is not text yet: only what it commits reaches onChanged.
TEST(TextField, ReportsOnlyWhatTheInputMethodCommits) {
  for (const bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "several lines" : "one line");
    QWidget window;
    TextField* field = focusedField(window, multiLine);
    QStringList changes;
    field->setOnChanged([&](const QString& text) { changes << text; });
    for (const QString& preedit : {QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("nih")}) {
      QInputMethodEvent compose(preedit, {});
      QApplication::sendEvent(field->input(), &compose);
    }
    EXPECT_TRUE(changes.isEmpty()) << changes.join(QLatin1Char('|')).toStdString();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u4f60"));
    QApplication::sendEvent(field->input(), &commit);
    EXPECT_EQ(changes, QStringList{QStringLiteral("\u4f60")});
    EXPECT_EQ(field->text(), QStringLiteral("\u4f60"));
  }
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

// The formats drawn over the text of a block: (start, length, weight, colour).
std::vector<std::tuple<int, int, int, QColor>> shownFormats(SelectableText* text, int block = 0) {
  std::vector<std::tuple<int, int, int, QColor>> formats;
  const QTextLayout* layout = text->linesEditor()->document()->findBlockByNumber(block).layout();
  for (const QTextLayout::FormatRange& range : layout->formats())
    formats.emplace_back(range.start, range.length, range.format.fontWeight(),
                         range.format.hasProperty(QTextFormat::ForegroundBrush) ? range.format.foreground().color()
                                                                                 : QColor());
  return formats;
}

// A span shows its plain text with each piece in its style over lines; a restyled span keeps
// the selection, a new text drops it and is drawn plain.
TEST(SelectableText, ShowsASpansPiecesInTheirStylesAndKeepsTheSelectionWhenOnlyTheyChange) {
  QWidget window;
  TextStyle bold;
  bold.fontSize = 17;
  bold.fontWeight = 700;
  TextStyle red = bold;
  red.color = Color(0xffd00000);
  const auto spanOf = [](const TextStyle& style) {
    return TextSpan{.children = {{.text = QStringLiteral("Delete ")},
                                 {.text = QStringLiteral("Home\nand"), .style = style},
                                 {.text = QStringLiteral(" more")}}};
  };
  auto* text = new SelectableText(spanOf(bold), AppTextStyle::body, &window);
  int edits = 0;
  text->setOnChanged([&](const QString&) { ++edits; });
  test::showOffscreen(window);
  text->setGeometry(0, 0, 300, text->heightForWidth(300));
  EXPECT_EQ(text->text(), QStringLiteral("Delete Home\nand more"));
  EXPECT_EQ(shownFormats(text, 0), (std::vector<std::tuple<int, int, int, QColor>>{{7, 4, 700, QColor()}}));
  EXPECT_EQ(shownFormats(text, 1), (std::vector<std::tuple<int, int, int, QColor>>{{0, 3, 700, QColor()}}));

  selectLines(text, 0, 6);
  text->setTextSpan(spanOf(red));
  EXPECT_EQ(text->selectedText(), QStringLiteral("Delete")) << "the same text keeps the selection";
  EXPECT_EQ(shownFormats(text, 0), (std::vector<std::tuple<int, int, int, QColor>>{{7, 4, 700, QColor(0xd0, 0, 0)}}));
  EXPECT_EQ(text->textSpan(), spanOf(red));

  text->setText(QStringLiteral("Plain words now"));
  EXPECT_EQ(text->selectedText(), QString());
  EXPECT_TRUE(shownFormats(text, 0).empty());
  EXPECT_EQ(edits, 0) << "showing a span is no edit";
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
