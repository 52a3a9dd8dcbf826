// A text field holding a long text: its line editor drops shaping once the text is long and
// needs none, takes it up again for any character that does, and edits, undoes, counts and
// limits as at any length.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/text/text_field.h"

namespace brisel {
namespace long_text_test {

constexpr int kLong = 10'000;

bool shaped(const TextField& field) { return !(field.editor()->font().styleStrategy() & QFont::PreferNoShaping); }

// One key press a character, as a keyboard of its script sends it.
void typeKeys(QWidget* input, const QString& text) {
  for (const char32_t c : text.toUcs4())
    QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

void compose(QWidget* input, const QString& preedit) {
  QInputMethodEvent event(preedit, {});
  QApplication::sendEvent(input, &event);
}

void commit(QWidget* input, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(input, &event);
}

// A focused one-line field with a counter, its caret at the end of `text`.
struct LongField {
  QWidget window;
  TextField* field = new TextField(&window);

  explicit LongField(const QString& text, std::optional<int> maxLength = 2 * kLong) {
    field->setDecoration(InputDecoration{.hintText = QStringLiteral("Text")});
    field->setMaxLength(maxLength);
    test::showOffscreen(window);
    field->setGeometry(0, 0, 480, field->sizeHint().height());
    field->setText(text);
    field->setFocus();
    field->editor()->end(false);
  }
  QWidget* input() const { return field->input(); }
};

// What the user types, and whether the editor shapes the text afterwards.
TEST(TextFieldLongText, ShapesOnlyWhatNeedsIt) {
  const QString latin(kLong, QLatin1Char('x'));
  struct Case {
    const char* name;
    QString text;
    std::function<void(QWidget*)> edit;
    bool shaped;
  };
  const Case cases[] = {
      {"a short text", QString(200, QLatin1Char('x')), [](QWidget* in) { typeKeys(in, QStringLiteral("a")); }, true},
      {"a long Latin text", latin, [](QWidget* in) { typeKeys(in, QStringLiteral("a\u00e9-")); }, false},
      {"reaching the length", QString(998, QLatin1Char('x')), [](QWidget* in) { typeKeys(in, QStringLiteral("ab")); },
       false},
      {"falling below it", QString(1000, QLatin1Char('x')), [](QWidget* in) { QTest::keyClick(in, Qt::Key_Backspace); },
       true},
      {"a Han character", latin, [](QWidget* in) { typeKeys(in, QStringLiteral("\u4f60")); }, true},
      {"an Arabic letter", latin, [](QWidget* in) { typeKeys(in, QStringLiteral("\u0639")); }, true},
      {"a combining mark", latin, [](QWidget* in) { typeKeys(in, QStringLiteral("e\u0301")); }, true},
      {"an emoji", latin, [](QWidget* in) { typeKeys(in, QStringLiteral("\U0001F600")); }, true},
      {"the Arabic letter deleted", latin,
       [](QWidget* in) {
         typeKeys(in, QStringLiteral("\u0639"));
         QTest::keyClick(in, Qt::Key_Backspace);
       },
       false},
      {"composing Han", latin, [](QWidget* in) { compose(in, QStringLiteral("\u4f60")); }, true},
      {"a composition given up", latin,
       [](QWidget* in) {
         compose(in, QStringLiteral("\u4f60"));
         compose(in, QString());
       },
       false},
      {"committing Arabic", latin, [](QWidget* in) { commit(in, QStringLiteral("\u0645\u0631")); }, true},
      {"an Arabic text made long", QStringLiteral("\u0645\u0631") + latin,
       [](QWidget* in) { typeKeys(in, QStringLiteral("a")); }, true},
  };
  const LongField reference{QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LongField f(c.text);
    c.edit(f.input());
    EXPECT_EQ(shaped(*f.field), c.shaped);
    // Only the layout changes: the font is the text style's all the same.
    QFont font = f.field->editor()->font();
    font.setStyleStrategy(reference.field->editor()->font().styleStrategy());
    EXPECT_EQ(font, reference.field->editor()->font());
  }
}

// Across the switch the field edits as before: keys and the input method type, undo takes the
// steps back, the counter counts what the user sees, typing stops at the limit.
TEST(TextFieldLongText, EditsUndoesCountsAndLimits) {
  LongField f(QString(kLong - 2, QLatin1Char('x')), kLong + 3);
  QWidget* in = f.input();
  typeKeys(in, QStringLiteral("ab"));
  EXPECT_FALSE(shaped(*f.field));
  EXPECT_EQ(f.field->effectiveDecoration().counterText, QStringLiteral("10000/10003"));

  commit(in, QStringLiteral("\u4f60"));
  typeKeys(in, QStringLiteral("e\u0301"));
  EXPECT_TRUE(shaped(*f.field));
  EXPECT_EQ(f.field->effectiveDecoration().counterText, QStringLiteral("10002/10003"));

  typeKeys(in, QStringLiteral("yz"));
  EXPECT_EQ(f.field->text(), QString(kLong - 2, QLatin1Char('x')) + QStringLiteral("ab\u4f60e\u0301y"));
  EXPECT_EQ(f.field->effectiveDecoration().counterText, QStringLiteral("10003/10003"));
  EXPECT_FALSE(f.field->hasError());

  // Back to Latin alone, the text is unshaped again; undo goes back step by step.
  QTest::keyClick(in, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(in, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(in, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(in, Qt::Key_Backspace);
  EXPECT_EQ(f.field->text(), QString(kLong - 2, QLatin1Char('x')) + QStringLiteral("ab"));
  EXPECT_FALSE(shaped(*f.field));
  QTest::keyClick(in, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.field->text(), QString(kLong - 2, QLatin1Char('x')) + QStringLiteral("ab\u4f60e\u0301y"));
  EXPECT_TRUE(shaped(*f.field));
  for (int step = 0; step < 10 && f.field->text().size() > kLong - 2; ++step)
    QTest::keyClick(in, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.field->text(), QString(kLong - 2, QLatin1Char('x')));
  EXPECT_EQ(f.field->effectiveDecoration().counterText, QStringLiteral("9998/10003"));
}

// An obscured long text takes keys as a shown one does.
TEST(TextFieldLongText, ObscuredTextTakesKeys) {
  LongField f(QString(kLong, QLatin1Char('x')));
  f.field->setObscureText(true);
  f.field->setFocus();
  f.field->editor()->end(false);
  typeKeys(f.input(), QStringLiteral("ac"));
  QTest::keyClick(f.input(), Qt::Key_Backspace);
  typeKeys(f.input(), QStringLiteral("b"));
  EXPECT_EQ(f.field->text(), QString(kLong, QLatin1Char('x')) + QStringLiteral("ab"));
  EXPECT_EQ(f.field->currentLength(), kLong + 2);
}

}  // namespace long_text_test
}  // namespace brisel
