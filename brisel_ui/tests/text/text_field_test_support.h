#pragma once

// What the text field's test files share.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "brisel_ui/text/text_field.h"

namespace brisel {
namespace fields_test {

// Types `text` at the end of the field's text, in whichever editor it uses.
inline void typeAtEnd(TextField* field, const QString& text) {
  field->input()->setFocus();
  if (QPlainTextEdit* lines = field->linesEditor()) lines->moveCursor(QTextCursor::End);
  else field->editor()->end(false);
  QTest::keyClicks(field->input(), text);
}

}  // namespace fields_test
}  // namespace brisel
