#pragma once

#include <QInputMethodEvent>
#include <QList>
#include <QString>

namespace korvel::codeloom::testing {

// What one input-method event carries. Qt's events can be neither copied nor moved, so tests
// describe them and build them where they are sent.
struct ImeInput {
  QString preedit;
  int cursor = -1;  // in the preedit; its end when negative
  QString commit;
  int replacementStart = 0;
  int replacementLength = 0;
};

inline ImeInput preedit(const QString& text, int cursor = -1) { return {text, cursor}; }

inline ImeInput commit(const QString& text, int replacementStart = 0, int replacementLength = 0) {
  return {QString(), -1, text, replacementStart, replacementLength};
}

// Builds the event and hands it to `deliver`.
template <class Deliver>
void withImeEvent(const ImeInput& input, Deliver&& deliver) {
  QList<QInputMethodEvent::Attribute> attributes;
  if (!input.preedit.isEmpty()) {
    const int cursor = input.cursor < 0 ? int(input.preedit.size()) : input.cursor;
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1, QVariant());
  }
  QInputMethodEvent event(input.preedit, attributes);
  event.setCommitString(input.commit, input.replacementStart, input.replacementLength);
  deliver(event);
}

}  // namespace korvel::codeloom::testing
